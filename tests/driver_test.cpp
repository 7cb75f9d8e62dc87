// The export driver: the paths it derives and what each way out of an export leaves behind
// (result, error file, temporary file, settings file, output file, progress bar).
#include <gtest/gtest.h>

#ifndef _WIN32
#include <algorithm>
#include <string>
#include <vector>

#include "driver_fixture.h"

namespace {

using namespace fixture;

// The progress bar's events in short: "start:<title>", the percentages, "end".
std::vector<std::string> ProgressSeen(const mem::Scene& scene) {
    std::vector<std::string> seen;
    for (const auto& e : scene.progress) {
        if (e.kind == mem::Scene::ProgressEvent::Start) seen.push_back("start:" + e.title);
        if (e.kind == mem::Scene::ProgressEvent::Update) seen.push_back(std::to_string(e.percent));
        if (e.kind == mem::Scene::ProgressEvent::End) seen.push_back("end");
    }
    return seen;
}

std::vector<std::string> FilesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseModuleResources();
        ResetUser();
        fs::create_directory(dir.path / "cfg");
        fs::create_directory(dir.path / "cwd");
        cfgDir = dir / "cfg";
        cwd = dir / "cwd";
        scene.pluginConfigDir = cfgDir;
        win32stub::SetCurrentDirectoryOverride(cwd);
        nodes = AddMeshNodes(scene, 20);
        exporter.paddingSeed = 1;
    }
    void TearDown() override {
        win32stub::SetCurrentDirectoryOverride("");
        ResetUser();
    }

    // The user chooses the images, one sector and 16 car positions, and presses OK.
    static void PlayAccept() {
        PlayChooseImages();
        Play({SetCheck(IDC_QUADOPT_CHECK, true), Select(IDC_SECTORS_LIST, Names(0, 1)),
              Select(IDC_CARPOS_LIST, Names(0, 16)), Click(IDOK)});
    }

    int Export(const std::string& path, BOOL suppressPrompts = FALSE) {
        return exporter.DoExport(path.c_str(), nullptr, &scene, suppressPrompts, 0);
    }
    std::string ErrorLine() const { return ReadBytes(cwd + "/zetExpError.txt"); }

    ScratchDir dir;
    std::string cfgDir, cwd;
    mem::Scene scene;
    std::vector<mem::Node*> nodes;
    ZetExp exporter;
};

// The settings file that PlayAccept leaves: the three images, no animated-textures file,
// quadrilaterals on, checkpoints off.
const std::string kAcceptedSettings =
    std::string("\x82") + "back.tga" + "sky.tga" + "flare.tga" + "d" + "\x01" + '\0';

TEST_F(DriverTest, CancelWritesNothing) {
    const std::string earlier = std::string("\x82") + "old.tgaold.tgaold.tgad" + std::string(2, '\0');
    WriteBytes(cfgDir + "/zetExp.cfg", earlier);
    PlayChoose(IDC_BACKGROUND_OPEN, "changed.tga");
    Play({Escape()});
    // The dialog is shown even when the host asks for no prompts.
    EXPECT_EQ(Export(cwd + "/oval.zet", TRUE), 1);
    EXPECT_EQ(win32stub::LastDialogResourceId(), IDD_EXPORT_OPTIONS);
    EXPECT_EQ(FilesIn(cfgDir), std::vector<std::string>{"zetExp.cfg"});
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
    EXPECT_TRUE(FilesIn(cfgDir).empty());
    EXPECT_TRUE(scene.progress.empty());
}

TEST_F(DriverTest, ATrackStreamThatCannotBeOpenedFailsTheExport) {
    scene.pluginConfigDir = dir / "missing";
    PlayAccept();
    EXPECT_EQ(Export(cwd + "/oval.zet"), 0);
    // The settings file's own report came first; the last report is the one that stays.
    EXPECT_EQ(ErrorLine(), "Unable to open output file\n");
    EXPECT_EQ(FilesIn(cwd), std::vector<std::string>{"zetExpError.txt"});
    EXPECT_TRUE(scene.progress.empty());
}

// A writer's failure ends the export at once: its report stays, the progress bar is ended, the
// temporary stream is gone and no output is written. The events template is missing here.
TEST_F(DriverTest, AFailingWriterEndsTheExport) {
    PlayAccept();
    EXPECT_EQ(Export(cwd + "/oval.zet"), 0);
    const std::string line = ErrorLine();
    EXPECT_FALSE(line.empty());
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_EQ(ProgressSeen(scene),
              (std::vector<std::string>{"start:Export in progress...", "end"}));
    EXPECT_EQ(FilesIn(cfgDir), std::vector<std::string>{"zetExp.cfg"});
    EXPECT_EQ(FilesIn(cwd), std::vector<std::string>{"zetExpError.txt"});
    EXPECT_TRUE(exporter.sectorNodes.empty());
    EXPECT_TRUE(exporter.carPositionNodes.empty());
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
    EXPECT_EQ(FilesIn(cfgDir), std::vector<std::string>{"zetExp.cfg"});  // no zetExp.tmp
    EXPECT_EQ(ReadBytes(cfgDir + "/zetExp.cfg"), kAcceptedSettings);
    EXPECT_EQ(ReadBytes(cwd + "/zetExpError.txt"), "An earlier report\n");
    EXPECT_TRUE(Exists(cwd + "/oval.zet"));
}

// The settings file is the one thing that may fail without failing the export.
TEST_F(DriverTest, ASettingsFileThatCannotBeWrittenIsReportedAndTheExportGoesOn) {
    struct Case {
        const char* blocker;  // a folder standing where a file must go
        const char* line;
    } cases[] = {
        {"zetExp.cfg.new", "Unable to open file zetExp.cfg\n"},
        {"zetExp.cfg/keep", "Unable to write file zetExp.cfg\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocker);
        ZetExp fresh;
        fs::create_directories(cfgDir + "/" + c.blocker);
        scene.progress.clear();
        PlayAccept();
        EXPECT_EQ(fresh.DoExport((cwd + "/oval.zet").c_str(), nullptr, &scene, FALSE, 0), 1);
        EXPECT_EQ(ErrorLine(), c.line);
        EXPECT_EQ(ProgressSeen(scene).back(), "end");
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
        win32stub::SetCurrentDirectoryOverride(c.currentDir);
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
            EXPECT_EQ(win32stub::ScriptRemaining(), 1u);  // the dialog was not shown
        }
        EXPECT_TRUE(FilesIn(cfgDir).empty());
        EXPECT_TRUE(scene.progress.empty());
    }
}

}  // namespace
#endif
