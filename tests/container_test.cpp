// The track container: padding, header word 0, the scrambled checksummed output, and an output
// that fails to be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "faulty_stream.h"
#include "fixtures.h"
#include "trackfile.h"
#include "trackstream.h"
#include "zetexp.h"

using fixtures::wholefile::Exists;
using fixtures::wholefile::ReadBytes;
using fixtures::ExporterHarness;
using fixtures::wholefile::WriteBytes;

namespace {

uint32_t WordAt(const std::string& bytes, std::size_t offset) {
    return track::ReadUInt32(reinterpret_cast<const unsigned char*>(bytes.data() + offset));
}

std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A stream body of n bytes that differ from one position to the next.
std::string Body(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return s;
}

}  // namespace

// The padding generator draws the same values as the classic C library generator of this
// form: seed 1 gives 41, 18467, 6334, 26500, 19169.
TEST(PaddingGeneratorTest, FirstValuesForAFixedSeed) {
    PaddingGenerator generator;
    generator.Seed(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int value : expected) EXPECT_EQ(generator.Next(), value);
}

// A stream position's place in the output: every whole block before it adds its checksum.
TEST(OutputOffsetTest, AddsOneChecksumPerWholeBlockBefore) {
    struct Case {
        int64_t position;
        int64_t offset;
    };
    const Case cases[] = {{0, 0}, {48, 48}, {16379, 16379}, {16380, 16384}, {16381, 16385},
                          {32760, 32768}, {163800, 163840}};
    for (const Case& c : cases) EXPECT_EQ(track::OutputOffset(c.position), c.offset) << c.position;
}

TEST(PadToBlockSizeTest, FillsToWholeBlocksAndSetsTheOutputSize) {
    struct Case {
        std::size_t length;
        std::size_t padded;
        int32_t word0;
    };
    const Case cases[] = {
        {1, 16380, 16384},     {16379, 16380, 16384}, {16380, 16380, 16384},
        {16381, 32760, 32768}, {32760, 32760, 32768}, {49140, 49140, 49152},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        ExporterHarness s;
        s.AppendToStream(Body(c.length));
        s.exp.paddingSeed = 1;
        s.exp.padding.Seed(0xDEADBEEFu);  // shows whether the generator was touched
        s.exp.PadToBlockSize();
        const std::string stream = s.StreamText();
        ASSERT_EQ(stream.size(), c.padded);
        EXPECT_EQ(s.exp.header[0], c.word0);
        EXPECT_EQ(stream.substr(0, c.length), Body(c.length));
        if (c.padded == c.length) {
            // Untouched, the generator draws what one seeded so draws.
            PaddingGenerator untouched;
            untouched.Seed(0xDEADBEEFu);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(s.exp.padding.Next(), untouched.Next());
            continue;
        }
        // Seeded with the fixed seed: 41, 18467, 6334, 26500, 19169 modulo 255.
        const std::string fill = stream.substr(c.length);
        const std::string first = {41, 107, static_cast<char>(214), static_cast<char>(235), 44};
        EXPECT_EQ(fill.substr(0, first.size()), first.substr(0, fill.size()));
        for (char b : fill) ASSERT_NE(static_cast<unsigned char>(b), 255u);
    }
}

// The output is written beside the chosen path until it is complete: in the same folder, under
// a name exactly as long as the chosen file's own (a folder that can take the chosen name can
// take it), and never the chosen name, letter case aside.
TEST(OutputPartPathTest, SameFolderSameLengthNeverTheChosenName) {
    const std::string longest = std::string(250, 'n');
    struct Case {
        std::string path, part;
    };
    const Case cases[] = {
        {"/t/oval.zet", "/t/oval~zt~"},
        {"/t/oval~zt~", "/t/oval~zt-"},
        {"/t/OVAL~ZT~", "/t/OVAL~zt-"},
        {"/t/" + longest + ".zet", "/t/" + longest + "~zt~"},
        {"C:\\tracks\\oval.zet", "C:\\tracks\\oval~zt~"},
        {"D:\\a.zet", "D:\\a~zt~"},
        {"/t.d/ab", "/t.d/t~"},
        {"/t/t~", "/t/t-"},
        {"oval.zet", "oval~zt~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string part = OutputPartPath(c.path);
        EXPECT_EQ(part, c.part);
        EXPECT_EQ(part.size(), c.path.size());
        const std::size_t folder = c.path.find_last_of("/\\") + 1;
        EXPECT_EQ(part.substr(0, folder), c.path.substr(0, folder));
    }
}

// When a name is taken, each further attempt gives another name of the same shape, never the
// chosen one; past the last, an empty name: no attempt can write in place.
TEST(OutputPartPathTest, EachAttemptAnotherName) {
    struct Case {
        std::string path;
        std::vector<std::string> parts;  // attempts 0, 1, ...
    };
    const Case cases[] = {
        {"/t/oval.zet", {"/t/oval~zt~", "/t/oval~zt-", "/t/oval~zt0", "/t/oval~zt1"}},
        {"/t/oval~zt-", {"/t/oval~zt~", "/t/oval~zt0", "/t/oval~zt1"}},
        {"/t/oval~ZT0", {"/t/oval~zt~", "/t/oval~zt-", "/t/oval~zt1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        for (std::size_t i = 0; i < c.parts.size(); ++i)
            EXPECT_EQ(OutputPartPath(c.path, static_cast<int>(i)), c.parts[i]);
    }
    // "~zt" ends in '~', '-' or one of ten digits: twelve names, one fewer where the chosen name
    // is one of them.
    EXPECT_EQ(OutputPartPath("/t/oval.zet", 11), "/t/oval~zt9");
    EXPECT_EQ(OutputPartPath("/t/oval.zet", 12), "");
    EXPECT_EQ(OutputPartPath("/t/oval~zt-", 10), "/t/oval~zt9");
    EXPECT_EQ(OutputPartPath("/t/oval~zt-", 11), "");
}

// A whole container from a stream of 16381 bytes: two blocks, the header scrambled like every
// other word, the key word zero in the output, every checksum right, and the stream back
// from the output. An earlier track at the path is replaced, and nothing is left beside it.
TEST(WriteOutputFileTest, WritesScrambledChecksummedBlocks) {
    ExporterHarness s;
    WriteBytes(s.exp.exportPath.data(), "an earlier track");
    const std::string body = Body(16381);
    s.AppendToStream(body);
    for (int i = 1; i < 11; ++i) s.exp.header[i] = 1000 * i;
    s.exp.header[11] = static_cast<int32_t>(0x34969FC3u);
    s.exp.paddingSeed = 7;

    s.exp.PadToBlockSize();
    s.exp.WriteHeader();
    ASSERT_EQ(s.exp.WriteOutputFile(), 0);
    s.exp.outFile.reset();

    const std::string output = ReadBytes(s.exp.exportPath.data());
    ASSERT_EQ(output.size(), 32768u);
    EXPECT_EQ(static_cast<int32_t>(output.size()), s.exp.header[0]);
    EXPECT_EQ(output.substr(44, 4), std::string(4, '\0'));  // the key word XOR the key
    EXPECT_EQ(WordAt(output, 0), 32768u ^ 0x34969FC3u);

    // The tests' decoder checks every block's checksum and header words 0 and 11.
    const fixtures::Bytes file(output.begin(), output.end());
    const trackfile::Unscrambled unscrambled = trackfile::Unscramble(file);
    const std::string stream(unscrambled.stream.begin(), unscrambled.stream.end());
    EXPECT_EQ(stream, s.StreamText());
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(WordAt(stream, static_cast<std::size_t>(i) * 4),
                  static_cast<uint32_t>(s.exp.header[i]));
    EXPECT_EQ(stream.substr(48, body.size() - 48), body.substr(48));
    EXPECT_EQ(FilesIn(s.dir.path()), (std::vector<std::string>{"track01.zet", "zetExp.tmp"}));
    EXPECT_FALSE(s.exp.outFile);
    EXPECT_FALSE(Exists(s.dir.file("zetExpError.txt")));
}

TEST(WriteOutputFileTest, ChecksumWrapsModulo2To32) {
    ExporterHarness s;
    s.AppendToStream(std::string(16380, '\xFF'));
    for (int32_t& word : s.exp.header) word = -1;
    s.exp.PadToBlockSize();
    EXPECT_EQ(s.exp.header[0], 16384);
    s.exp.header[0] = -1;  // keep the block all ones
    s.exp.WriteHeader();
    ASSERT_EQ(s.exp.WriteOutputFile(), 0);
    const std::string output = ReadBytes(s.exp.exportPath.data());
    ASSERT_EQ(output.size(), 16384u);
    EXPECT_EQ(WordAt(output, 16380), 0xFFFFF001u);
    EXPECT_EQ(WordAt(output, 100 * 4), 0xFFFFFFFFu ^ 0x34969FC3u);
}

// An output that cannot be opened (a missing folder, a folder in the file's place) is reported
// in one line, leaves nothing beside the path and what stands there as it was, and ends the
// export.
TEST(WriteOutputFileTest, ReportsOutputsThatCannotBeCreatedOrMoved) {
    struct Case {
        const char* exportName;
        bool pathIsFolder;
        const char* message;  // the export path follows when it is named
        bool namesPath;
    };
    const Case cases[] = {
        {"missing/oval.zet", false, "Unable to open output file", false},
        {"oval.zet", true, "Unable to open output file", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exportName);
        ExporterHarness s;
        s.StartProgress();
        s.exp.exportPath = (s.dir.file(c.exportName)).c_str();
        if (c.pathIsFolder) std::filesystem::create_directory(s.exp.exportPath.data());
        s.AppendToStream(Body(100));
        s.exp.PadToBlockSize();
        s.exp.WriteHeader();
        EXPECT_EQ(s.exp.WriteOutputFile(), 1);
        const std::string path = s.exp.exportPath.data();
        EXPECT_EQ(s.ErrorFileContent(), std::string(c.message) + (c.namesPath ? path : "") + "\n");
        EXPECT_FALSE(Exists(OutputPartPath(path)));
        EXPECT_EQ(std::filesystem::is_directory(path), c.pathIsFolder);
        EXPECT_FALSE(Exists(s.exp.tmpPath.data()));
        EXPECT_TRUE(s.ProgressEnded());
    }
}

// A disk that fills up while the output is written: the write fails part way, is reported,
// and the earlier track at the path stays as it was, with nothing left beside it, also under
// the longest track name, whose file name is 254 characters long. The file-size limit is set
// in a child process so that the test program itself keeps writing freely.
TEST(WriteOutputFileTest, FailedWriteKeepsTheEarlierTrack) {
    for (const std::string& name : {std::string("oval.zet"), std::string(250, 'n') + ".zet"}) {
        SCOPED_TRACE(name.size());
        ExporterHarness s;
        s.exp.exportPath = (s.dir.file(name)).c_str();
        const std::string path = s.exp.exportPath.data();
        WriteBytes(path, "an earlier track");
        s.AppendToStream(Body(3 * 16380));
        s.exp.PadToBlockSize();
        s.exp.WriteHeader();
        std::fflush(s.exp.tmpFile.get());

        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {20000, 20000};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
            _exit(s.exp.WriteOutputFile());
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(s.ErrorFileContent(), "Unable to write file " + path + "\n");
        EXPECT_EQ(ReadBytes(path), "an earlier track");
        EXPECT_EQ(FilesIn(s.dir.path()), (std::vector<std::string>{name, "zetExpError.txt"}));
    }
}

// Every position query and seek on the track stream is checked: a stream that cannot tell or
// change its position at any container step is reported, and the steps that follow, run as the
// driver runs them, do not write a track; the earlier track stays and nothing stays beside it.
TEST(ContainerTest, AStreamThatCannotBePositionedIsNotWrittenAsATrack) {
    struct Case {
        const char* step;
        int failingStep;  // 0 padding, 1 header, 2 output
    };
    const Case cases[] = {{"padding", 0}, {"header", 1}, {"output", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        fixtures::FaultyFile faulty;  // outlives the stream
        ExporterHarness s;
        s.StartProgress();
        const std::string path = s.exp.exportPath.data();
        WriteBytes(path, "an earlier track");
        s.exp.tmpFile.reset(faulty.Open(s.exp.tmpPath.data()));
        ASSERT_TRUE(s.exp.tmpFile);
        s.AppendToStream(Body(100));

        int failedAt = -1;
        for (int step = 0; step < 3 && failedAt < 0; ++step) {
            faulty.FailSeeks(step == c.failingStep);
            const int result = step == 0   ? s.exp.PadToBlockSize()
                               : step == 1 ? s.exp.WriteHeader()
                                           : s.exp.WriteOutputFile();
            if (result != 0) failedAt = step;
        }
        EXPECT_EQ(failedAt, c.failingStep);
        EXPECT_EQ(s.ErrorFileContent(), "Unable to write file " + std::string(s.exp.tmpPath.data()) + "\n");
        EXPECT_EQ(ReadBytes(path), "an earlier track");
        EXPECT_EQ(FilesIn(s.dir.path()), (std::vector<std::string>{"track01.zet", "zetExpError.txt"}));
        EXPECT_TRUE(s.ProgressEnded());
    }
}

// A disk that fills up while the padding is written: the stream stays short of a whole block,
// and the steps that follow, run as the driver runs them, must not turn it into a track. The
// failure is reported once and the earlier track at the path stays as it was.
TEST(WriteOutputFileTest, FailedPaddingIsNotWrittenAsATrack) {
    ExporterHarness s;
    const std::string path = s.exp.exportPath.data();
    WriteBytes(path, "an earlier track");
    s.AppendToStream(Body(100));
    std::fflush(s.exp.tmpFile.get());
    s.exp.paddingSeed = 1;

    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {10000, 10000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        s.exp.PadToBlockSize();
        s.exp.WriteHeader();
        if (s.exp.CheckTrackStream() != 0) _exit(1);
        _exit(s.exp.WriteOutputFile());
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(s.ErrorFileContent(), "Unable to write file " + std::string(s.exp.tmpPath.data()) + "\n");
    EXPECT_TRUE(ReadBytes(path) == "an earlier track");
    EXPECT_EQ(FilesIn(s.dir.path()), (std::vector<std::string>{"track01.zet", "zetExpError.txt"}));
}
