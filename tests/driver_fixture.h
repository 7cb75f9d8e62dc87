// Helpers of the driver, options-dialog and settings tests: a scratch folder, file reads, the
// plug-in's resources for the Win32 stand-in, and the scripted user's actions by name.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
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

}  // namespace fixtures
