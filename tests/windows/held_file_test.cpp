// The track stream's file on Windows, held by one export through the system's share modes: no
// other open gets it or changes it while it is held, a file left behind by a killed export is
// taken over, and an export that finds the file held is refused in one line before it touches
// any file of the export that holds it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "memscene.h"
#include "wintest.h"
#include "zetexp.h"

namespace {

using wintest::Exists;
using wintest::ReadBytes;
using wintest::WriteBytes;

// What a held file holds, read through its own stream: no other open can read it.
std::string HeldBytes(FILE* file) {
    std::string bytes;
    if (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_SET) != 0) return "(unreadable)";
    char chunk[256];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, n);
    std::fseek(file, 0, SEEK_END);
    return bytes;
}

std::string TryToHold(const std::string& path) {
    bool inUse = false;
    FILE* file = OpenHeldFile(path.c_str(), inUse);
    if (file) {
        std::fclose(file);
        return "held";
    }
    return inUse ? "in use" : "failed";
}

TEST(HeldFileTest, NoOtherOpenGetsOrChangesAHeldFile) {
    wintest::ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string path = dir.path + "zetExp.tmp";
    bool inUse = true;
    FILE* first = OpenHeldFile(path.c_str(), inUse);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(inUse);
    ASSERT_GE(std::fputs("the first export's stream", first), 0);
    ASSERT_EQ(std::fflush(first), 0);

    EXPECT_EQ(TryToHold(path), "in use");
    EXPECT_EQ(HeldBytes(first), "the first export's stream");
    RemoveHeldFile(first, path.c_str());
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(TryToHold(path), "held");
    DeleteFileA(path.c_str());

    // Left behind by a killed export: taken over and emptied.
    ASSERT_TRUE(WriteBytes(path, "left by a killed export"));
    FILE* next = OpenHeldFile(path.c_str(), inUse);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(HeldBytes(next), "");
    RemoveHeldFile(next, path.c_str());
    EXPECT_FALSE(Exists(path));

    EXPECT_EQ(TryToHold(dir.path + "missing\\zetExp.tmp"), "failed");
}

// An export whose plug-in configuration folder holds the running export's track stream: it is
// refused before its options dialog, in the error file of its current folder, and the running
// export's stream and settings file stay as they were.
TEST(HeldFileTest, ASecondExportIsRefusedBeforeItTouchesTheFirstOnesFiles) {
    wintest::ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string tmp = dir.path + "zetExp.tmp";
    const std::string settings = "\x82old.tgaold.tgaold.tgad";
    ASSERT_TRUE(WriteBytes(dir.path + "zetExp.cfg", settings));
    bool inUse = false;
    FILE* first = OpenHeldFile(tmp.c_str(), inUse);
    ASSERT_NE(first, nullptr);
    ASSERT_GE(std::fputs("the first export's stream", first), 0);
    ASSERT_EQ(std::fflush(first), 0);

    char previous[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, previous), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA(dir.path.c_str()));
    mem::Scene scene;
    scene.pluginConfigDir = dir.path.substr(0, dir.path.size() - 1);
    ZetExp second;
    const int result = second.DoExport((dir.path + "oval.zet").c_str(), nullptr, &scene, FALSE, 0);
    SetCurrentDirectoryA(previous);

    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadBytes(dir.path + "zetExpError.txt"), "Another export is running: " + tmp + " is in use\r\n");
    EXPECT_EQ(HeldBytes(first), "the first export's stream");
    EXPECT_EQ(ReadBytes(dir.path + "zetExp.cfg"), settings);
    EXPECT_FALSE(Exists(dir.path + "oval.zet"));
    EXPECT_TRUE(scene.progress.empty());
    RemoveHeldFile(first, tmp.c_str());
    EXPECT_FALSE(Exists(tmp));
}

// A second name of another file (a hard link) at zetExp.tmp is never written: its name is taken
// away (the other file keeps its bytes and its other name) and a new file is held in its place.
// At the error file's name it is not written at all.
TEST(HeldFileTest, ASecondNameOfAnotherFileIsNeverWritten) {
    wintest::ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string users = dir.path + "users.txt";
    ASSERT_TRUE(WriteBytes(users, "the user's"));

    const std::string tmp = dir.path + "zetExp.tmp";
    ASSERT_TRUE(CreateHardLinkA(tmp.c_str(), users.c_str(), nullptr));
    bool inUse = true;
    FILE* held = OpenHeldFile(tmp.c_str(), inUse);
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(inUse);
    ASSERT_GE(std::fputs("the export's stream", held), 0);
    EXPECT_EQ(HeldBytes(held), "the export's stream");
    RemoveHeldFile(held, tmp.c_str());
    EXPECT_EQ(ReadBytes(users), "the user's");
    EXPECT_FALSE(Exists(tmp));

    const std::string errorFile = dir.path + "zetExpError.txt";
    ASSERT_TRUE(CreateHardLinkA(errorFile.c_str(), users.c_str(), nullptr));
    EXPECT_EQ(OpenOwnFileForWriting(errorFile.c_str(), true), nullptr);
    EXPECT_EQ(ReadBytes(users), "the user's");
}

}  // namespace
