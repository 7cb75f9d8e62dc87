// An export writes only files that it owns: the track and the settings file as new files it
// creates beside what they replace, never through a link or into a FIFO at any name it uses;
// a link that the user made at the chosen path or at the settings file is followed to its file,
// which is replaced while the link stays.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "trackfile.h"

// System calls as the export makes them, made to fail or to let something happen first, on
// demand: file systems without locks or modes, failures of the system, and other processes
// acting between two steps of the export are not at hand. Each does what the system does while
// nothing is asked of it.
namespace {
int failLocksWith = 0;               // the lock fails with this error
std::function<void()> beforeLock;    // runs once, just before the next lock is tried
bool failModeChanges = false;        // fchmod fails, as where a file system keeps no modes
bool failBlockingRestore = false;    // fcntl cannot set a descriptor's flags

template <typename Fn>
Fn RealCall(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" int flock(int fd, int operation) {
    if (beforeLock) {
        const std::function<void()> run = std::move(beforeLock);
        beforeLock = nullptr;
        run();
    }
    if (failLocksWith != 0) {
        errno = failLocksWith;
        return -1;
    }
    static const auto real = RealCall<int (*)(int, int)>("flock");
    return real(fd, operation);
}

extern "C" int fchmod(int fd, mode_t mode) {
    if (failModeChanges) {
        errno = EPERM;
        return -1;
    }
    static const auto real = RealCall<int (*)(int, mode_t)>("fchmod");
    return real(fd, mode);
}

// The flags the plug-in reads and sets take an int argument, or none.
extern "C" int fcntl(int fd, int command, ...) {
    va_list args;
    va_start(args, command);
    const long argument = va_arg(args, long);
    va_end(args);
    if (failBlockingRestore && command == F_SETFL) {
        errno = EIO;
        return -1;
    }
    static const auto real = RealCall<int (*)(int, int, ...)>("fcntl");
    return real(fd, command, argument);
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
        beforeLock = nullptr;
        failModeChanges = false;
        failBlockingRestore = false;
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

// Names are tried a few at a time: when every one is taken, the export says so in one line that
// names the first and what to do, and changes nothing.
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
    EXPECT_EQ(ErrorLine(), "Unable to open output file: " + cwd +
                               "/oval~zt~ and the other names beside it for a track being written "
                               "are taken (left by interrupted exports?); remove them\n");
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

// A second name of another file (a hard link) at a name the export writes is never written: the
// track stream takes a new file of its own in its place (the other file keeps its bytes and its
// other name), and the error file is not written, as for a link there. An earlier track that
// zetExp.tmp also names stays whole when the export then fails.
TEST_F(OwnFilesTest, ASecondNameOfAnotherFileIsNeverWritten) {
    const std::string expected = ReferenceTrack();  // made before anything below stands
    const std::string track = cwd + "/oval.zet";
    const std::string stream = cfgDir + "/zetExp.tmp";
    const std::string errorFile = cwd + "/zetExpError.txt";
    struct Case {
        const char* what;
        std::string name, other;  // the export's name, and the file it is a second name of
        bool exportFails;         // the template is missing: the export fails at its first section
    };
    const Case cases[] = {
        {"zetExp.tmp, a user's file", stream, outside, false},
        {"zetExp.tmp, the earlier track", stream, track, true},
        {"zetExpError.txt, a user's file", errorFile, outside, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string otherBytes = c.other == track ? "an earlier track" : "the user's";
        WriteBytes(c.other, otherBytes);
        ASSERT_EQ(link(c.other.c_str(), c.name.c_str()), 0);
        if (c.exportFails) fs::rename(cfgDir + "/zetexp.evt", dir.file("evt"));

        EXPECT_EQ(ExportAccepted(track), c.exportFails ? 0 : 1);
        if (c.other == track) {
            EXPECT_EQ(ReadBytes(track), otherBytes);
        } else {
            EXPECT_EQ(ReadBytes(c.other), otherBytes);
            if (!c.exportFails) {
                EXPECT_TRUE(ReadBytes(track) == expected);
            }
        }
        if (c.exportFails) fs::rename(dir.file("evt"), cfgDir + "/zetexp.evt");
        EXPECT_EQ(FilesIn(cfgDir), kSettingsAndTemplates);  // the track stream removed
        for (const std::string& p : {c.name, outside, track, errorFile, cfgDir + "/zetExp.cfg"})
            fs::remove(p);
    }
}

// The settings file never takes the place of the file that the track is to replace, nor of the
// track stream, whatever links or second names lead there: it is not written ("Unable to open
// file zetExp.cfg", and the export goes on), so that an export that fails leaves the earlier
// track as it was.
TEST_F(OwnFilesTest, TheSettingsNeverTakeTheTracksPlace) {
    const std::string expected = ReferenceTrack();  // made before anything below stands
    const std::string settings = cfgDir + "/zetExp.cfg";
    fs::remove(settings);
    const std::string earlier = "an earlier track";
    struct Case {
        const char* what;
        std::string chosen;                      // the path the track is exported to
        std::function<void()> make;              // the earlier track, and what leads to it
        std::string earlierAt;                   // where its bytes lie
    };
    const std::string track = cwd + "/oval.zet";
    const Case cases[] = {
        {"a link to the chosen path", track,
         [&] {
             WriteBytes(track, earlier);
             ASSERT_EQ(symlink(track.c_str(), settings.c_str()), 0);
         },
         track},
        {"a link to the file that a link at the chosen path names", track,
         [&] {
             WriteBytes(outside, earlier);
             ASSERT_EQ(symlink(outside.c_str(), track.c_str()), 0);
             ASSERT_EQ(symlink("../outside/target", settings.c_str()), 0);
         },
         outside},
        {"a second name of the earlier track", track,
         [&] {
             WriteBytes(track, earlier);
             ASSERT_EQ(link(track.c_str(), settings.c_str()), 0);
         },
         track},
        {"a link to the track stream", track,
         [&] { ASSERT_EQ(symlink((cfgDir + "/zetExp.tmp").c_str(), settings.c_str()), 0); },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool exportFails : {true, false}) {
            SCOPED_TRACE(exportFails ? "the export fails" : "the export lands");
            c.make();
            const std::string settingsBefore = WhatStandsAt(settings);
            if (exportFails) fs::rename(cfgDir + "/zetexp.evt", dir.file("evt"));
            EXPECT_EQ(ExportAccepted(c.chosen), exportFails ? 0 : 1);
            if (exportFails) {
                fs::rename(dir.file("evt"), cfgDir + "/zetexp.evt");
                EXPECT_EQ(ErrorLine(), "Unable to open file zetexp.evt\n");
                if (!c.earlierAt.empty()) {
                    EXPECT_EQ(ReadBytes(c.earlierAt), earlier);
                }
            } else {
                EXPECT_EQ(ErrorLine(), "Unable to open file zetExp.cfg\n");
                EXPECT_TRUE(ReadBytes(c.chosen) == expected);
            }
            EXPECT_EQ(WhatStandsAt(settings), settingsBefore);
            EXPECT_FALSE(Exists(cfgDir + "/zetExp.tmp"));
            for (const std::string& p : {settings, track, outside, cwd + "/zetExpError.txt"})
                fs::remove(p);
        }
    }
}

// What stands at a name the export writes and is no regular file is never opened, even where an
// open would not wait (a FIFO that a reader holds open; a device would act on an open). The
// reader sees no writer come and go.
TEST_F(OwnFilesTest, NothingButARegularFileIsOpened) {
    const std::string track = cwd + "/oval.zet";
    struct Case {
        const char* what;
        std::string name;
        bool throughLink;  // the name is a link to the FIFO, outside
        bool exportFails;  // the template is missing: the error file is written
    };
    const Case cases[] = {
        {"the chosen path", track, false, false},
        {"the chosen path, through a link", track, true, false},
        {"the settings file", cfgDir + "/zetExp.cfg", false, false},
        {"the settings file, through a link", cfgDir + "/zetExp.cfg", true, false},
        {"the track stream", cfgDir + "/zetExp.tmp", false, false},
        {"the error file", cwd + "/zetExpError.txt", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string fifo = c.throughLink ? outside : c.name;
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        if (c.throughLink) {
            ASSERT_EQ(symlink(fifo.c_str(), c.name.c_str()), 0);
        }
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        if (c.exportFails) fs::rename(cfgDir + "/zetexp.evt", dir.file("evt"));

        ExportAccepted(track);
        // A writer that came and went leaves its hang-up behind.
        struct pollfd seen = {reader, POLLIN, 0};
        EXPECT_EQ(poll(&seen, 1, 0), 0) << "events " << seen.revents;
        close(reader);
        EXPECT_EQ(WhatStandsAt(fifo), "FIFO");

        if (c.exportFails) fs::rename(dir.file("evt"), cfgDir + "/zetexp.evt");
        for (const std::string& p : {c.name, fifo, cwd + "/zetExpError.txt", track, cfgDir + "/zetExp.cfg"})
            fs::remove(p);
    }
}

// The new track takes the permission bits of the one it replaces when it is made (the umask
// applies), so that where they cannot be set afterwards (a file system that keeps no modes) it
// has them all the same, neither wider nor narrower.
TEST_F(OwnFilesTest, TheTrackIsMadeWithTheBitsOfTheOneItReplaces) {
    const std::string expected = ReferenceTrack();  // made before anything below stands
    const std::string track = cwd + "/oval.zet";
    const mode_t umaskBefore = umask(022);
    for (unsigned bits : {0644u, 0640u, 0604u}) {
        SCOPED_TRACE(bits);
        WriteBytes(track, "an earlier track");
        ASSERT_EQ(chmod(track.c_str(), bits), 0);
        failModeChanges = true;
        EXPECT_EQ(ExportAccepted(track), 1);
        failModeChanges = false;
        EXPECT_EQ(PermissionBits(track), bits);
        EXPECT_TRUE(ReadBytes(track) == expected);
    }
    umask(umaskBefore);
}

// An open that cannot be put back to blocking writes after its look leaves nothing that it made:
// the export fails in one line, and no file of its own is left in any folder.
TEST_F(OwnFilesTest, AnOpenThatFailsHalfwayLeavesNothingBehind) {
    const std::vector<std::string> cfgBefore = FilesIn(cfgDir);
    failBlockingRestore = true;
    EXPECT_EQ(ExportAccepted(cwd + "/oval.zet"), 0);
    failBlockingRestore = false;
    std::vector<std::string> cfgAfter = FilesIn(cfgDir);
    cfgAfter.erase(std::remove(cfgAfter.begin(), cfgAfter.end(), "zetExp.cfg"), cfgAfter.end());
    EXPECT_EQ(cfgAfter, cfgBefore);
    EXPECT_EQ(FilesIn(cwd), std::vector<std::string>{"zetExpError.txt"});
    EXPECT_EQ(ErrorLine(), "Unable to open file zetexp.evt\n");  // the first file it reads
}

// A file this export created is its own only while its name still gives it: another file put at
// that name meanwhile is neither moved over the target nor removed.
TEST(OwnedFileTest, AnotherFileAtItsNameMeanwhileIsLeftAlone) {
    TempDir dir;
    const std::string name = dir.file("oval~zt~");
    const std::string target = dir.file("oval.zet");
    for (bool moved : {true, false}) {
        SCOPED_TRACE(moved ? "moved over its target" : "discarded");
        WriteBytes(target, "an earlier track");
        OwnedFile file;
        ASSERT_EQ(file.Create(name, 0), OwnedFile::Created::Yes);
        ASSERT_GE(std::fputs("the export's", file.get()), 0);
        ASSERT_EQ(unlink(name.c_str()), 0);
        WriteBytes(name, "another's");
        if (moved) {
            EXPECT_FALSE(file.MoveOver(target));
        }
        file.reset();
        EXPECT_EQ(ReadBytes(name), "another's");
        EXPECT_EQ(ReadBytes(target), "an earlier track");
        fs::remove(name);
    }
}

// The track stream's name may be given to another export's file between its open and its lock
// (its holder removed it, and another made it anew): the lock then holds nothing, and the file
// that has the name is the other export's, left as it is.
TEST(HeldFileTest, AFileThatTakesTheNameBeforeTheLockIsAnotherExports) {
    TempDir dir;
    const std::string path = dir.file("zetExp.tmp");
    WriteBytes(path, "left by a killed export");
    int other = -1;
    beforeLock = [&] {
        ASSERT_EQ(unlink(path.c_str()), 0);
        other = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(other, 0);
        ASSERT_EQ(write(other, "another export's", 16), 16);
        ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    };
    bool inUse = false;
    FILE* file = OpenHeldFile(path.c_str(), inUse);
    beforeLock = nullptr;
    EXPECT_EQ(file, nullptr);
    EXPECT_TRUE(inUse);
    EXPECT_EQ(ReadBytes(path), "another export's");
    if (file) std::fclose(file);
    if (other >= 0) close(other);
}

// Of the reparse tags a Windows file may carry, only links and the special files of the Linux
// subsystem make it anything but a regular file: a cloud-synced file (OneDrive marks every file
// it keeps so), a deduplicated or a compressed one is written as any file is.
TEST(ReparseTagTest, OnlyLinksAndSpecialFilesAreRefused) {
    struct Case {
        const char* what;
        uint32_t tag;
        bool refused;
    };
    const Case cases[] = {
        {"none", 0u, false},
        {"symbolic link", 0xA000000Cu, true},
        {"junction", 0xA0000003u, true},
        {"Linux subsystem's link", 0xA000001Du, true},
        {"cloud file", 0x9000001Au, false},
        {"cloud file, another kind", 0x9000F01Au, false},
        {"deduplicated", 0x80000013u, false},
        {"compressed system file", 0x80000017u, false},
        {"socket", 0x80000023u, true},
        {"FIFO", 0x80000024u, true},
        {"character device", 0x80000025u, true},
        {"block device", 0x80000026u, true},
    };
    for (const Case& c : cases) EXPECT_EQ(ReparseTagRefused(c.tag), c.refused) << c.what;
}

}  // namespace
