// Helpers of the driver, options-dialog and settings tests: a scratch folder, file reads, the
// plug-in's resources for the Win32 stand-in, and the scripted user's actions by name.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "geometry_util.h"
#include "memscene.h"
#include "zetexp.h"

#include "resources/resource.h"

namespace fixtures {

namespace fs = std::filesystem;

// Exists, ReadBytes, WriteBytes: whole files as strings of bytes.
using namespace wholefile;

}  // namespace fixtures

extern "C" const char zetexp_rc_text[];
extern "C" const char* const zetexp_rc_includes[];

namespace fixtures {

// The plug-in's string table and dialogs for the Win32 stand-in, as the entry point would have
// them when the host loads the module.
inline void UseModuleResources() {
    static HINSTANCE module = zetwin32::RegisterModule(zetexp_rc_text, "zetexp.dle", zetexp_rc_includes);
    hInstance = module;
}

// The scripted user's actions.
using zetwin32::Action;

using act::Ack;
using act::CancelFile;
using act::ChooseFile;
using act::Click;
using act::Escape;
using act::Select;
using act::SetCheck;
inline Action Inspect(std::function<void(HWND)> look) {
    Action a;
    a.kind = Action::Inspect;
    a.inspect = std::move(look);
    return a;
}

inline void Play(const std::vector<Action>& actions) {
    for (const Action& a : actions) zetwin32::ScriptPush(a);
}

// Opens a chooser with button `id` and answers it with `path`.
inline void PlayChoose(int id, const std::string& path) { Play({Click(id), ChooseFile(path)}); }

// The three images that OK requires.
inline void PlayChooseImages() {
    PlayChoose(IDC_BACKGROUND_OPEN, "back.tga");
    PlayChoose(IDC_SKY_OPEN, "sky.tga");
    PlayChoose(IDC_LENSFLARE_OPEN, "flare.tga");
}

// Names n000, n001, ... of the first `count` nodes made by AddMeshNodes.
inline std::vector<std::string> Names(int first, int count) {
    std::vector<std::string> names;
    for (int i = first; i < first + count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "n%03d", i);
        names.push_back(name);
    }
    return names;
}

inline std::vector<mem::Node*> AddMeshNodes(mem::Scene& scene, int count) {
    std::vector<mem::Node*> nodes;
    for (const std::string& name : Names(0, count)) nodes.push_back(scene.AddMeshNode(name));
    return nodes;
}

// Texts of the message boxes shown since the log was cleared.
inline std::vector<std::string> MessagesShown() {
    std::vector<std::string> texts;
    for (const auto& box : zetwin32::MessageBoxLog()) texts.push_back(box.text);
    return texts;
}

// Texts of the items of a list box, in its order.
inline std::vector<std::string> ListTexts(HWND dialog, int id) {
    std::vector<std::string> texts;
    const LRESULT n = SendDlgItemMessageA(dialog, id, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        std::string text(static_cast<std::size_t>(
                             SendDlgItemMessageA(dialog, id, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)) +
                             1,
                         '\0');
        SendDlgItemMessageA(dialog, id, LB_GETTEXT, static_cast<WPARAM>(i),
                            reinterpret_cast<LPARAM>(text.data()));
        texts.push_back(text.c_str());
    }
    return texts;
}

inline std::vector<INode*> ListNodes(HWND dialog, int id) {
    std::vector<INode*> nodes;
    const LRESULT n = SendDlgItemMessageA(dialog, id, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i)
        nodes.push_back(reinterpret_cast<INode*>(
            SendDlgItemMessageA(dialog, id, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)));
    return nodes;
}

inline std::string WindowText(HWND dialog, int id) {
    char text[512] = {};
    GetWindowTextA(GetDlgItem(dialog, id), text, sizeof text);
    return text;
}

inline bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != 0; }

// Runs the options dialog over an exporter, as the driver does.
inline INT_PTR RunOptionsDialog(ZetExp& exporter) {
    return DialogBoxParamA(hInstance, MAKEINTRESOURCEA(IDD_EXPORT_OPTIONS), nullptr,
                           ExportOptionsDlgProc, reinterpret_cast<LPARAM>(&exporter));
}

// Clears what the stand-in remembers from earlier tests.
inline void ResetUser() {
    zetwin32::ScriptClear();
    zetwin32::ClearMessageBoxLog();
    zetwin32::ClearFileChooserLog();
}

// The progress bar's events in short: "start:<title>", the percentages, "end".
inline std::vector<std::string> ProgressSeen(const mem::Scene& scene) {
    std::vector<std::string> seen;
    for (const auto& e : scene.progress) {
        if (e.kind == mem::Scene::ProgressEvent::Start) seen.push_back("start:" + e.title);
        if (e.kind == mem::Scene::ProgressEvent::Update) seen.push_back(std::to_string(e.percent));
        if (e.kind == mem::Scene::ProgressEvent::End) seen.push_back("end");
    }
    return seen;
}

inline std::vector<std::string> FilesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

inline const std::vector<std::string> kTemplates = {"zetexp.evt", "zetexp.ia"};
inline const std::vector<std::string> kSettingsAndTemplates = {"zetExp.cfg", "zetexp.evt", "zetexp.ia"};

// A small complete track: the game's two templates and the three images in place, one square
// sector with its texture, and eight car positions for each direction.
class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseModuleResources();
        ResetUser();
        fs::create_directory(dir.file("cfg"));
        fs::create_directory(dir.file("cwd"));
        fs::create_directory(dir.file("images"));
        cfgDir = dir.file("cfg");
        cwd = dir.file("cwd");
        scene.pluginConfigDir = cfgDir;
        zetwin32::SetCurrentDirectoryOverride(cwd);
        exporter.paddingSeed = 1;

        WriteBytes(cfgDir + "/zetexp.evt", std::string(64, '\x11'));
        WriteBytes(cfgDir + "/zetexp.ia", std::string(144, '\x22'));
        background = dir.file("images/back.tga");
        sky = dir.file("images/sky.tga");
        flare = dir.file("images/flare.tga");
        const std::string texture = dir.file("images/road.tga");
        fixtures::WriteSquareTga(background, 256);
        fixtures::WriteSquareTga(sky, 128);
        fixtures::WriteSquareTga(flare, 128);
        fixtures::WriteSquareTga(texture, 256);

        mem::Node* sector = scene.AddMeshNode("sector");
        sector->material = scene.AddMultiMaterial("main", {texture});
        Mesh& m = sector->MakeMesh();
        m.verts = {Point3(0.0f, 0.0f, 0.0f), Point3(1.0f, 0.0f, 0.0f), Point3(1.0f, 1.0f, 0.0f),
                   Point3(0.0f, 1.0f, 0.0f)};
        m.tVerts = m.verts;
        m.faces = {geomtest::MakeFace(0, 1, 2), geomtest::MakeFace(2, 3, 0)};
        m.tvFace.resize(2);
        m.tvFace[0].setTVerts(0, 1, 2);
        m.tvFace[1].setTVerts(2, 3, 0);
        m.setWeights({10.0f, 20.0f, 30.0f, 40.0f});  // luminosity

        for (int i = 0; i < 16; ++i) {
            mem::Node* car =
                scene.AddMeshNode(CarName(i), i < 8 ? "NORMAL" : "REVERSE");
            Mesh& box = car->MakeMesh();
            for (int v = 0; v < 8; ++v)
                box.verts.push_back(Point3(float(v & 1), float((v >> 1) & 1), float(v >> 2)));
            box.faces = {geomtest::MakeFace(0, 1, 3)};
        }
    }
    void TearDown() override {
        zetwin32::SetCurrentDirectoryOverride("");
        ResetUser();
    }

    static std::string CarName(int i) { return "car" + std::to_string(10 + i); }

    // The user chooses the images, the sector and the 16 car positions, and presses OK.
    void PlayAccept() const {
        PlayChoose(IDC_BACKGROUND_OPEN, background);
        PlayChoose(IDC_SKY_OPEN, sky);
        PlayChoose(IDC_LENSFLARE_OPEN, flare);
        std::vector<std::string> cars;
        for (int i = 0; i < 16; ++i) cars.push_back(CarName(i));
        Play({SetCheck(IDC_QUADOPT_CHECK, true), Select(IDC_SECTORS_LIST, {"sector"}),
              Select(IDC_CARPOS_LIST, cars), Click(IDOK)});
    }

    // The settings file that PlayAccept leaves: the three images, no animated-textures file,
    // quadrilaterals on, checkpoints off.
    std::string AcceptedSettings() const {
        return "\x82" + background + sky + flare + "d" + "\x01" + std::string(1, '\0');
    }

    int Export(const std::string& path, BOOL suppressPrompts = FALSE) {
        return exporter.DoExport(path.c_str(), nullptr, &scene, suppressPrompts, 0);
    }
    std::string ErrorLine() const { return ReadBytes(cwd + "/zetExpError.txt"); }

    TempDir dir;
    std::string cfgDir, cwd, background, sky, flare;
    mem::Scene scene;
    ZetExp exporter;
};

}  // namespace fixtures
