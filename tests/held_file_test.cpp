// The track stream's file as one export holds it (OpenHeldFile, RemoveHeldFile): no other open
// of it, from this process or another, gets it or changes it while it is held; a file left
// behind by a holder that ended without removing it is taken over.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fixtures.h"
#include "zetexp.h"

namespace {

using fixtures::TempDir;
using fixtures::wholefile::Exists;
using fixtures::wholefile::ReadBytes;
using fixtures::wholefile::WriteBytes;

// Opens the file as another export would; "held" when it got the file, "in use" when refused
// because of a holder, "failed" otherwise.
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
    TempDir dir;
    const std::string path = dir.file("zetExp.tmp");
    bool inUse = true;
    FILE* first = OpenHeldFile(path.c_str(), inUse);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(inUse);
    ASSERT_GE(std::fputs("the first export's stream", first), 0);
    ASSERT_EQ(std::fflush(first), 0);

    // Another open in this process, and one in another process (another host).
    EXPECT_EQ(TryToHold(path), "in use");
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) _exit(TryToHold(path) == "in use" ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process got the file";
    EXPECT_EQ(ReadBytes(path), "the first export's stream");

    // Once its holder has removed it, the next export gets a new file.
    RemoveHeldFile(first, path.c_str());
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(TryToHold(path), "held");
}

// A file that no one holds (its export was killed) is taken over and emptied; a folder that is
// missing is no holder.
TEST(HeldFileTest, TakesOverAFileLeftBehind) {
    TempDir dir;
    const std::string path = dir.file("zetExp.tmp");
    WriteBytes(path, "left by a killed export");
    bool inUse = true;
    FILE* file = OpenHeldFile(path.c_str(), inUse);
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(inUse);
    EXPECT_EQ(ReadBytes(path), "");
    ASSERT_GE(std::fputs("new", file), 0);
    RemoveHeldFile(file, path.c_str());
    EXPECT_FALSE(Exists(path));

    EXPECT_EQ(TryToHold(dir.file("missing/zetExp.tmp")), "failed");
}

}  // namespace
