// One action of a person in a dialog, as a scripted user plays it: off Windows the Win32
// stand-in's scripted user takes it (zetwin32_standin.h), on Windows the headless host's helper
// thread performs it on the real dialog as window messages (headless/scripted_user_win32.cpp).
// Actions are taken in order, one per turn of a modal dialog's loop, and by the file chooser
// and message boxes when they are shown.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct UserAction {
    enum Kind {
        Click,        // press button `id` (WM_COMMAND with BN_CLICKED); check boxes toggle first;
                      // a disabled control or a group box ignores it
        SetCheck,     // check box `id` not yet `checked`: click it; already so: nothing
        SelectItems,  // in list box `id`, clear the selection, then select for each name of
                      // `items` the first not-yet-selected item of that text (a name given
                      // twice selects two items), then notify (LBN_SELCHANGE); a disabled list
                      // box ignores it
        ChooseFile,   // the file chooser that is showing returns `path`
        CancelFile,   // the file chooser that is showing is cancelled
        AckMessage,   // the message box that is showing is acknowledged with OK
        Escape,       // the Escape key: WM_COMMAND IDCANCEL
        CloseBox,     // the caption's close box: WM_CLOSE (DefDlgProc turns it into IDCANCEL)
        Inspect       // off Windows only: the stand-in calls the action's `inspect` with the
                      // dialog's window (tests read the controls)
    };
    Kind kind = Click;
    int id = 0;
    bool checked = false;
    std::vector<std::string> items;
    std::string path;
};

// The actions as a script states them.
namespace act {
inline UserAction Do(UserAction::Kind kind, int id = 0) {
    UserAction a;
    a.kind = kind;
    a.id = id;
    return a;
}
inline UserAction Click(int id) { return Do(UserAction::Click, id); }
inline UserAction SetCheck(int id, bool checked) {
    UserAction a = Do(UserAction::SetCheck, id);
    a.checked = checked;
    return a;
}
inline UserAction Select(int id, std::vector<std::string> items) {
    UserAction a = Do(UserAction::SelectItems, id);
    a.items = std::move(items);
    return a;
}
inline UserAction ChooseFile(std::string path) {
    UserAction a = Do(UserAction::ChooseFile);
    a.path = std::move(path);
    return a;
}
inline UserAction CancelFile() { return Do(UserAction::CancelFile); }
inline UserAction Ack() { return Do(UserAction::AckMessage); }
inline UserAction Escape() { return Do(UserAction::Escape); }
inline UserAction CloseBox() { return Do(UserAction::CloseBox); }
}  // namespace act
