// The plug-in's real dialogs, driven by the Windows scripted user from a helper thread: the
// about box leaves only through OK; the options dialog refuses wrong choices one at a time in
// real message boxes and accepts a corrected second OK. The plug-in is the real zetexp.dle,
// loaded as the host loads it; file choosers are the system's own, answered by typing a path.
//
// ZETEXP_EXAMPLE_DIR names the example scene's folder as the Linux build makes it (a Windows
// path, or a Unix one that Wine's drive Z: reaches).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "export_end.h"
#include "hostsdk.h"
#include "loaded_plugin.h"
#include "memscene.h"
#include "resources/resource.h"
#include "scenefile.h"
#include "scripted_user.h"
#include "wintest.h"
#include "zetexp.h"
#include "zetwin32.h"

namespace {

const char kAboutCaption[] = "A Propos de Zet Export";
const char kOptionsCaption[] = "Vek track exporter  v1.3";
const char kRefusalCaption[] = "Unable to export";

// ---- Files ----------------------------------------------------------------------------------

// A Unix path reaches the same file through Wine's drive Z:.
std::string WindowsPath(std::string path) {
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    if (!path.empty() && path.back() != '\\') path += '\\';
    return path;
}

using wintest::Exists;
using wintest::ProgramFolder;
using wintest::ScratchDir;

// A folder for files whose paths the settings file keeps. The file finds the end of a path by
// its first '.', so that no folder on the way may hold one: the system's temporary folder when
// it holds none (a user name may hold one), else the root of its drive.
std::string FolderForKeptPaths() {
    const std::string temp = wintest::TempFolder();
    if (temp.find('.') == std::string::npos) return temp;
    return temp.substr(0, temp.find('\\') + 1);
}

// ---- The plug-in, loaded as the host loads it --------------------------------------------------

// The copy of zetexp.dle beside this program.
struct Plugin : fixtures::LoadedPlugin {
    Plugin() : fixtures::LoadedPlugin(ProgramFolder() + "zetexp.dle") {}
};

// ---- The user's actions ---------------------------------------------------------------------

using act::Ack;
using act::ChooseFile;
using act::Click;
using act::Select;
using act::SetCheck;

typedef std::vector<UserAction> Actions;

Actions operator+(Actions a, const Actions& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Opens a chooser with its button and types the path into it.
Actions Choose(int button, const std::string& path) { return {Click(button), ChooseFile(path)}; }

// Names "n000", "n001", ... of the mesh nodes of the refusal scene, from `first`.
std::vector<std::string> Names(int first, int count) {
    std::vector<std::string> names;
    for (int i = first; i < first + count; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "n%03d", i);
        names.push_back(name);
    }
    return names;
}

// Records the captions of the dialogs this thread shows while it is in scope: a hook on the
// thread sees every dialog's WM_SHOWWINDOW, however briefly the dialog stays.
std::vector<std::string> g_shownDialogs;

LRESULT CALLBACK RecordShownDialog(int code, WPARAM wParam, LPARAM lParam) {
    const CWPSTRUCT* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code >= 0 && message && message->message == WM_SHOWWINDOW && message->wParam) {
        char name[16] = {}, caption[256] = {};
        GetClassNameA(message->hwnd, name, sizeof name);
        GetWindowTextA(message->hwnd, caption, sizeof caption);
        if (std::string(name) == "#32770") g_shownDialogs.push_back(caption);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

class ShownDialogs {
public:
    ShownDialogs() {
        g_shownDialogs.clear();
        hook = SetWindowsHookExA(WH_CALLWNDPROC, RecordShownDialog, nullptr, GetCurrentThreadId());
    }
    ~ShownDialogs() {
        if (hook) UnhookWindowsHookEx(hook);
    }
    ShownDialogs(const ShownDialogs&) = delete;
    ShownDialogs& operator=(const ShownDialogs&) = delete;
    bool Contains(const std::string& caption) const {
        for (const std::string& c : g_shownDialogs) {
            if (c == caption) return true;
        }
        return false;
    }

private:
    HHOOK hook = nullptr;
};

// What one run of a dialog left: the boxes shown and the actions the dialog took.
struct DialogRun {
    std::vector<std::string> messages, captions;
    int taken = 0;
};

DialogRun Finish(ScriptedUser& user) {
    user.Finish();
    return DialogRun{user.MessagesShown(), user.MessageCaptions(), user.ActionsTaken()};
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(plugin.module, nullptr) << "zetexp.dle does not load next to the test program";
        ASSERT_NE(plugin.classDesc, nullptr);
        ASSERT_FALSE(scratch.path.empty());
        // The export's current folder: the error file of a failed export lands here.
        ASSERT_TRUE(SetCurrentDirectoryA(scratch.path.c_str()));
    }

    Plugin plugin;
    // Image and animated-textures paths chosen in the dialog lie here, for the settings file.
    ScratchDir scratch{FolderForKeptPaths()};
};

// The about box leaves only through OK: Escape and the close box send a command that the box
// accepts without closing. The dialog takes every action up to OK and none after.
TEST_F(DialogTest, AboutBoxClosesOnlyThroughOk) {
    const struct Case {
        const char* what;
        Actions actions;
        int taken;
    } cases[] = {
        {"OK", {Click(IDOK), Ack()}, 1},
        {"Escape, then OK", {act::Escape(), Click(IDOK), Ack()}, 2},
        {"close box, then OK", {act::CloseBox(), Click(IDOK), Ack()}, 2},
        {"Escape, close box, Escape, then OK",
         {act::Escape(), act::CloseBox(), act::Escape(), Click(IDOK), Ack()},
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<SceneExport> exporter = plugin.NewExporter();
        ASSERT_NE(exporter, nullptr);
        std::unique_ptr<ScriptedUser> user = MakeScriptedUser();
        ShownDialogs shown;
        user->Play(c.actions);
        exporter->ShowAbout(nullptr);
        const DialogRun run = Finish(*user);
        EXPECT_TRUE(shown.Contains(kAboutCaption)) << "no dialog \"" << kAboutCaption << "\" showed";
        EXPECT_EQ(run.taken, c.taken);
        EXPECT_TRUE(run.messages.empty());
    }
}

// OK checks the choices in a fixed order and names only the first that fails, in a box
// "Unable to export" over the real dialog; the box is acknowledged, the dialog stays open and
// the script's end cancels it, so nothing is written.
TEST_F(DialogTest, OkRefusesTheFirstWrongChoiceInARealMessageBox) {
    mem::Scene scene;
    for (const std::string& name : Names(0, 200)) scene.AddMeshNode(name);
    const std::string plugcfg = scratch.path + "plugcfg";
    ASSERT_TRUE(CreateDirectoryA(plugcfg.c_str(), nullptr));
    scene.pluginConfigDir = plugcfg;
    // The chooser wants files that exist; the dialog itself does not look into them.
    for (const char* file : {"b.tga", "s.tga", "l.tga", "a.ita"}) {
        ASSERT_TRUE(wintest::WriteBytes(scratch.path + file, "x"));
    }
    const std::string track = scratch.path + "refused.zet";

    const Actions images = Choose(IDC_BACKGROUND_OPEN, scratch.path + "b.tga") +
                           Choose(IDC_SKY_OPEN, scratch.path + "s.tga") +
                           Choose(IDC_LENSFLARE_OPEN, scratch.path + "l.tga");
    const auto sectors = [](int n) { return Actions{Select(IDC_SECTORS_LIST, Names(0, n))}; };
    const auto cars = [](int n) { return Actions{Select(IDC_CARPOS_LIST, Names(0, n))}; };
    const auto checkpoints = [](int n) {
        return Actions{SetCheck(IDC_CP_CHECK, true), Select(IDC_CP_LIST, Names(100, n))};
    };
    const struct Case {
        const char* what;
        Actions choose;
        std::string refusal;
    } cases[] = {
        {"nothing chosen", {}, "Choose a background texture"},
        {"background only", Choose(IDC_BACKGROUND_OPEN, scratch.path + "b.tga"), "Choose a sky texture"},
        {"no lens flare",
         Choose(IDC_BACKGROUND_OPEN, scratch.path + "b.tga") + Choose(IDC_SKY_OPEN, scratch.path + "s.tga"),
         "Choose a lens flare texture"},
        {"animated textures on without file", images + Actions{SetCheck(IDC_ANIMTEX_CHECK, true)} + sectors(1) + cars(16),
         "Choose an animated texture file"},
        {"no sector", images + cars(16), "Selected sectors number must range from 1 to 190"},
        {"191 sectors", images + sectors(191) + cars(16), "Selected sectors number must range from 1 to 190"},
        {"15 cars", images + sectors(190) + cars(15), "Select 16 car positions"},
        {"17 cars", images + sectors(1) + cars(17), "Select 16 car positions"},
        {"7 checkpoints", images + sectors(1) + cars(16) + checkpoints(7), "Select 8 CheckPoint positions"},
        {"9 checkpoints", images + sectors(1) + cars(16) + checkpoints(9), "Select 8 CheckPoint positions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<SceneExport> exporter = plugin.NewExporter();
        ASSERT_NE(exporter, nullptr);
        std::unique_ptr<ScriptedUser> user = MakeScriptedUser();
        const Actions actions = c.choose + Actions{Click(IDOK), Ack()};
        ShownDialogs shown;
        user->Play(actions);
        const int result = exporter->DoExport(track.c_str(), nullptr, &scene, FALSE, 0);
        const DialogRun run = Finish(*user);
        EXPECT_TRUE(shown.Contains(kOptionsCaption)) << "no dialog \"" << kOptionsCaption << "\" showed";
        EXPECT_TRUE(shown.Contains(kRefusalCaption)) << "no message box showed";
        EXPECT_EQ(result, 1) << "a cancelled dialog ends the export as a success";
        EXPECT_EQ(exportend::HowItEnded(result, scene, run.messages), exportend::End::Refused);
        EXPECT_EQ(run.messages, std::vector<std::string>{c.refusal});
        EXPECT_EQ(run.captions, std::vector<std::string>{kRefusalCaption});
        EXPECT_EQ(run.taken, static_cast<int>(actions.size()));
        EXPECT_FALSE(Exists(track));
        EXPECT_FALSE(Exists(plugcfg + "\\zetExp.cfg")) << "a cancelled dialog saves no settings";
    }
}

// The example scene: OK with 15 car positions is refused; the user acknowledges, selects the
// 16th and presses OK again, which is accepted, and the track is written. The images and the
// animated-textures file are chosen from a copy in the scratch folder, whatever folder the
// example lies in: the settings file then keeps their paths, and no error is reported.
TEST_F(DialogTest, ACorrectedSecondOkIsAcceptedAndTheTrackWritten) {
    const char* exampleDir = std::getenv("ZETEXP_EXAMPLE_DIR");
    ASSERT_NE(exampleDir, nullptr) << "ZETEXP_EXAMPLE_DIR is not set";
    const std::string example = WindowsPath(exampleDir);
    mem::Scene scene;
    scenefile::Choices choices;
    const std::string error = scenefile::Load(example + "oval.json", scene, choices);
    ASSERT_EQ(error, "");
    scene.pluginConfigDir = example + "plugcfg";
    ASSERT_TRUE(choices.sectors && choices.carPositions && choices.checkpoints);
    ASSERT_EQ(choices.carPositions->size(), 16u);
    // The settings file the export saves goes to a copy of the configuration folder.
    const std::string plugcfg = scratch.path + "plugcfg";
    ASSERT_TRUE(CreateDirectoryA(plugcfg.c_str(), nullptr));
    for (const char* file : {"zetexp.evt", "zetexp.ia"}) {
        ASSERT_TRUE(CopyFileA((example + "plugcfg\\" + file).c_str(), (plugcfg + "\\" + file).c_str(), FALSE)) << file;
    }
    scene.pluginConfigDir = plugcfg;
    for (const char* file : {"oval_background.tga", "oval_sky.tga", "oval_flare.tga", "oval.ita"}) {
        ASSERT_TRUE(CopyFileA((example + file).c_str(), (scratch.path + file).c_str(), FALSE)) << file;
    }
    const std::vector<std::string> fifteen(choices.carPositions->begin(), choices.carPositions->end() - 1);
    const std::string track = scratch.path + "oval.zet";

    const Actions actions =
        Choose(IDC_BACKGROUND_OPEN, scratch.path + "oval_background.tga") +
        Choose(IDC_SKY_OPEN, scratch.path + "oval_sky.tga") +
        Choose(IDC_LENSFLARE_OPEN, scratch.path + "oval_flare.tga") + Actions{SetCheck(IDC_ANIMTEX_CHECK, true)} +
        Choose(IDC_ANIMTEX_OPEN, scratch.path + "oval.ita") +
        Actions{SetCheck(IDC_QUADOPT_CHECK, true), SetCheck(IDC_CP_CHECK, true), Select(IDC_SECTORS_LIST, *choices.sectors),
                Select(IDC_CARPOS_LIST, fifteen), Select(IDC_CP_LIST, *choices.checkpoints), Click(IDOK), Ack(),
                Select(IDC_CARPOS_LIST, *choices.carPositions), Click(IDOK), Ack()};
    std::unique_ptr<SceneExport> exporter = plugin.NewExporter();
    ASSERT_NE(exporter, nullptr);
    std::unique_ptr<ScriptedUser> user = MakeScriptedUser();
    user->Play(actions);
    const int result = exporter->DoExport(track.c_str(), nullptr, &scene, FALSE, 0);
    const DialogRun run = Finish(*user);

    EXPECT_EQ(result, 1);
    EXPECT_EQ(exportend::HowItEnded(result, scene, run.messages), exportend::End::Written);
    EXPECT_EQ(run.messages, std::vector<std::string>{"Select 16 car positions"});
    EXPECT_EQ(run.captions, std::vector<std::string>{kRefusalCaption});
    // Everything up to the second OK; the acknowledgement kept ready after it was not needed.
    EXPECT_EQ(run.taken, static_cast<int>(actions.size()) - 1);
    EXPECT_TRUE(Exists(track));
    EXPECT_FALSE(Exists(scratch.path + "zetExpError.txt")) << wintest::ReadBytes(scratch.path + "zetExpError.txt");
    EXPECT_TRUE(Exists(plugcfg + "\\zetExp.cfg"));
    EXPECT_FALSE(Exists(OutputPartPath(track)));
}

}  // namespace
