// An export writes only files that it owns: the track and the settings file as new files it
// creates beside what they replace, never through a link or into a FIFO at any name it uses;
// a link that the user made at the chosen path or at the settings file is followed to its file,
// which is replaced while the link stays.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "trackfile.h"

// The lock call as the track stream takes it, made to fail with a chosen error while
// `failLocksWith` is set: file systems without locks, and locks that fail, are not at hand.
namespace {
int failLocksWith = 0;
}
extern "C" int flock(int fd, int operation) {
    if (failLocksWith != 0) {
        errno = failLocksWith;
        return -1;
    }
    typedef int (*FlockFn)(int, int);
    static const FlockFn real = reinterpret_cast<FlockFn>(dlsym(RTLD_NEXT, "flock"));
    return real(fd, operation);
}

namespace {

using namespace fixtures;

// What stands at a name: a link's own text, a FIFO, a folder, or a regular file's bytes.
std::string WhatStandsAt(const std::string& path) {
    struct stat s;
    if (lstat(path.c_str(), &s) != 0) return "nothing";
    if (S_ISLNK(s.st_mode)) return "link to " + fs::read_symlink(path).string();
    if (S_ISFIFO(s.st_mode)) return "FIFO";
    if (S_ISDIR(s.st_mode)) return "folder";
    return "file: " + ReadBytes(path);
}

unsigned PermissionBits(const std::string& path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0 ? static_cast<unsigned>(s.st_mode & 0777) : 0u;
}

// Ways to occupy a name before the export; each leaves what WhatStandsAt tells afterwards.
struct Occupant {
    const char* what;
    std::function<void(const std::string& path, const std::string& outside)> make;
};

const Occupant kOccupants[] = {
    {"a user's file", [](const std::string& p, const std::string&) { WriteBytes(p, "the user's"); }},
    {"a link to a file outside",
     [](const std::string& p, const std::string& outside) {
         WriteBytes(outside, "outside");
         ASSERT_EQ(symlink(outside.c_str(), p.c_str()), 0);
     }},
    {"a dangling link",
     [](const std::string& p, const std::string& outside) {
         ASSERT_EQ(symlink(outside.c_str(), p.c_str()), 0);
     }},
    {"a FIFO", [](const std::string& p, const std::string&) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
    {"a folder", [](const std::string& p, const std::string&) { fs::create_directory(p); }},
};

class OwnFilesTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        fs::create_directory(dir.file("outside"));
        outside = dir.file("outside/target");
    }
    void TearDown() override {
        failLocksWith = 0;
        DriverTest::TearDown();
    }

    // The track of this scene, exported once to a plain path: every track that lands must be
    // these bytes.
    const std::string& ReferenceTrack() {
        if (reference.empty()) {
            TempDir other;
            ZetExp fresh;
            fresh.paddingSeed = 1;
            PlayAccept();
            EXPECT_EQ(fresh.DoExport(other.file("oval.zet").c_str(), nullptr, &scene, FALSE, 0), 1);
            reference = ReadBytes(other.file("oval.zet"));
            ResetUser();
        }
        return reference;
    }

    int ExportAccepted(const std::string& path) {
        ZetExp fresh;
        fresh.paddingSeed = 1;
        PlayAccept();
        const int result = fresh.DoExport(path.c_str(), nullptr, &scene, FALSE, 0);
        ResetUser();
        return result;
    }

    std::string outside;
    std::string reference;
};

// Whatever holds the name the output would be written under, the export writes a new file of
// its own under the next name, and leaves the occupant as it was, through a successful export
// and through one that fails after its output was created.
TEST_F(OwnFilesTest, TheOutputIsANewFileWhateverHoldsItsName) {
    const std::string track = cwd + "/oval.zet";
    const std::string part = cwd + "/oval~zt~";
    for (const Occupant& o : kOccupants) {
        SCOPED_TRACE(o.what);
        o.make(part, outside);
        const std::string before = WhatStandsAt(part);
        const std::string outsideBefore = WhatStandsAt(outside);

        EXPECT_EQ(ExportAccepted(track), 1);
        EXPECT_EQ(ReadBytes(track), ReferenceTrack());
        EXPECT_EQ(WhatStandsAt(part), before);
        EXPECT_EQ(WhatStandsAt(outside), outsideBefore);
        EXPECT_EQ(FilesIn(cwd), (std::vector<std::string>{"oval.zet", "oval~zt~"}));

        // The output cannot be written whole (a full disk, in a child process so that the
        // test program keeps writing freely): the export removes its own file and nothing else.
        WriteBytes(track, "an earlier track");
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlim_t size = ReferenceTrack().size() - 2;
            const struct rlimit limit = {size, size};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
            _exit(ExportAccepted(track));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(ErrorLine(), "Unable to write file " + track + "\n");
        EXPECT_EQ(ReadBytes(track), "an earlier track");
        EXPECT_EQ(WhatStandsAt(part), before);
        EXPECT_EQ(WhatStandsAt(outside), outsideBefore);
        EXPECT_EQ(FilesIn(cwd), (std::vector<std::string>{"oval.zet", "oval~zt~", "zetExpError.txt"}));

        fs::remove_all(part);
        fs::remove_all(outside);
        fs::remove(track);
        fs::remove(cwd + "/zetExpError.txt");
    }
}

// Names are tried a few at a time: when every one is taken, the export says so in one line and
// changes nothing.
TEST_F(OwnFilesTest, EveryOutputNameTakenIsOneLine) {
    const std::string track = cwd + "/oval.zet";
    WriteBytes(track, "an earlier track");
    std::vector<std::string> names = {"oval.zet"};
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string part = OutputPartPath(track, attempt);
        WriteBytes(part, "taken");
        names.push_back(fs::path(part).filename());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(ExportAccepted(track), 0);
    EXPECT_EQ(ErrorLine(), "Unable to open output file\n");
    EXPECT_EQ(ReadBytes(track), "an earlier track");
    names.push_back("zetExpError.txt");
    EXPECT_EQ(FilesIn(cwd), names);
    EXPECT_EQ(FilesIn(cfgDir), kSettingsAndTemplates);
}

// A link at the chosen path (or a chain of them, relative or absolute) is followed to the file
// it finally names: that file is replaced, in its own folder, keeps its permission bits, and the
// links stay as they were. A dangling link makes its target.
TEST_F(OwnFilesTest, ALinkAtTheChosenPathNamesTheFileReplaced) {
    const std::string track = cwd + "/oval.zet";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // link path, its text
        bool targetExists;
    };
    const Case cases[] = {
        {"absolute link", {{track, outside}}, true},
        {"relative link", {{track, "../outside/target"}}, true},
        {"two links", {{track, "../outside/middle"}, {dir.file("outside/middle"), "target"}}, true},
        {"dangling link", {{track, outside}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.targetExists) {
            WriteBytes(outside, "an earlier track");
            ASSERT_EQ(chmod(outside.c_str(), 0604), 0);
        }
        for (const auto& link : c.links) ASSERT_EQ(symlink(link.second.c_str(), link.first.c_str()), 0);

        EXPECT_EQ(ExportAccepted(track), 1);
        EXPECT_EQ(ReadBytes(outside), ReferenceTrack());
        for (const auto& link : c.links) EXPECT_EQ(WhatStandsAt(link.first), "link to " + link.second);
        if (c.targetExists) {
            EXPECT_EQ(PermissionBits(outside), 0604u);
        }
        EXPECT_EQ(FilesIn(cwd), std::vector<std::string>{"oval.zet"});
        std::vector<std::string> outsideFiles = {"target"};
        if (c.links.size() > 1) outsideFiles.insert(outsideFiles.begin(), "middle");
        EXPECT_EQ(FilesIn(dir.file("outside")), outsideFiles);

        for (const auto& link : c.links) fs::remove(link.first);
        fs::remove(outside);
    }

    // A plain file keeps its bits as well.
    WriteBytes(track, "an earlier track");
    ASSERT_EQ(chmod(track.c_str(), 0640), 0);
    EXPECT_EQ(ExportAccepted(track), 1);
    EXPECT_EQ(PermissionBits(track), 0640u);
    EXPECT_EQ(ReadBytes(track), ReferenceTrack());
}

// Anything at the chosen path, or at the end of its links, that is not a regular file the export
// may write is refused before anything changes; so is the export's own track stream, which would
// otherwise take the track and be removed with it.
TEST_F(OwnFilesTest, NoTrackIntoAnythingButARegularFile) {
    const std::string track = cwd + "/oval.zet";
    const std::string stream = cfgDir + "/zetExp.tmp";
    struct Case {
        const char* what;
        std::string chosen;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a FIFO", track, [&] { ASSERT_EQ(mkfifo(track.c_str(), 0600), 0); }},
        {"a link to a FIFO", track,
         [&] {
             ASSERT_EQ(mkfifo(outside.c_str(), 0600), 0);
             ASSERT_EQ(symlink(outside.c_str(), track.c_str()), 0);
         }},
        {"a link to a device", track, [&] { ASSERT_EQ(symlink("/dev/null", track.c_str()), 0); }},
        {"a folder", track, [&] { fs::create_directory(track); }},
        {"a link to a folder", track, [&] { ASSERT_EQ(symlink(dir.file("outside").c_str(), track.c_str()), 0); }},
        {"links in a loop", track, [&] { ASSERT_EQ(symlink("oval.zet", track.c_str()), 0); }},
        {"the track stream", stream, [] {}},
        {"a link to the track stream", track, [&] { ASSERT_EQ(symlink(stream.c_str(), track.c_str()), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const std::string before = WhatStandsAt(c.chosen);
        EXPECT_EQ(ExportAccepted(c.chosen), 0);
        EXPECT_EQ(ErrorLine(), "Unable to open output file\n");
        EXPECT_EQ(WhatStandsAt(c.chosen), before);
        EXPECT_EQ(FilesIn(cfgDir), kSettingsAndTemplates);  // the track stream removed
        fs::remove_all(track);
        fs::remove_all(outside);
        fs::remove(cwd + "/zetExpError.txt");
        EXPECT_EQ(FilesIn(cwd), std::vector<std::string>{});
    }
}

// The track stream's name: a link there is never followed (its target, outside the folder, is
// neither written nor made), a FIFO never waited on; the export is refused in one line and what
// stands there stays.
TEST_F(OwnFilesTest, TheTrackStreamIsNeverALinkOrAFifo) {
    const std::string stream = cfgDir + "/zetExp.tmp";
    for (const Occupant& o : kOccupants) {
        SCOPED_TRACE(o.what);
        if (std::string(o.what) == "a user's file") continue;  // a stale stream: taken over
        o.make(stream, outside);
        const std::string before = WhatStandsAt(stream);
        const std::string outsideBefore = WhatStandsAt(outside);
        EXPECT_EQ(ExportAccepted(cwd + "/oval.zet"), 0);
        EXPECT_EQ(ErrorLine(), "Unable to open output file\n");
        EXPECT_EQ(WhatStandsAt(stream), before);
        EXPECT_EQ(WhatStandsAt(outside), outsideBefore);
        EXPECT_TRUE(scene.progress.empty());
        fs::remove_all(stream);
        fs::remove_all(outside);
    }
}

// The lock on the track stream: "in use" only when another export really holds it. A file
// system without locks exports all the same; a lock that fails otherwise is one line, and the
// file that this export made for it is removed, one it found is not.
TEST_F(OwnFilesTest, ALockThatFailsIsNotAnotherExport) {
    const std::string stream = cfgDir + "/zetExp.tmp";
    struct Case {
        int error;
        bool leftBefore;  // a stale stream was there before
        int result;
        const char* line;
    };
    const Case cases[] = {
        {ENOLCK, false, 1, ""},
        {ENOTSUP, true, 1, ""},
        {EINVAL, false, 1, ""},
        {EIO, false, 0, "Unable to open output file\n"},
        {EIO, true, 0, "Unable to open output file\n"},
        {EBADF, false, 0, "Unable to open output file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(std::strerror(c.error)) + (c.leftBefore ? ", stale stream" : ""));
        if (c.leftBefore) WriteBytes(stream, "stale");
        fs::remove(cwd + "/zetExpError.txt");
        failLocksWith = c.error;
        EXPECT_EQ(ExportAccepted(cwd + "/oval.zet"), c.result);
        failLocksWith = 0;
        EXPECT_EQ(ErrorLine(), c.line);
        EXPECT_EQ(Exists(stream), c.result == 0 && c.leftBefore);
        if (c.result == 1) {
            EXPECT_EQ(ReadBytes(cwd + "/oval.zet"), ReferenceTrack());
        }
        fs::remove(stream);
        fs::remove(cwd + "/oval.zet");
    }
}

// The settings file: its new file is made under another name when its own is taken (never
// written through a link, never into a FIFO, never over a file left behind); a link at
// zetExp.cfg is followed to its file, which is replaced while the link stays; anything but a
// regular file there is left as it is, reported, and the export goes on.
TEST_F(OwnFilesTest, TheSettingsFileIsWrittenOnlyAsItsOwn) {
    const std::string settings = cfgDir + "/zetExp.cfg";
    const std::string part = cfgDir + "/zetExp.cfg.new";
    for (const Occupant& o : kOccupants) {
        SCOPED_TRACE(std::string("zetExp.cfg.new: ") + o.what);
        o.make(part, outside);
        const std::string before = WhatStandsAt(part);
        const std::string outsideBefore = WhatStandsAt(outside);
        EXPECT_EQ(ExportAccepted(cwd + "/oval.zet"), 1);
        EXPECT_FALSE(Exists(cwd + "/zetExpError.txt"));
        EXPECT_EQ(WhatStandsAt(settings), "file: " + AcceptedSettings());
        EXPECT_EQ(WhatStandsAt(part), before);
        EXPECT_EQ(WhatStandsAt(outside), outsideBefore);
        fs::remove_all(part);
        fs::remove_all(outside);
        fs::remove(settings);
    }

    // A link at the settings file itself.
    WriteBytes(outside, "earlier settings");
    ASSERT_EQ(chmod(outside.c_str(), 0600), 0);
    ASSERT_EQ(symlink(outside.c_str(), settings.c_str()), 0);
    EXPECT_EQ(ExportAccepted(cwd + "/oval.zet"), 1);
    EXPECT_EQ(WhatStandsAt(settings), "link to " + outside);
    EXPECT_EQ(ReadBytes(outside), AcceptedSettings());
    EXPECT_EQ(PermissionBits(outside), 0600u);
    EXPECT_EQ(FilesIn(dir.file("outside")), std::vector<std::string>{"target"});
    fs::remove(settings);

    // A FIFO, or a link to a device, at the settings file.
    for (const char* what : {"FIFO", "device"}) {
        SCOPED_TRACE(what);
        if (std::string(what) == "FIFO") {
            ASSERT_EQ(mkfifo(settings.c_str(), 0600), 0);
        } else {
            ASSERT_EQ(symlink("/dev/null", settings.c_str()), 0);
        }
        const std::string before = WhatStandsAt(settings);
        EXPECT_EQ(ExportAccepted(cwd + "/oval.zet"), 1);
        EXPECT_EQ(ErrorLine(), "Unable to open file zetExp.cfg\n");
        EXPECT_EQ(WhatStandsAt(settings), before);
        EXPECT_EQ(ReadBytes(cwd + "/oval.zet"), ReferenceTrack());
        fs::remove(settings);
    }
}

// The error file: a link at its name is not written through (its target keeps its bytes), a
// FIFO is not waited on; either is an error file that cannot be opened, and the export still
// fails with its clean-up done.
TEST_F(OwnFilesTest, TheErrorFileIsNeverALinkOrAFifo) {
    const std::string errorFile = cwd + "/zetExpError.txt";
    fs::remove(cfgDir + "/zetexp.evt");  // the export fails at its first section
    for (const Occupant& o : kOccupants) {
        SCOPED_TRACE(o.what);
        o.make(errorFile, outside);
        const std::string before = WhatStandsAt(errorFile);
        const std::string outsideBefore = WhatStandsAt(outside);
        EXPECT_EQ(ExportAccepted(cwd + "/oval.zet"), 0);
        if (std::string(o.what) == "a user's file") {
            EXPECT_EQ(ErrorLine(), "Unable to open file zetexp.evt\n");
        } else {
            EXPECT_EQ(WhatStandsAt(errorFile), before);
        }
        EXPECT_EQ(WhatStandsAt(outside), outsideBefore);
        EXPECT_FALSE(Exists(cfgDir + "/zetExp.tmp"));
        EXPECT_EQ(ProgressSeen(scene).back(), "end");
        scene.progress.clear();
        fs::remove_all(errorFile);
        fs::remove_all(outside);
    }
}

// Two exports to one path with their own configuration folders, run together many times: each
// track that lands is whole, nothing is left beside it, and an export that says it succeeded
// leaves a whole track there.
TEST_F(OwnFilesTest, TwoExportsToOnePathLandWholeTracks) {
    const std::string track = cwd + "/oval.zet";
    fs::create_directory(dir.file("cfg2"));
    fs::copy(cfgDir + "/zetexp.evt", dir.file("cfg2/zetexp.evt"));
    fs::copy(cfgDir + "/zetexp.ia", dir.file("cfg2/zetexp.ia"));
    const std::string expected = ReferenceTrack();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        pid_t children[2];
        for (int i = 0; i < 2; ++i) {
            children[i] = fork();
            ASSERT_NE(children[i], -1);
            if (children[i] == 0) {
                scene.pluginConfigDir = i == 0 ? cfgDir : dir.file("cfg2");
                _exit(ExportAccepted(track) == 1 && ReadBytes(track) == expected ? 0 : 1);
            }
        }
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        EXPECT_EQ(ReadBytes(track), expected);
        EXPECT_EQ(FilesIn(cwd), std::vector<std::string>{"oval.zet"});
    }
}

}  // namespace
