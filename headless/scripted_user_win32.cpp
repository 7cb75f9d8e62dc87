// The scripted user on Windows: a helper thread performs the actions on the real dialogs as a
// person's input would arrive, as window messages to the dialog that the export thread runs
// modally. It waits for the dialog to show, clicks buttons, ticks check boxes, selects list
// items, types a path into the real file chooser and confirms it (or cancels it), reads and
// acknowledges message boxes, presses Escape and the close box. A script that runs out while
// the dialog is still open presses Escape; a dialog that stays open after that is ended.
#ifdef _WIN32

#include "scripted_user.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zetwin32.h"

namespace {

const char kDialogClass[] = "#32770";
// The file name field of the system file chooser: a combo box (explorer style) or an edit.
const int kChooserNameCombo = 0x47C;
const int kChooserNameEdit = 0x480;
// The text of a message box.
const int kMessageBoxText = 0xFFFF;

// How long the user waits for a window to show or to go, in milliseconds.
const double kShowTimeout = 30000;
const double kGoneTimeout = 15000;
const double kPoll = 10;

double NowMs() {
    // Under Wine the tick counter is coarse; the performance counter is not.
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

std::string ClassOf(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string TextOf(HWND window) {
    char text[1024] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

bool IsShowing(HWND window) { return window && IsWindow(window) && IsWindowVisible(window); }

// The visible dialogs of the thread that runs the modal loops, in the system's order.
struct ThreadDialogs {
    std::vector<HWND> found;
};

BOOL CALLBACK CollectDialog(HWND window, LPARAM context) {
    if (IsWindowVisible(window) && ClassOf(window) == kDialogClass) {
        reinterpret_cast<ThreadDialogs*>(context)->found.push_back(window);
    }
    return TRUE;
}

std::vector<HWND> VisibleDialogs(DWORD thread) {
    ThreadDialogs dialogs;
    EnumThreadWindows(thread, CollectDialog, reinterpret_cast<LPARAM>(&dialogs));
    return dialogs.found;
}

bool IsMessageBox(HWND window) { return GetDlgItem(window, kMessageBoxText) != nullptr; }

HWND ChooserNameField(HWND chooser) {
    if (HWND combo = GetDlgItem(chooser, kChooserNameCombo)) return combo;
    return GetDlgItem(chooser, kChooserNameEdit);
}

bool IsFileChooser(HWND window) { return ChooserNameField(window) != nullptr; }

const char* KindName(UserAction::Kind kind) {
    switch (kind) {
        case UserAction::Click: return "Click";
        case UserAction::SetCheck: return "SetCheck";
        case UserAction::SelectItems: return "SelectItems";
        case UserAction::ChooseFile: return "ChooseFile";
        case UserAction::CancelFile: return "CancelFile";
        case UserAction::AckMessage: return "AckMessage";
        case UserAction::Escape: return "Escape";
        case UserAction::CloseBox: return "CloseBox";
        case UserAction::Inspect: return "Inspect";
    }
    return "?";
}

// Marks the point in the export thread's message queue up to which an action's messages have
// been taken: a hook on that thread sees the marker when a message loop (the dialog's own, or
// that of a chooser or box it opened) takes it, after every message posted before it.
UINT g_syncMessage = 0;
volatile LONG g_syncSeen = 0;

LRESULT CALLBACK SeeSyncMarker(int code, WPARAM removal, LPARAM message) {
    const MSG* msg = reinterpret_cast<const MSG*>(message);
    if (code >= 0 && msg && msg->message == g_syncMessage && removal == PM_REMOVE) {
        InterlockedExchange(&g_syncSeen, static_cast<LONG>(msg->wParam));
    }
    return CallNextHookEx(nullptr, code, removal, message);
}

class Win32User : public ScriptedUser {
public:
    Win32User() {
        InitializeCriticalSection(&lock);
        if (!g_syncMessage) g_syncMessage = RegisterWindowMessageA("zetexp scripted user: actions taken");
    }
    ~Win32User() override {
        Finish();
        DeleteCriticalSection(&lock);
    }

    void Play(const std::vector<UserAction>& played) override {
        Finish();
        actions = played;
        {
            Locked l(lock);
            boxes.clear();
            taken = 0;
        }
        stop = 0;
        // The dialog will run on the thread that plays the script.
        uiThread = GetCurrentThreadId();
        hook = SetWindowsHookExA(WH_GETMESSAGE, SeeSyncMarker, nullptr, uiThread);
        if (!hook) std::fprintf(stderr, "script: cannot watch the dialog's message queue\n");
        thread = CreateThread(nullptr, 0, &Win32User::Run, this, 0, nullptr);
        if (!thread) std::fprintf(stderr, "script: cannot start the scripted user\n");
    }

    std::vector<std::string> MessagesShown() override {
        Locked l(lock);
        std::vector<std::string> texts;
        for (const Box& b : boxes) texts.push_back(b.text);
        return texts;
    }

    std::vector<std::string> MessageCaptions() override {
        Locked l(lock);
        std::vector<std::string> captions;
        for (const Box& b : boxes) captions.push_back(b.caption);
        return captions;
    }

    int ActionsTaken() override {
        Locked l(lock);
        return taken;
    }

    void Finish() override {
        if (thread) {
            InterlockedExchange(&stop, 1);
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
            thread = nullptr;
        }
        if (hook) {
            UnhookWindowsHookEx(hook);
            hook = nullptr;
        }
    }

private:
    struct Box {
        std::string caption, text;
    };
    struct Locked {
        explicit Locked(CRITICAL_SECTION& c) : section(c) { EnterCriticalSection(&section); }
        ~Locked() { LeaveCriticalSection(&section); }
        CRITICAL_SECTION& section;
    };

    static DWORD WINAPI Run(LPVOID self) {
        static_cast<Win32User*>(self)->Drive();
        return 0;
    }

    bool Stopped() const { return stop != 0; }
    bool Ended() const { return !IsShowing(dialog); }

    void Problem(const std::string& what) const {
        std::fprintf(stderr, "script: %s\n", what.c_str());
        std::fflush(stderr);
    }

    // Waits until `done` holds, the driver is stopped or the time runs out.
    template <typename Done>
    bool WaitFor(Done done, double timeoutMs) const {
        const double end = NowMs() + timeoutMs;
        while (!done()) {
            if (Stopped() || NowMs() > end) return done();
            Sleep(static_cast<DWORD>(kPoll));
        }
        return true;
    }

    // The chooser or box the dialog has opened, when one shows.
    HWND ShowingOver(bool (*kind)(HWND)) const {
        for (HWND w : VisibleDialogs(uiThread)) {
            if (w != dialog && kind(w)) return w;
        }
        return nullptr;
    }

    // Waits until the export thread has taken every message posted so far, or has opened a
    // chooser or box (whose loop takes them), or the dialog has ended.
    void Settle() {
        const LONG mark = ++syncCount;
        if (!hook || !PostMessageA(dialog, g_syncMessage, static_cast<WPARAM>(mark), 0)) {
            WaitFor([&] { return Ended(); }, 200);
            return;
        }
        WaitFor([&] { return g_syncSeen == mark || Ended(); }, kGoneTimeout);
    }

    void PostCommand(int id, WORD code, HWND control) {
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
    }

    HWND Control(const UserAction& a) const {
        HWND c = GetDlgItem(dialog, a.id);
        if (!c) Problem(std::string(KindName(a.kind)) + ": no control " + std::to_string(a.id));
        return c;
    }

    void Drive() {
        dialog = nullptr;
        // Driving the dialog before it shows would race with its initialisation.
        WaitFor([&] {
            const std::vector<HWND> shown = VisibleDialogs(uiThread);
            if (!shown.empty()) dialog = shown.front();
            return dialog != nullptr;
        }, kShowTimeout);
        if (!dialog) {
            if (!Stopped()) Problem("no dialog showed");
            return;
        }
        dialogName = "dialog \"" + TextOf(dialog) + "\": ";
        for (const UserAction& a : actions) {
            if (Stopped() || Ended()) return;
            Perform(a);
            Locked l(lock);
            ++taken;
        }
        if (Stopped() || Ended()) return;
        // The user walks away: whatever shows over the dialog is answered, then Escape, once.
        if (HWND box = ShowingOver(IsMessageBox)) Acknowledge(box);
        if (HWND chooser = ShowingOver(IsFileChooser)) CancelChooser(chooser);
        PressEscape();
        if (!Ended()) WaitFor([&] { return Ended(); }, 500);
        if (!Ended() && !Stopped()) {
            Problem(dialogName + "still open after the script ran out and Escape was pressed; it is ended with IDCANCEL");
            EndDialog(dialog, IDCANCEL);
        }
    }

    void Perform(const UserAction& a) {
        // What shows over the dialog is dealt with first, as the stand-in does: a box is read
        // and acknowledged, a chooser the script does not answer is cancelled.
        if (a.kind != UserAction::AckMessage) {
            if (HWND box = ShowingOver(IsMessageBox)) Acknowledge(box);
        }
        if (a.kind != UserAction::ChooseFile && a.kind != UserAction::CancelFile) {
            if (HWND chooser = ShowingOver(IsFileChooser)) {
                Problem("a file chooser was shown but the next action does not answer it; it is cancelled");
                CancelChooser(chooser);
            }
        }
        switch (a.kind) {
            case UserAction::Click: {
                HWND c = Control(a);
                if (!c || !IsWindowEnabled(c)) return;  // a disabled control does not respond
                const LONG type = GetWindowLongA(c, GWL_STYLE) & BS_TYPEMASK;
                if (type == BS_AUTOCHECKBOX) {
                    const LRESULT state = SendMessageA(c, BM_GETCHECK, 0, 0);
                    SendMessageA(c, BM_SETCHECK, state == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
                }
                PostCommand(a.id, BN_CLICKED, c);
                Settle();
                return;
            }
            case UserAction::SetCheck: {
                HWND c = Control(a);
                if (!c || !IsWindowEnabled(c)) return;
                const WPARAM wanted = a.checked ? BST_CHECKED : BST_UNCHECKED;
                if (static_cast<WPARAM>(SendMessageA(c, BM_GETCHECK, 0, 0)) == wanted) return;
                SendMessageA(c, BM_SETCHECK, wanted, 0);
                PostCommand(a.id, BN_CLICKED, c);
                Settle();
                return;
            }
            case UserAction::SelectItems: {
                HWND c = Control(a);
                if (!c || !IsWindowEnabled(c)) return;
                SelectItems(c, a);
                PostCommand(a.id, LBN_SELCHANGE, c);
                Settle();
                return;
            }
            case UserAction::ChooseFile:
            case UserAction::CancelFile: {
                HWND chooser = nullptr;
                WaitFor([&] { return Ended() || (chooser = ShowingOver(IsFileChooser)) != nullptr; }, kShowTimeout);
                if (!chooser) {
                    Problem(dialogName + std::string(KindName(a.kind)) + ": no file chooser is showing");
                    return;
                }
                if (a.kind == UserAction::CancelFile) CancelChooser(chooser);
                else Choose(chooser, a.path);
                Settle();
                return;
            }
            case UserAction::AckMessage: {
                HWND box = nullptr;
                WaitFor([&] { return Ended() || (box = ShowingOver(IsMessageBox)) != nullptr; }, kShowTimeout);
                if (!box) {
                    if (!Ended()) Problem(dialogName + "AckMessage: no message box is showing");
                    return;
                }
                Acknowledge(box);
                Settle();
                return;
            }
            case UserAction::Escape:
                PressEscape();
                return;
            case UserAction::CloseBox:
                // The caption's close box is the system command "close".
                PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
                Settle();
                // The default handling turns it into a posted command: let that be taken too.
                Settle();
                return;
            case UserAction::Inspect:
                // The tests' look at the stand-in's dialogs; the real ones are read otherwise.
                Problem(dialogName + "Inspect: only the Win32 stand-in's scripted user inspects");
                return;
        }
    }

    // The Escape key, pressed while the focus is in the dialog: the dialog's message loop
    // turns it into the Cancel command.
    void PressEscape() {
        GUITHREADINFO info;
        std::memset(&info, 0, sizeof info);
        info.cbSize = sizeof info;
        HWND target = dialog;
        if (GetGUIThreadInfo(uiThread, &info) && info.hwndFocus &&
            (info.hwndFocus == dialog || IsChild(dialog, info.hwndFocus))) {
            target = info.hwndFocus;
        }
        PostMessageA(target, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
        PostMessageA(target, WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0010001u));
        Settle();
    }

    // Selects exactly the named items (an item of a name that stands twice is taken once per
    // mention), as a user picking them with the control key.
    void SelectItems(HWND list, const UserAction& a) {
        SendMessageA(list, LB_SETSEL, FALSE, -1);
        // The items' texts, read once: each message to the list is a round trip to its thread.
        const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
        std::vector<std::string> texts;
        for (LRESULT i = 0; i < count; ++i) {
            const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
            std::vector<char> text(static_cast<std::size_t>(length > 0 ? length : 0) + 1);
            SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
            texts.push_back(text.data());
        }
        std::vector<bool> selected(texts.size(), false);
        for (const std::string& name : a.items) {
            std::size_t i = 0;
            while (i < texts.size() && (selected[i] || texts[i] != name)) ++i;
            if (i == texts.size()) {
                Problem(dialogName + "SelectItems: list box " + std::to_string(a.id) + " has no further item \"" +
                        name + "\"");
                continue;
            }
            selected[i] = true;
            SendMessageA(list, LB_SETSEL, TRUE, static_cast<LPARAM>(i));
        }
    }

    // Types the path into the chooser's file name field and confirms. A path the chooser
    // refuses (it says why in a box of its own) is reported and the chooser cancelled.
    void Choose(HWND chooser, const std::string& path) {
        SetWindowTextA(ChooserNameField(chooser), path.c_str());
        PostMessageA(chooser, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(chooser, IDOK)));
        HWND refusal = nullptr;
        WaitFor([&] {
            if (!IsWindow(chooser)) return true;
            for (HWND w : VisibleDialogs(uiThread)) {
                if (w != chooser && w != dialog && GetWindow(w, GW_OWNER) == chooser) refusal = w;
            }
            return refusal != nullptr;
        }, kGoneTimeout);
        if (refusal) {
            Problem(dialogName + "ChooseFile: the file chooser refused \"" + path + "\": " +
                    FirstLine(BoxText(refusal)) + "; it is cancelled");
            PostMessageA(refusal, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            WaitFor([&] { return !IsWindow(refusal); }, kGoneTimeout);
            CancelChooser(chooser);
        } else if (IsWindow(chooser)) {
            Problem(dialogName + "ChooseFile: the file chooser did not close");
        }
    }

    void CancelChooser(HWND chooser) {
        PostMessageA(chooser, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(chooser, IDCANCEL)));
        if (!WaitFor([&] { return !IsWindow(chooser); }, kGoneTimeout)) Problem("the file chooser did not close");
    }

    static std::string BoxText(HWND box) {
        char text[1024] = {};
        GetDlgItemTextA(box, kMessageBoxText, text, sizeof text);
        return text;
    }

    static std::string FirstLine(const std::string& text) {
        const std::size_t end = text.find_first_of("\r\n");
        return end == std::string::npos ? text : text.substr(0, end);
    }

    // Reads the box, then presses its OK and waits for it to go before the next action.
    void Acknowledge(HWND box) {
        {
            Locked l(lock);
            boxes.push_back(Box{TextOf(box), BoxText(box)});
        }
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
        if (!WaitFor([&] { return !IsWindow(box); }, kGoneTimeout)) Problem("the message box did not close");
    }

    std::vector<UserAction> actions;
    CRITICAL_SECTION lock;
    std::vector<Box> boxes;  // guarded by lock
    int taken = 0;           // guarded by lock: actions performed while the dialog was open
    volatile LONG stop = 0;
    DWORD uiThread = 0;
    HANDLE thread = nullptr;
    HHOOK hook = nullptr;
    HWND dialog = nullptr;
    std::string dialogName;
    LONG syncCount = 0;
};

}  // namespace

std::unique_ptr<ScriptedUser> MakeScriptedUser() { return std::make_unique<Win32User>(); }

#endif  // _WIN32
