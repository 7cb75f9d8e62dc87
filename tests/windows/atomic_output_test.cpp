// The track output on Windows: written as a new file of the export's own beside the chosen path,
// under a name as long as the chosen one (OutputPartPath) that nothing held before, flushed to
// disk and moved over the chosen path with MoveFileExA; a failure keeps the earlier track there
// and leaves no temporary file.
#include <gtest/gtest.h>

#include <string>

#include "wintest.h"
#include "zetexp.h"

namespace {

using wintest::Exists;
using wintest::ReadBytes;
using wintest::WriteBytes;

const std::string kEarlierTrack = "an earlier track";

// An exporter as the driver leaves it before the output is written: the current folder and
// the track stream in a scratch folder, a stream of `bytes` bytes padded and headed.
struct OutputExporter {
    explicit OutputExporter(std::size_t bytes, const std::string& name = "oval.zet") {
        EXPECT_FALSE(dir.path.empty());
        exporter.currentDir = dir.path.c_str();
        exporter.tmpPath = (dir.path + "zetExp.tmp").c_str();
        exporter.exportPath = (dir.path + name).c_str();
        exporter.tmpFile.reset(std::fopen(exporter.tmpPath.data(), "w+b"));
        EXPECT_TRUE(exporter.tmpFile);
        for (std::size_t i = 0; i < bytes; ++i) std::fputc(static_cast<int>((i * 7 + 3) & 0xFF), exporter.tmpFile.get());
        exporter.paddingSeed = 7;
        exporter.PadToBlockSize();
        exporter.WriteHeader();
    }
    std::string Path() const { return exporter.exportPath.data(); }
    std::string PartPath() const { return OutputPartPath(Path()); }
    // The error file's one line, without its line end.
    std::string ErrorLine() const {
        std::string text = ReadBytes(dir.path + "zetExpError.txt");
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    }

    wintest::ScratchDir dir;
    ZetExp exporter;
};

}  // namespace

// The paths the exporter joins use the Windows separator.
TEST(AtomicOutputTest, PathsUseTheBackslash) {
    EXPECT_STREQ(ZET_PATH_SEPARATOR, "\\");
}

// Flushing a stream hands its bytes to the system and the system's to the disk
// (FlushFileBuffers): another reader sees them before the stream is closed. No stream, no
// flush.
TEST(AtomicOutputTest, FlushFileToDiskPassesTheBytesOn) {
    wintest::ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string path = dir.path + "flushed.part";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite("0123456789", 1, 10, file), 10u);
    EXPECT_TRUE(FlushFileToDisk(file));
    EXPECT_EQ(ReadBytes(path), "0123456789");
    std::fclose(file);
    EXPECT_FALSE(FlushFileToDisk(nullptr));
}

// A complete track takes the place of an earlier one; nothing stays beside it.
TEST(AtomicOutputTest, ReplacesTheEarlierTrackAndLeavesNothingBeside) {
    OutputExporter s(16381);
    ASSERT_TRUE(WriteBytes(s.Path(), kEarlierTrack));
    ASSERT_EQ(s.exporter.WriteOutputFile(), 0) << s.ErrorLine();
    const std::string output = ReadBytes(s.Path());
    EXPECT_EQ(output.size(), 32768u);
    EXPECT_EQ(static_cast<int32_t>(output.size()), s.exporter.header[0]);
    EXPECT_FALSE(Exists(s.PartPath()));
    EXPECT_FALSE(s.exporter.outFile);
    EXPECT_FALSE(Exists(s.dir.path + "zetExpError.txt"));
}

// A new track where there was none.
TEST(AtomicOutputTest, WritesANewTrack) {
    OutputExporter s(100);
    ASSERT_EQ(s.exporter.WriteOutputFile(), 0) << s.ErrorLine();
    EXPECT_EQ(ReadBytes(s.Path()).size(), 16384u);
    EXPECT_FALSE(Exists(s.PartPath()));
}

// Failures at each step: the chosen path cannot take a file, or the move over the chosen path is
// refused because another program holds the earlier track open (without letting it be deleted).
// Each is reported in one line, keeps what stood at the chosen path, and leaves no output beside
// it.
TEST(AtomicOutputTest, FailureKeepsTheEarlierTrackAndNoTemporaryFile) {
    enum Obstacle { ReadOnlyTrack, TrackHeldOpen };
    struct Case {
        const char* what;
        Obstacle obstacle;
        const char* message;  // the chosen path follows when `namesPath`
        bool namesPath;
    };
    const Case cases[] = {
        {"a read-only earlier track", ReadOnlyTrack, "Unable to open output file", false},
        {"an earlier track held open by another program", TrackHeldOpen, "Unable to write file ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OutputExporter s(3 * 16380);
        ASSERT_TRUE(WriteBytes(s.Path(), kEarlierTrack));
        HANDLE held = INVALID_HANDLE_VALUE;
        switch (c.obstacle) {
            case ReadOnlyTrack:
                ASSERT_TRUE(SetFileAttributesA(s.Path().c_str(), FILE_ATTRIBUTE_READONLY));
                if (FILE* f = std::fopen(s.Path().c_str(), "r+b")) {
                    // Under Wine run by the superuser the read-only attribute binds no one.
                    std::fclose(f);
                    SetFileAttributesA(s.Path().c_str(), FILE_ATTRIBUTE_NORMAL);
                    std::printf("[ SKIPPED  ] %s: read-only files stay writable for this user\n", c.what);
                    continue;
                }
                break;
            case TrackHeldOpen:
                held = CreateFileA(s.Path().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
                ASSERT_NE(held, INVALID_HANDLE_VALUE);
                break;
        }
        EXPECT_EQ(s.exporter.WriteOutputFile(), 1);
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        SetFileAttributesA(s.Path().c_str(), FILE_ATTRIBUTE_NORMAL);

        EXPECT_EQ(s.ErrorLine(), std::string(c.message) + (c.namesPath ? s.Path() : ""));
        const std::string kept = ReadBytes(s.Path());
        EXPECT_TRUE(kept == kEarlierTrack) << "the chosen path now holds " << kept.size() << " bytes";
        EXPECT_FALSE(Exists(s.PartPath()));
        EXPECT_FALSE(Exists(s.exporter.tmpPath.data()));
        EXPECT_FALSE(s.exporter.outFile);
    }
}

// Names beside the chosen path that something holds (a folder, a user's file) are passed over
// and left as they were: the output is a new file under the next free name. When every name
// tried is taken, that is one line naming the first, and the earlier track stays.
TEST(AtomicOutputTest, TakenNamesBesideThePathAreNeverTouched) {
    OutputExporter s(16381);
    ASSERT_TRUE(WriteBytes(s.Path(), kEarlierTrack));
    ASSERT_TRUE(CreateDirectoryA(OutputPartPath(s.Path(), 0).c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(OutputPartPath(s.Path(), 1), "the user's"));
    ASSERT_EQ(s.exporter.WriteOutputFile(), 0) << s.ErrorLine();
    EXPECT_EQ(ReadBytes(s.Path()).size(), 32768u);
    EXPECT_NE(GetFileAttributesA(OutputPartPath(s.Path(), 0).c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(ReadBytes(OutputPartPath(s.Path(), 1)), "the user's");
    EXPECT_FALSE(Exists(OutputPartPath(s.Path(), 2)));

    OutputExporter all(16381);
    ASSERT_TRUE(WriteBytes(all.Path(), kEarlierTrack));
    for (int attempt = 0; attempt < 8; ++attempt)
        ASSERT_TRUE(WriteBytes(OutputPartPath(all.Path(), attempt), "taken"));
    EXPECT_EQ(all.exporter.WriteOutputFile(), 1);
    EXPECT_EQ(all.ErrorLine(), "Unable to open output file: " + all.PartPath() +
                                   " and the other names beside it for a track being written are "
                                   "taken (left by interrupted exports?); remove them");
    EXPECT_EQ(ReadBytes(all.Path()), kEarlierTrack);
    for (int attempt = 0; attempt < 8; ++attempt)
        EXPECT_EQ(ReadBytes(OutputPartPath(all.Path(), attempt)), "taken");
}

// The track stream itself, held by the export, cannot take the track: refused in one line.
TEST(AtomicOutputTest, TheTrackStreamIsNoOutput) {
    OutputExporter s(100);
    s.exporter.tmpFile.reset();
    bool inUse = false;
    s.exporter.tmpFile.reset(OpenHeldFile(s.exporter.tmpPath.data(), inUse));
    ASSERT_TRUE(s.exporter.tmpFile);
    std::fputs("a stream", s.exporter.tmpFile.get());
    s.exporter.PadToBlockSize();
    s.exporter.WriteHeader();
    s.exporter.exportPath = s.exporter.tmpPath;
    EXPECT_EQ(s.exporter.WriteOutputFile(), 1);
    EXPECT_EQ(s.ErrorLine(), "Unable to open output file");
    EXPECT_FALSE(Exists(s.exporter.tmpPath.data()));
}

// The longest whole path that Windows allows (259 characters and the terminator): the output
// beside it is as long and can be made, so the track is written; and when the move over an
// earlier track is refused, nothing is left beside it.
TEST(AtomicOutputTest, WritesUnderTheLongestWholePath) {
    wintest::ScratchDir probe;
    ASSERT_FALSE(probe.path.empty());
    // The scratch folders of one program differ in their last digit only.
    const std::size_t nameLength = MAX_PATH - 1 - probe.path.size();
    ASSERT_GT(nameLength, 4u);
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "earlier track held open" : "new track");
        OutputExporter s(100, std::string(nameLength - 4, 'n') + ".zet");
        if (s.Path().size() != MAX_PATH - 1) {
            std::printf("[ SKIPPED  ] the scratch folder's path is %u characters long\n",
                        static_cast<unsigned>(s.dir.path.size()));
            continue;
        }
        HANDLE earlier = INVALID_HANDLE_VALUE;
        if (held) {
            ASSERT_TRUE(WriteBytes(s.Path(), kEarlierTrack));
            earlier = CreateFileA(s.Path().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(earlier, INVALID_HANDLE_VALUE);
        }
        const int result = s.exporter.WriteOutputFile();
        if (earlier != INVALID_HANDLE_VALUE) CloseHandle(earlier);
        if (held) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(s.ErrorLine(), "Unable to write file " + s.Path());
            EXPECT_EQ(ReadBytes(s.Path()), kEarlierTrack);
            EXPECT_FALSE(Exists(s.exporter.tmpPath.data()));
        } else {
            EXPECT_EQ(result, 0) << s.ErrorLine();
            EXPECT_EQ(ReadBytes(s.Path()).size(), 16384u);
        }
        EXPECT_FALSE(Exists(s.PartPath()));
    }
}

// What stands at a name the export writes, on Windows: a file to replace is taken with its
// identity, a missing one is made, a folder or a device is refused; the error file and the
// track stream open only as regular files of their own.
TEST(AtomicOutputTest, OnlyRegularFilesAreWritten) {
    wintest::ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string file = dir.path + "file.zet";
    const std::string folder = dir.path + "folder";
    ASSERT_TRUE(WriteBytes(file, "an earlier track"));
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));

    struct Case {
        std::string path;
        bool accepted, exists;
    };
    const Case cases[] = {
        {file, true, true},
        {dir.path + "missing.zet", true, false},
        {folder, false, false},
        {"NUL", false, false},
        {dir.path + "no folder\\oval.zet", true, false},  // made nowhere: the new file fails later
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ReplaceTarget target;
        EXPECT_EQ(FindReplaceTarget(c.path.c_str(), target), c.accepted);
        if (!c.accepted) continue;
        EXPECT_EQ(target.exists, c.exists);
        EXPECT_EQ(target.path, c.path);
    }
    ReplaceTarget earlier;
    ASSERT_TRUE(FindReplaceTarget(file.c_str(), earlier));
    FILE* same = std::fopen(file.c_str(), "rb");
    ASSERT_NE(same, nullptr);
    EXPECT_TRUE(IsSameFile(same, earlier));
    std::fclose(same);
    EXPECT_EQ(ReadBytes(file), "an earlier track");

    // The error file: a folder in its place is an error file that cannot be opened; a file
    // there is emptied and written in text mode.
    EXPECT_EQ(OpenOwnFileForWriting(folder.c_str(), true), nullptr);
    FILE* text = OpenOwnFileForWriting(file.c_str(), true);
    ASSERT_NE(text, nullptr);
    std::fputs("one line\n", text);
    std::fclose(text);
    EXPECT_EQ(ReadBytes(file), "one line\r\n");

    // The track stream: a folder in its place is no stream and no other export's.
    bool inUse = true;
    EXPECT_EQ(OpenHeldFile(folder.c_str(), inUse), nullptr);
    EXPECT_FALSE(inUse);
    EXPECT_TRUE(GetFileAttributesA(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}
