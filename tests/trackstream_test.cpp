// Encodings of the track stream, the refusal of over-long texts, and the error report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "fixtures.h"
#include "trackstream.h"
#include "zetexp.h"

using fixtures::wholefile::Exists;
using fixtures::ExporterHarness;

namespace {

// A text of n characters that differ from one position to the next, so that a mask taken at
// the wrong position shows.
std::string Letters(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('A' + i % 26);
    return s;
}

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

}  // namespace

TEST(TrackStringTest, MasksEachCharacterByItsPosition) {
    std::string longest = Bytes({255});
    const std::string text255 = Letters(255);
    for (std::size_t i = 0; i < text255.size(); ++i)
        longest += static_cast<char>(static_cast<unsigned char>(text255[i]) ^ (255 - i));

    struct Case {
        std::string text;
        std::string bytes;
    };
    const Case cases[] = {
        {"abc", Bytes({0x03, 0x9E, 0x9C, 0x9E})},
        {"", Bytes({0x00})},
        {"\xFF", Bytes({0x01, 0x00})},  // a masked byte may be zero
        {"\xFF\xFE\x80", Bytes({0x03, 0x00, 0x00, 0x7D})},
        {text255, longest},  // 256 bytes, the last masked with 0x01
    };
    for (const Case& c : cases) {
        ExporterHarness s;
        EXPECT_EQ(s.exp.WriteString(c.text.c_str()), 0);
        const std::string written = s.StreamText();
        EXPECT_EQ(written, c.bytes) << "text of " << c.text.size() << " characters";
    }
    // The last character of the longest text is masked with 0x01.
    EXPECT_EQ(static_cast<unsigned char>(longest[255]),
              static_cast<unsigned char>(text255[254]) ^ 0x01);
    EXPECT_EQ(longest.size(), 256u);
}

TEST(TrackStringTest, TextsTooLongAreRefusedWithOneLine) {
    ExporterHarness s;
    s.StartProgress();
    ASSERT_EQ(s.exp.WriteString("NAME"), 0);
    const std::string text = Letters(256);
    EXPECT_EQ(s.exp.WriteString(text.c_str()), 1);
    EXPECT_EQ(s.ErrorFileContent(), "Text too long for the track file (over 255 characters): " +
                                 text.substr(0, 40) + "...\n");
    // The report ended the export: stream closed and deleted, progress bar down.
    EXPECT_FALSE(s.exp.tmpFile);
    EXPECT_FALSE(Exists(s.exp.tmpPath.data()));
    EXPECT_TRUE(s.ProgressEnded());
}

TEST(FixedPointTest, TruncatesTowardZeroAndWrapsOrZeroesOutOfRange) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        int32_t fixed;
    };
    const Case cases[] = {
        {1.0, 65536},
        {-0.5, -32768},
        {static_cast<double>(0.7f), 45875},
        {-1.5, -98304},
        {-0.00001, 0},          // toward zero, not down
        {-1.00001, -65536},     // toward zero, not down
        {32767.0 + 65535.0 / 65536.0, 2147483647},
        {-32768.0, std::numeric_limits<int32_t>::min()},
        {32768.0, std::numeric_limits<int32_t>::min()},  // 2^31 wraps
        {65536.0, 0},           // 2^32: low 32 bits are zero
        {65537.5, 98304},       // 2^32 + 98304 keeps its low bits
        {1e30, 0},              // beyond the 64-bit range
        {-1e30, 0},
        {std::nan(""), 0},
        {inf, 0},
        {-inf, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(track::ToFixed1616(c.value), c.fixed) << c.value;

    // Laid down little-endian, whatever the machine.
    ExporterHarness s;
    track::WriteFixed(s.exp.tmpFile.get(), 1.0);
    track::WriteFixed(s.exp.tmpFile.get(), -0.5);
    track::WriteInt32(s.exp.tmpFile.get(), 0x12345678);
    unsigned char word[2];
    track::PutWord16(word, 0xF81F);
    ASSERT_TRUE(track::WriteBytes(s.exp.tmpFile.get(), word, sizeof word));
    track::WriteRawField(s.exp.tmpFile.get(), "ab", 4);
    EXPECT_EQ(s.StreamText(), Bytes({0x00, 0x00, 0x01, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0x78, 0x56,
                                      0x34, 0x12, 0x1F, 0xF8, 'a', 'b', 0, 0}));
}

// The report ends everything the export has under way, whether or not the error file can be
// written: a missing folder as current directory must not leave the progress bar up, the
// streams open or the temporary files on disk.
TEST(ReportErrorTest, EndsTheExportWhetherOrNotTheErrorFileOpens) {
    struct Case {
        const char* currentDirSuffix;
        bool errorFileWritten;
    };
    const Case cases[] = {{"", true}, {"missing/", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.currentDirSuffix);
        ExporterHarness s;
        s.exp.currentDir += c.currentDirSuffix;
        s.StartProgress();
        s.AppendToStream("EVENTS");
        const std::string partPath = s.dir.file("oval.zet.part");
        ASSERT_EQ(s.exp.outFile.Create(partPath, 0), OwnedFile::Created::Yes);
        // A stream that the exporter does not own stays open.
        FILE* other = std::fopen((s.dir.file("host.txt")).c_str(), "w");
        ASSERT_NE(other, nullptr);

        s.exp.ReportError("Object Road has no mapping coordinates");

        EXPECT_EQ(Exists(s.dir.file("zetExpError.txt")), c.errorFileWritten);
        if (c.errorFileWritten) {
            EXPECT_EQ(s.ErrorFileContent(), "Object Road has no mapping coordinates\n");
        }
        EXPECT_TRUE(s.ProgressEnded());
        EXPECT_FALSE(s.exp.progressStarted);
        EXPECT_FALSE(s.exp.tmpFile);
        EXPECT_FALSE(s.exp.outFile);
        EXPECT_FALSE(Exists(s.exp.tmpPath.data()));
        EXPECT_FALSE(Exists(partPath));
        EXPECT_GE(std::fputs("still open", other), 0);
        EXPECT_EQ(std::fclose(other), 0);
        EXPECT_EQ(fixtures::wholefile::ReadBytes(s.dir.file("host.txt")), "still open");
    }
}

// Names and paths may hold any byte: the report writes control characters as escapes, so the
// error file stays one line, and leaves every other byte as it is.
TEST(ReportErrorTest, ControlCharactersOfTheMessageAreWrittenAsEscapes) {
    const struct {
        std::string message;
        std::string line;
    } cases[] = {
        {"Object Road\nA has no mapping coordinates", R"(Object Road\nA has no mapping coordinates)"},
        {"Unable to open file C:\\maps\\kerb\r\n.tga", R"(Unable to open file C:\maps\kerb\r\n.tga)"},
        {"Object a\tb\x01\x1F\x7F", R"(Object a\tb\x01\x1F\x7F)"},
        // Bytes of 128 and more (accented letters of the host's code page) are no control
        // characters.
        {"Object caf\xE9 \xFF", "Object caf\xE9 \xFF"},
        {"Object Road has no mapping coordinates", "Object Road has no mapping coordinates"},
    };
    for (const auto& c : cases) {
        ExporterHarness s;
        s.exp.ReportError(c.message.c_str());
        EXPECT_EQ(s.ErrorFileContent(), c.line + "\n") << c.line;
    }
}

TEST(ReportErrorTest, SecondReportReplacesTheFirstAndEndsTheBarOnce) {
    ExporterHarness s;
    s.StartProgress();
    s.exp.ReportError("Unable to write file zetExp.cfg, settings not saved");
    s.exp.ReportError("Object Start01 is not a mesh");
    EXPECT_EQ(s.ErrorFileContent(), "Object Start01 is not a mesh\n");
    int ends = 0;
    for (const auto& event : s.scene.progress)
        ends += event.kind == mem::Scene::ProgressEvent::End ? 1 : 0;
    EXPECT_EQ(ends, 1);
}

TEST(ReportErrorTest, NoProgressBarIsEndedWhenNoneWasStarted) {
    ExporterHarness s;
    s.exp.ReportError("Unable to open output file");
    EXPECT_EQ(s.ErrorFileContent(), "Unable to open output file\n");
    EXPECT_TRUE(s.scene.progress.empty());
}

// A failed write to the track stream is reported once the driver checks the stream, both when
// the write fails at once and when it fails only as the buffer reaches the file.
TEST(CheckTrackStreamTest, ReportsFailedWrites) {
    {
        ExporterHarness s;
        ASSERT_EQ(s.exp.WriteString("SECTORS"), 0);
        EXPECT_EQ(s.exp.CheckTrackStream(), 0);
        EXPECT_TRUE(s.exp.tmpFile);
        EXPECT_FALSE(Exists(s.dir.file("zetExpError.txt")));
    }
    std::vector<std::pair<std::string, std::string>> failing = {{"", "rb"}};  // read-only stream
    if (Exists("/dev/full")) failing.push_back({"/dev/full", "w+b"});       // full disk
    for (const auto& f : failing) {
        SCOPED_TRACE(f.first + " " + f.second);
        ExporterHarness s;
        s.StartProgress();
        const std::string path = f.first.empty() ? std::string(s.exp.tmpPath.data()) : f.first;
        s.exp.tmpFile.reset(std::fopen(path.c_str(), f.second.c_str()));
        ASSERT_TRUE(s.exp.tmpFile);
        s.exp.WriteString("SECTORS");
        EXPECT_EQ(s.exp.CheckTrackStream(), 1);
        EXPECT_EQ(s.ErrorFileContent(), "Unable to write file " + std::string(s.exp.tmpPath.data()) + "\n");
        EXPECT_FALSE(s.exp.tmpFile);
        EXPECT_FALSE(Exists(s.exp.tmpPath.data()));
        EXPECT_TRUE(s.ProgressEnded());
    }
}
