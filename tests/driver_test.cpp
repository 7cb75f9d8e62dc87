// The export driver: the paths it derives and what each way out of an export leaves behind
// (result, error file, temporary file, settings file, output file, progress bar).
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "geometry_util.h"

namespace {

using namespace fixtures;


TEST_F(DriverTest, CancelWritesNothing) {
    const std::string earlier = std::string("\x82") + "old.tgaold.tgaold.tgad" + std::string(2, '\0');
    WriteBytes(cfgDir + "/zetExp.cfg", earlier);
    PlayChoose(IDC_BACKGROUND_OPEN, "changed.tga");
    Play({Escape()});
    // The dialog is shown even when the host asks for no prompts.
    EXPECT_EQ(Export(cwd + "/oval.zet", TRUE), 1);
    EXPECT_EQ(zetwin32::LastDialogResourceId(), IDD_EXPORT_OPTIONS);
    EXPECT_EQ(FilesIn(cfgDir), kSettingsAndTemplates);
    EXPECT_EQ(ReadBytes(cfgDir + "/zetExp.cfg"), earlier);
    EXPECT_TRUE(FilesIn(cwd).empty());
    EXPECT_TRUE(scene.progress.empty());
    EXPECT_TRUE(exporter.sectorNodes.empty());
}

TEST_F(DriverTest, ADialogThatCannotBeShownFailsTheExport) {
    hInstance = nullptr;  // the module's resources cannot be found
    const int result = Export(cwd + "/oval.zet");
    UseModuleResources();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ErrorLine(), "Unable to show the export options dialog\n");
    EXPECT_EQ(FilesIn(cfgDir), kTemplates);
    EXPECT_TRUE(scene.progress.empty());
}

// The track stream is taken before the dialog: when it cannot be, the user is not asked.
TEST_F(DriverTest, ATrackStreamThatCannotBeOpenedFailsTheExport) {
    scene.pluginConfigDir = dir.file("missing");
    PlayAccept();
    const std::size_t planned = zetwin32::ScriptRemaining();
    EXPECT_EQ(Export(cwd + "/oval.zet"), 0);
    EXPECT_EQ(zetwin32::ScriptRemaining(), planned);
    EXPECT_EQ(ErrorLine(), "Unable to open output file\n");
    EXPECT_EQ(FilesIn(cwd), std::vector<std::string>{"zetExpError.txt"});
    EXPECT_TRUE(scene.progress.empty());
}

// A writer's failure ends the export at once: its report stays, the progress bar is ended, the
// temporary stream is gone and an earlier track at the path is untouched; the settings were
// saved before.
TEST_F(DriverTest, AFailingWriterEndsTheExport) {
    struct Case {
        const char* missing;  // the input file taken away
        int atLeast, below;   // the range of the highest percentage shown (-1: none)
    } cases[] = {
        {"cfg/zetexp.evt", -1, 0},        // the first writer: no percentage at all
        {"images/road.tga", 5, 60},       // the sector's texture: within the geometry
        {"images/flare.tga", 85, 90},     // the lens flare
        {"cfg/zetexp.ia", 95, 100},       // the level data, the last writer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        const std::string taken = dir.file(c.missing);
        const std::string kept = ReadBytes(taken);
        fs::remove(taken);
        fs::remove(cfgDir + "/zetExp.cfg");
        fs::remove(cwd + "/zetExpError.txt");
        WriteBytes(cwd + "/oval.zet", "an earlier track");
        scene.progress.clear();
        ZetExp fresh;
        PlayAccept();
        EXPECT_EQ(fresh.DoExport((cwd + "/oval.zet").c_str(), nullptr, &scene, FALSE, 0), 0);
        WriteBytes(taken, kept);

        const std::string line = ErrorLine();
        EXPECT_FALSE(line.empty());
        EXPECT_EQ(line.find('\n'), line.size() - 1);
        const std::vector<std::string> seen = ProgressSeen(scene);
        ASSERT_GE(seen.size(), 2u);
        EXPECT_EQ(seen.front(), "start:Export in progress...");
        EXPECT_EQ(seen.back(), "end");
        EXPECT_EQ(std::count(seen.begin(), seen.end(), "end"), 1);
        int highest = -1;
        for (std::size_t i = 1; i + 1 < seen.size(); ++i) highest = std::max(highest, std::stoi(seen[i]));
        EXPECT_GE(highest, c.atLeast);
        EXPECT_LT(highest, c.below);
        EXPECT_EQ(FilesIn(cfgDir), kSettingsAndTemplates);  // settings saved, no zetExp.tmp
        EXPECT_EQ(FilesIn(cwd), (std::vector<std::string>{"oval.zet", "zetExpError.txt"}));
        EXPECT_EQ(ReadBytes(cwd + "/oval.zet"), "an earlier track");
        EXPECT_TRUE(fresh.sectorNodes.empty());
        EXPECT_TRUE(fresh.carPositionNodes.empty());
    }
}

TEST_F(DriverTest, ASuccessfulExportLeavesTheTrackAndTheSettings) {
    WriteBytes(cwd + "/zetExpError.txt", "An earlier report\n");
    PlayAccept();
    EXPECT_EQ(Export(cwd + "/oval.zet"), 1);
    const std::vector<std::string> seen = ProgressSeen(scene);
    ASSERT_GE(seen.size(), 12u);
    EXPECT_EQ(seen.front(), "start:Export in progress...");
    EXPECT_EQ(seen[1], "5");
    EXPECT_EQ(std::vector<std::string>(seen.end() - 10, seen.end()),
              (std::vector<std::string>{"60", "65", "70", "75", "80", "85", "90", "95", "100", "end"}));
    EXPECT_EQ(FilesIn(cfgDir), kSettingsAndTemplates);  // no zetExp.tmp
    EXPECT_EQ(ReadBytes(cfgDir + "/zetExp.cfg"), AcceptedSettings());
    EXPECT_EQ(ReadBytes(cwd + "/zetExpError.txt"), "An earlier report\n");
    EXPECT_TRUE(Exists(cwd + "/oval.zet"));
}

// The longest track name: a file name of 254 characters, whose output is written beside it
// under a name as long. The track takes its place and nothing is left beside it, whether the
// export succeeds or fails at its last step.
TEST_F(DriverTest, ExportsUnderTheLongestTrackName) {
    const std::string name = std::string(250, 'n') + ".zet";
    PlayAccept();
    EXPECT_EQ(Export(cwd + "/" + name), 1);
    EXPECT_EQ(FilesIn(cwd), std::vector<std::string>{name});
    // k blocks: 16380 k stream bytes, 16384 k output bytes.
    const rlim_t outputSize = ReadBytes(cwd + "/" + name).size();
    EXPECT_EQ(outputSize % 16384, 0u);
    EXPECT_EQ(FilesIn(cfgDir), kSettingsAndTemplates);

    // The output cannot be written (a full disk, in a child process so that the test program
    // keeps writing freely): the earlier track stays, and nothing beside it.
    WriteBytes(cwd + "/" + name, "an earlier track");
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {outputSize - 2, outputSize - 2};  // the stream fits, not its output
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        ZetExp fresh;
        fresh.paddingSeed = 1;
        PlayAccept();
        _exit(fresh.DoExport((cwd + "/" + name).c_str(), nullptr, &scene, FALSE, 0));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ErrorLine(), "Unable to write file " + cwd + "/" + name + "\n");
    EXPECT_EQ(ReadBytes(cwd + "/" + name), "an earlier track");
    EXPECT_EQ(FilesIn(cwd), (std::vector<std::string>{name, "zetExpError.txt"}));
    EXPECT_EQ(FilesIn(cfgDir), kSettingsAndTemplates);
}

// Two exports that share the plug-in configuration folder: while one holds the track stream,
// another is refused in one line before it reads or writes any of the first one's files (the
// dialog is not even shown); the first goes on unharmed.
TEST_F(DriverTest, AnotherRunningExportIsNotDisturbed) {
    const std::string tmp = cfgDir + "/zetExp.tmp";
    const std::string settings = std::string("\x82") + "old.tgaold.tgaold.tgad" + std::string(2, '\0');
    WriteBytes(cfgDir + "/zetExp.cfg", settings);
    bool inUse = false;
    FILE* first = OpenHeldFile(tmp.c_str(), inUse);
    ASSERT_NE(first, nullptr);
    ASSERT_GE(std::fputs("the first export's stream", first), 0);
    ASSERT_EQ(std::fflush(first), 0);

    PlayAccept();
    const std::size_t planned = zetwin32::ScriptRemaining();
    EXPECT_EQ(Export(cwd + "/oval.zet"), 0);
    EXPECT_EQ(ErrorLine(), "Another export is running: " + tmp + " is in use\n");
    EXPECT_EQ(zetwin32::ScriptRemaining(), planned);
    EXPECT_TRUE(scene.progress.empty());
    EXPECT_EQ(ReadBytes(tmp), "the first export's stream");
    EXPECT_EQ(ReadBytes(cfgDir + "/zetExp.cfg"), settings);
    EXPECT_EQ(FilesIn(cfgDir), (std::vector<std::string>{"zetExp.cfg", "zetExp.tmp", "zetexp.evt", "zetexp.ia"}));
    EXPECT_EQ(FilesIn(cwd), std::vector<std::string>{"zetExpError.txt"});

    // Once the first is over, the next export runs.
    RemoveHeldFile(first, tmp.c_str());
    ResetUser();
    ZetExp next;
    PlayAccept();
    EXPECT_EQ(next.DoExport((cwd + "/oval.zet").c_str(), nullptr, &scene, FALSE, 0), 1);
    EXPECT_EQ(ReadBytes(cfgDir + "/zetExp.cfg"), AcceptedSettings());
    EXPECT_EQ(FilesIn(cfgDir), kSettingsAndTemplates);
}

// A temporary file left by an export that was killed holds nothing: the next export takes it
// over, and after a Cancel as after a track, it is gone.
TEST_F(DriverTest, ATemporaryFileLeftBehindDoesNotBlock) {
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel" : "export");
        WriteBytes(cfgDir + "/zetExp.tmp", "left by a killed export");
        ZetExp fresh;
        if (cancel) {
            Play({Escape()});
        } else {
            PlayAccept();
        }
        EXPECT_EQ(fresh.DoExport((cwd + "/oval.zet").c_str(), nullptr, &scene, FALSE, 0), 1);
        EXPECT_FALSE(Exists(cfgDir + "/zetExp.tmp"));
        EXPECT_EQ(Exists(cwd + "/oval.zet"), !cancel);
    }
}

// The settings file is the one thing that may fail without failing the export.
TEST_F(DriverTest, ASettingsFileThatCannotBeWrittenIsReportedAndTheExportGoesOn) {
    struct Case {
        const char* blocker;  // a folder standing where a file must go
        const char* line;
    } cases[] = {
        {"zetExp.cfg/keep", "Unable to open file zetExp.cfg\n"},
        {"zetExp.cfg.new", ""},  // the new file takes another name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocker);
        ZetExp fresh;
        fs::create_directories(cfgDir + "/" + c.blocker);
        fs::remove(cwd + "/zetExpError.txt");
        scene.progress.clear();
        PlayAccept();
        EXPECT_EQ(fresh.DoExport((cwd + "/oval.zet").c_str(), nullptr, &scene, FALSE, 0), 1);
        EXPECT_EQ(ErrorLine(), c.line);
        const std::vector<std::string> seen = ProgressSeen(scene);
        EXPECT_TRUE(!seen.empty() && seen.back() == "end");
        EXPECT_TRUE(fs::is_directory(cfgDir + "/" + c.blocker));
        fs::remove_all(cfgDir + "/" + fs::path(c.blocker).begin()->string());
        EXPECT_FALSE(Exists(cfgDir + "/zetExp.tmp"));
    }
}

TEST_F(DriverTest, OpensTheDialogWithTheSavedSettings) {
    WriteBytes(cfgDir + "/zetExp.cfg",
               std::string("\x82") + "b.tgas.tgal.tga" + "\x01" + "C:\\w\\a.ita" + "\x01" + '\0');
    bool looked = false;
    Play({Inspect([&](HWND dialog) {
              looked = true;
              EXPECT_EQ(WindowText(dialog, IDC_BACKGROUND_STATIC), "b.tga");
              EXPECT_EQ(WindowText(dialog, IDC_SKY_STATIC), "s.tga");
              EXPECT_EQ(WindowText(dialog, IDC_LENSFLARE_STATIC), "l.tga");
              EXPECT_EQ(WindowText(dialog, IDC_ANIMTEX_STATIC), "C:\\w\\a.ita");
              EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_ANIMTEX_CHECK), 1u);
              EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_QUADOPT_CHECK), 1u);
              EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_CP_CHECK), 0u);
              EXPECT_TRUE(Enabled(dialog, IDC_ANIMTEX_OPEN));
              EXPECT_FALSE(Enabled(dialog, IDC_CP_LIST));
          }),
          Escape()});
    EXPECT_EQ(Export(cwd + "/oval.zet"), 1);
    EXPECT_TRUE(looked);
}

// The track's base name is the export file's name without ".zet", wherever it lies; the
// current directory ends in a separator.
TEST_F(DriverTest, DerivesThePathsOfTheExport) {
    const std::string deep = "/" + std::string(600, 'd');  // longer than a 512-character buffer
    struct Case {
        std::string currentDir, path, expectedDir, baseName;
    } cases[] = {
        {"/w/tracks", "/w/tracks/oval.zet", "/w/tracks/", "oval"},
        {"/", "/oval.zet", "/", "oval"},
        {"/w/tracks", "/x/other/oval.zet", "/w/tracks/", "oval"},
        {"/ab", "/ab/o.zet", "/ab/", "o"},
        {"/w/tracks/", "E:\\other\\oval.zet", "/w/tracks/", "oval"},
        {"/w", "/a\\b/c.d/oval.zet", "/w/", "oval"},
        {"/w", "oval.zet", "/w/", "oval"},
        {deep, deep + "/t.zet", deep + "/", "t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ZetExp fresh;
        zetwin32::SetCurrentDirectoryOverride(c.currentDir);
        Play({Escape()});
        EXPECT_EQ(fresh.DoExport(c.path.c_str(), nullptr, &scene, FALSE, 0), 1);
        EXPECT_EQ(std::string(fresh.currentDir.data()), c.expectedDir);
        EXPECT_EQ(std::string(fresh.baseName.data()), c.baseName);
        EXPECT_EQ(std::string(fresh.exportPath.data()), c.path);
        EXPECT_EQ(std::string(fresh.tmpPath.data()), cfgDir + "/zetExp.tmp");
    }
}

// A path that gives no track name, or one too long for the track's strings, is refused before
// the dialog: nothing is written but the report.
TEST_F(DriverTest, RefusesAnExportPathWithoutAUsableTrackName) {
    const std::string longest = cwd + "/" + std::string(250, 'n') + ".zet";
    const struct Case {
        std::string path;
        std::string line;  // empty: accepted
    } cases[] = {
        {cwd + "/.zet", "No track name in the export path " + cwd + "/.zet\n"},
        {cwd + "/", "No track name in the export path " + cwd + "/\n"},
        {"zet", "No track name in the export path zet\n"},
        {"", "No track name in the export path \n"},
        {cwd + "/" + std::string(251, 'n') + ".zet",
         "Track name longer than 250 characters in the export path " + cwd + "/" +
             std::string(251, 'n') + ".zet\n"},
        {longest, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ResetUser();
        fs::remove(cwd + "/zetExpError.txt");
        ZetExp fresh;
        Play({Escape()});
        const int result = fresh.DoExport(c.path.c_str(), nullptr, &scene, FALSE, 0);
        if (c.line.empty()) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(fresh.baseName.Length(), 250);
            EXPECT_FALSE(Exists(cwd + "/zetExpError.txt"));
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(ErrorLine(), c.line);
            EXPECT_EQ(zetwin32::ScriptRemaining(), 1u);  // the dialog was not shown
        }
        EXPECT_EQ(FilesIn(cfgDir), kTemplates);
        EXPECT_TRUE(scene.progress.empty());
    }
}

}  // namespace
