// Shows the exporter's dialogs, from the real zetexp.dle next to this program, in the states
// that the README's pictures show, and holds each until scripts/screenshots.sh has taken its
// picture: the about box; the options dialog with the example scene's choices; the same dialog
// refusing OK with 15 car positions in a box "Unable to export".
//
//   dialog_pictures SCENE.json PLUGCFG HANDSHAKE_DIR
//
// The options dialog opens with the paths and switches of PLUGCFG\zetExp.cfg. For each state
// the program writes HANDSHAKE_DIR\<state>.ready holding "x y width height", the screen area to
// take, and waits for HANDSHAKE_DIR\<state>.taken. States: about, options, refusal.
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hostsdk.h"
#include "memscene.h"
#include "resources/resource.h"
#include "scenefile.h"
#include "zetwin32.h"

namespace {

const char kAboutCaption[] = "A Propos de Zet Export";
const char kOptionsCaption[] = "Vek track exporter  v1.3";
const char kRefusalCaption[] = "Unable to export";
const int kWaitSteps = 3000;  // 10-ms steps: 30 s for a window or a picture

std::string handshake;
bool failed = false;

void Fail(const std::string& what) {
    std::fprintf(stderr, "dialog_pictures: %s\n", what.c_str());
    failed = true;
}

HWND WaitForDialog(const char* caption) {
    for (int i = 0; i < kWaitSteps; ++i) {
        HWND w = FindWindowA("#32770", caption);
        if (w && IsWindowVisible(w)) return w;
        Sleep(10);
    }
    Fail(std::string("no dialog \"") + caption + "\" showed");
    return nullptr;
}

// Paints the window now, then tells the script where to look and waits for its picture.
void Hold(const char* state, HWND window, HWND over = nullptr) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT area;
    GetWindowRect(window, &area);
    if (over) {
        RedrawWindow(over, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        RECT r;
        GetWindowRect(over, &r);
        UnionRect(&area, &area, &r);
    }
    Sleep(300);  // let the X server take the last drawing
    const std::string ready = handshake + state + ".ready";
    if (FILE* f = std::fopen(ready.c_str(), "w")) {
        std::fprintf(f, "%ld %ld %ld %ld\n", area.left, area.top, area.right - area.left, area.bottom - area.top);
        std::fclose(f);
    }
    const std::string taken = handshake + state + ".taken";
    for (int i = 0; i < kWaitSteps; ++i) {
        if (GetFileAttributesA(taken.c_str()) != INVALID_FILE_ATTRIBUTES) return;
        Sleep(10);
    }
    Fail(std::string("no picture taken of ") + state);
}

void Select(HWND dialog, int list, const std::vector<std::string>& names) {
    HWND box = GetDlgItem(dialog, list);
    SendMessageA(box, LB_SETSEL, FALSE, -1);
    for (const std::string& name : names) {
        const LRESULT i = SendMessageA(box, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(name.c_str()));
        if (i == LB_ERR) Fail("no item " + name);
        else SendMessageA(box, LB_SETSEL, TRUE, i);
    }
}

void Command(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void Drive(const scenefile::Choices& choices) {
    // The pointer out of the pictures.
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
    if (HWND about = WaitForDialog(kAboutCaption)) {
        Hold("about", about);
        Command(about, IDOK);
    }
    HWND options = WaitForDialog(kOptionsCaption);
    if (!options) return;
    Select(options, IDC_SECTORS_LIST, choices.sectors.value_or(std::vector<std::string>{}));
    std::vector<std::string> cars = choices.carPositions.value_or(std::vector<std::string>{});
    Select(options, IDC_CARPOS_LIST, cars);
    Select(options, IDC_CP_LIST, choices.checkpoints.value_or(std::vector<std::string>{}));
    Hold("options", options);
    // One car position short: OK names it.
    if (!cars.empty()) cars.pop_back();
    Select(options, IDC_CARPOS_LIST, cars);
    Command(options, IDOK);
    if (HWND box = WaitForDialog(kRefusalCaption)) {
        // Without a window manager the box shows in the middle of the screen: the picture
        // shows it over the middle of its dialog, as a desktop does.
        RECT dialogArea, boxArea;
        GetWindowRect(options, &dialogArea);
        GetWindowRect(box, &boxArea);
        const LONG width = boxArea.right - boxArea.left, height = boxArea.bottom - boxArea.top;
        SetWindowPos(box, HWND_TOP, (dialogArea.left + dialogArea.right - width) / 2,
                     (dialogArea.top + dialogArea.bottom - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
        Hold("refusal", options, box);
        Command(box, IDOK);
        for (int i = 0; i < kWaitSteps && IsWindow(box); ++i) Sleep(10);
    }
    Command(options, IDCANCEL);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: dialog_pictures SCENE.json PLUGCFG HANDSHAKE_DIR\n");
        return 2;
    }
    handshake = argv[3];
    if (!handshake.empty() && handshake.back() != '\\') handshake += '\\';

    mem::Scene scene;
    scenefile::Choices choices;
    const std::string error = scenefile::Load(argv[1], scene, choices);
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    scene.pluginConfigDir = argv[2];

    char self[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string folder(self, n < MAX_PATH ? n : 0);
    folder = folder.substr(0, folder.find_last_of('\\') + 1);
    HMODULE module = LoadLibraryA((folder + "zetexp.dle").c_str());
    typedef ClassDesc* (*LibClassDescFn)(int);
    FARPROC proc = module ? GetProcAddress(module, "LibClassDesc") : nullptr;
    ClassDesc* desc = proc ? reinterpret_cast<LibClassDescFn>(reinterpret_cast<void (*)()>(proc))(0) : nullptr;
    if (!desc) {
        std::fprintf(stderr, "dialog_pictures: cannot load zetexp.dle next to the program\n");
        return 2;
    }
    std::unique_ptr<SceneExport> exporter(static_cast<SceneExport*>(desc->Create(FALSE)));

    std::thread user(Drive, choices);
    exporter->ShowAbout(nullptr);
    // The dialog ends with Cancel: nothing is written under this name.
    const std::string track = handshake + "pictures.zet";
    exporter->DoExport(track.c_str(), nullptr, &scene, FALSE, 0);
    user.join();
    exporter.reset();
    FreeLibrary(module);
    return failed ? 1 : 0;
}
