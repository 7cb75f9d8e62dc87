// Windows, modal dialogs, message boxes and file choosers of the stand-in, driven by the
// scripted user. A window handle is the address of one of our Window objects; every call
// checks the handle against the windows that exist, so a stale or foreign handle fails the
// call as it would on Windows instead of touching freed memory.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <set>

#include "modules.h"

namespace zetwin32 {
namespace {

// One entry of a list box: the text it shows, the caller's value from LB_SETITEMDATA, and the
// selection flag used by the multiple-selection messages and by SelectItems.
struct ListItem {
    std::string text;
    LPARAM data = 0;
    bool selected = false;
};

// One dialog or one control. A dialog owns its controls through children and a control points back
// through parent. The modal loop in DialogBoxParamA reads ended and result after EndDialog has set
// them.
struct Window {
    bool isDialog = false;
    int id = 0;
    std::string className;  // "#32770" for a dialog, as on Windows
    std::string text;
    DWORD style = 0;
    DWORD exStyle = 0;
    // Button state as set by clicks, SetCheck or CheckDlgButton: BST_UNCHECKED, BST_CHECKED or,
    // for three-state boxes, the third value.
    UINT check = BST_UNCHECKED;
    std::vector<ListItem> items;  // list boxes
    LONG_PTR userData = 0;
    Window* parent = nullptr;  // a control's dialog
    HWND owner = nullptr;      // a dialog's owner
    RECT rect{};               // dialog: screen pixels; control: pixels in its dialog
    std::vector<std::unique_ptr<Window>> children;
    DLGPROC proc = nullptr;
    // The template id, used only to name the dialog in script errors.
    int resourceId = 0;
    bool ended = false;
    INT_PTR result = 0;
};

// State shared by every function here. live holds the address of each existing window and is what
// From checks. script is the queue of scripted actions that dialogs, file choosers and message
// boxes take from the front. The logs record each box and chooser shown, and lastDialogId records
// the id that DialogBoxParamA was last asked for.
struct UiState {
    std::set<const Window*> live;
    std::deque<Action> script;
    std::vector<MessageBoxRecord> boxes;
    std::vector<FileChooserRecord> choosers;
    int lastDialogId = 0;
};
UiState& State() {
    static UiState* state = new UiState;  // never freed: see ModuleState
    return *state;
}

// The cast alone proves nothing; only membership in live makes the pointer usable, so null, freed
// and foreign handles all come back as nullptr. Each public call below goes through this first.
Window* From(HWND handle) {
    Window* window = reinterpret_cast<Window*>(handle);
    return (handle != nullptr && State().live.count(window) != 0) ? window : nullptr;
}
HWND HandleOf(const Window* window) { return reinterpret_cast<HWND>(const_cast<Window*>(window)); }

// Exact, case-sensitive match with the class name taken from the template, so "button" is not a
// "Button".
bool IsClass(const Window& w, const char* name) { return w.className == name; }
bool IsEnabled(const Window& w) { return (w.style & WS_DISABLED) == 0; }
// Either multiple or extended selection makes a list box accept LB_SETSEL, LB_GETSELCOUNT,
// LB_GETSELITEMS and more than one scripted name.
bool IsMultiSelect(const Window& w) { return (w.style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
DWORD ButtonType(const Window& w) { return w.style & BS_TYPEMASK; }
// Every Button type except push, default push and group box counts, so manual check boxes and
// radio buttons qualify as well as the automatic ones.
bool IsCheckable(const Window& w) {
    const DWORD type = ButtonType(w);
    return IsClass(w, "Button") && type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON && type != BS_GROUPBOX;
}

// Dialog units to pixels with the base units of an 8-point "MS Sans Serif" at 96 dots per inch
// (6 pixels per 4 horizontal units, 13 per 8 vertical ones).
LONG UnitsToPixelsX(int units) { return static_cast<LONG>((units * 6 + 2) / 4); }
// Both conversions round to the nearest pixel, with halves rounded up. Example: 7 horizontal units
// give (42 + 2) / 4 = 11 pixels, and 10 vertical units give (130 + 4) / 8 = 16.
LONG UnitsToPixelsY(int units) { return static_cast<LONG>((units * 13 + 4) / 8); }

std::string DialogName(const Window& dialog) { return "dialog " + std::to_string(dialog.resourceId); }

// Only writes a line to stderr, prefixed with the dialog's name when there is one; the caller
// decides whether the action goes on.
void ScriptError(const Window* dialog, const std::string& what) {
    std::fprintf(stderr, "script: %s%s\n", dialog ? (DialogName(*dialog) + ": ").c_str() : "", what.c_str());
}

// ---- List boxes ---------------------------------------------------------------------------

// Order of a sorted list box. The system list box orders its items by its own case-insensitive
// comparison of their texts; the stand-in folds the ASCII letters to lower case and compares
// the bytes that result. The two agree on names of letters and digits; on other characters the
// system's order may differ.
int CompareItemTexts(const std::string& a, const std::string& b) {
    // Bytes are compared after folding. When one text is a prefix of the other, the shorter sorts
    // first, so "Ab" comes before "abc", while "ABC" and "abc" compare equal (0).
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// WPARAM is unsigned, so an index of -1 becomes a huge value and fails this test.
bool ValidIndex(const Window& list, WPARAM index) { return index < list.items.size(); }

LRESULT ListBoxMessage(Window& list, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        // Returns the index where the item landed. A list box without LBS_SORT appends, so the
        // index is the old count.
        case LB_ADDSTRING: {
            const char* text = reinterpret_cast<const char*>(lParam);
            if (text == nullptr) return LB_ERR;
            ListItem item;
            item.text = text;
            std::size_t at = list.items.size();
            if (list.style & LBS_SORT) {
                // After every item that sorts before it or equal to it: equal names stay
                // separate items, the newer one last.
                at = static_cast<std::size_t>(
                    std::upper_bound(list.items.begin(), list.items.end(), item,
                                     [](const ListItem& a, const ListItem& b) {
                                         // upper_bound with this ordering finds the first item
                                         // that sorts strictly after the new one. Example: items
                                         // "a", "B", "c" and a new "b" give index 2, after "B".
                                         return CompareItemTexts(a.text, b.text) < 0;
                                     }) -
                    list.items.begin());
            }
            list.items.insert(list.items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
            return static_cast<LRESULT>(at);
        }
        case LB_GETCOUNT:
            return static_cast<LRESULT>(list.items.size());
        case LB_GETTEXTLEN:
            return ValidIndex(list, wParam) ? static_cast<LRESULT>(list.items[wParam].text.size()) : LB_ERR;
        case LB_GETTEXT: {
            char* buffer = reinterpret_cast<char*>(lParam);
            if (!ValidIndex(list, wParam) || buffer == nullptr) return LB_ERR;
            const std::string& text = list.items[wParam].text;
            // Copies the whole text and its terminator with no length check, so the caller's
            // buffer must hold LB_GETTEXTLEN + 1 bytes.
            std::memcpy(buffer, text.c_str(), text.size() + 1);
            return static_cast<LRESULT>(text.size());
        }
        case LB_SETITEMDATA:
            if (!ValidIndex(list, wParam)) return LB_ERR;
            list.items[wParam].data = lParam;
            return TRUE;
        case LB_GETITEMDATA:
            return ValidIndex(list, wParam) ? list.items[wParam].data : LB_ERR;
        case LB_SETSEL: {
            // wParam: select or deselect; lParam: the item, or -1 for every item.
            if (!IsMultiSelect(list)) return LB_ERR;
            if (lParam == -1) {
                for (ListItem& item : list.items) item.selected = wParam != 0;
                return 0;
            }
            if (lParam < 0 || !ValidIndex(list, static_cast<WPARAM>(lParam))) return LB_ERR;
            list.items[static_cast<std::size_t>(lParam)].selected = wParam != 0;
            return 0;
        }
        case LB_GETSEL:
            // Unlike the other selection messages, this one answers for any list box, and a
            // single-selection one reports the item SelectItems chose.
            return ValidIndex(list, wParam) ? (list.items[wParam].selected ? 1 : 0) : LB_ERR;
        case LB_GETSELCOUNT: {
            if (!IsMultiSelect(list)) return LB_ERR;
            return static_cast<LRESULT>(std::count_if(list.items.begin(), list.items.end(),
                                                      [](const ListItem& item) { return item.selected; }));
        }
        case LB_GETSELITEMS: {
            // Fills at most wParam indices, ascending; returns how many it filled.
            int* out = reinterpret_cast<int*>(lParam);
            if (!IsMultiSelect(list) || out == nullptr) return LB_ERR;
            std::size_t filled = 0;
            // Stops after wParam indices. Example: with items 1, 3 and 4 selected and wParam 2,
            // out holds {1, 3} and 2 is returned.
            for (std::size_t i = 0; i < list.items.size() && filled < wParam; ++i) {
                if (list.items[i].selected) out[filled++] = static_cast<int>(i);
            }
            return static_cast<LRESULT>(filled);
        }
        case LB_FINDSTRINGEXACT: {
            // Case-insensitive whole-text search that starts after item wParam (-1: at the top)
            // and wraps around.
            const char* text = reinterpret_cast<const char*>(lParam);
            const std::size_t count = list.items.size();
            if (text == nullptr || count == 0) return LB_ERR;
            // A negative wParam (-1) or one past the end starts at item 0; otherwise the search
            // starts at the next item, wrapping around. Example: with 3 items and wParam 0, items
            // 1, 2 and 0 are checked in that order, so the starting item comes last.
            const std::size_t start =
                (static_cast<intptr_t>(wParam) < 0 || wParam >= count) ? 0 : (wParam + 1) % count;
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t i = (start + k) % count;
                // CompareItemTexts also compares lengths, so only a whole, case-insensitive match
                // counts, never a prefix.
                if (CompareItemTexts(list.items[i].text, text) == 0) return static_cast<LRESULT>(i);
            }
            return LB_ERR;
        }
        // Any other message has no effect and answers 0.
        default:
            return 0;
    }
}

// ---- Dialogs ------------------------------------------------------------------------------

Window* Control(Window& dialog, int id) {
    // Searches only this window's direct children. When two controls share an id, the first in
    // template order wins.
    for (const auto& child : dialog.children) {
        if (child->id == id) return child.get();
    }
    return nullptr;
}

// With no procedure, every message answers 0. A WM_CLOSE that the procedure leaves unhandled is
// followed by the default IDCANCEL click, but only while the dialog is still live, because the
// procedure may already have ended it.
INT_PTR DispatchToDialog(Window& dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (dialog.proc == nullptr) return 0;
    const INT_PTR handled = dialog.proc(HandleOf(&dialog), message, wParam, lParam);
    if (message == WM_CLOSE && !handled && From(HandleOf(&dialog))) {
        // The default dialog handling of the close box: the same command as Escape.
        Window* cancel = Control(dialog, IDCANCEL);
        // The cancel button's handle goes in lParam when the dialog has an IDCANCEL control and
        // null otherwise; the answer to that command becomes the answer to WM_CLOSE.
        return DispatchToDialog(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                                reinterpret_cast<LPARAM>(cancel ? HandleOf(cancel) : nullptr));
    }
    return handled;
}

// Packs the control id in the low word and the notification code in the high word. The procedure's
// answer is dropped.
void SendCommand(Window& dialog, int id, WORD code, Window* control) {
    DispatchToDialog(dialog, WM_COMMAND, MAKEWPARAM(id, code),
                     reinterpret_cast<LPARAM>(control ? HandleOf(control) : nullptr));
}

// The dialog and each control are entered in live before this returns, so their handles are valid
// by the time WM_INITDIALOG arrives. Controls keep template order, which decides both the first
// focus and which control Control finds.
std::unique_ptr<Window> BuildDialog(const DialogTemplate& t, HWND owner, DLGPROC proc) {
    auto dialog = std::make_unique<Window>();
    dialog->isDialog = true;
    dialog->className = "#32770";
    dialog->text = t.caption;
    dialog->style = t.style;
    dialog->exStyle = t.exStyle;
    dialog->owner = owner;
    dialog->proc = proc;
    dialog->resourceId = t.id;
    // Each edge is converted from its own position in units, not from a converted width. Example:
    // x 7 and cx 50 give left 11 and right (57 * 6 + 2) / 4 = 86.
    dialog->rect = {UnitsToPixelsX(t.x), UnitsToPixelsY(t.y), UnitsToPixelsX(t.x + t.cx),
                    UnitsToPixelsY(t.y + t.cy)};
    State().live.insert(dialog.get());
    for (const ControlTemplate& c : t.controls) {
        auto control = std::make_unique<Window>();
        control->id = c.id;
        control->className = c.className;
        control->text = c.text;
        control->style = c.style;
        control->exStyle = c.exStyle;
        control->parent = dialog.get();
        control->rect = {UnitsToPixelsX(c.x), UnitsToPixelsY(c.y), UnitsToPixelsX(c.x + c.cx),
                         UnitsToPixelsY(c.y + c.cy)};
        State().live.insert(control.get());
        dialog->children.push_back(std::move(control));
    }
    return dialog;
}

// Removes the window and, depth first, all its controls from live, so From rejects any of their
// handles from then on. The objects themselves are freed by their unique_ptr owner, not here.
void Forget(const Window& window) {
    for (const auto& child : window.children) Forget(*child);
    State().live.erase(&window);
}

// One action of the scripted user on an open dialog.
void Perform(Window& dialog, const Action& action) {
    // Looks up the control the action names and logs a script error when there is none.
    auto control = [&](const char* what) -> Window* {
        Window* c = Control(dialog, action.id);
        if (!c) ScriptError(&dialog, std::string(what) + ": no control " + std::to_string(action.id));
        return c;
    };
    switch (action.kind) {
        case Action::Click: {
            Window* c = control("Click");
            // A disabled control ignores the click without any error, and the action is still used
            // up.
            if (!c || !IsEnabled(*c)) return;  // a disabled control does not respond
            if (!IsClass(*c, "Button")) {
                ScriptError(&dialog, "Click: control " + std::to_string(action.id) + " is not a button");
                return;
            }
            const DWORD type = ButtonType(*c);
            if (type == BS_GROUPBOX) return;  // a frame, nothing to press
            // The automatic types change state before BN_CLICKED is sent, so a procedure that
            // calls IsDlgButtonChecked sees the new state. Three-state boxes cycle 0, 1, 2, 0.
            // Other button types keep their state for the procedure to set.
            if (type == BS_AUTOCHECKBOX) c->check = c->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
            if (type == BS_AUTO3STATE) c->check = (c->check + 1) % 3;
            if (type == BS_AUTORADIOBUTTON) c->check = BST_CHECKED;
            SendCommand(dialog, c->id, BN_CLICKED, c);
            return;
        }
        case Action::SetCheck: {
            Window* c = control("SetCheck");
            if (!c || !IsEnabled(*c)) return;
            if (!IsCheckable(*c)) {
                ScriptError(&dialog, "SetCheck: control " + std::to_string(action.id) + " is not a check box");
                return;
            }
            const UINT wanted = action.checked ? BST_CHECKED : BST_UNCHECKED;
            // When the box already has the wanted state, no click happens and the procedure hears
            // nothing.
            if (c->check == wanted) return;  // already as wanted: the user does not click
            const DWORD type = ButtonType(*c);
            // Automatic types jump straight to the wanted state, even from the third state. Manual
            // ones only receive BN_CLICKED and keep their state unless the procedure changes it.
            if (type == BS_AUTOCHECKBOX || type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON) c->check = wanted;
            SendCommand(dialog, c->id, BN_CLICKED, c);
            return;
        }
        case Action::SelectItems: {
            Window* c = control("SelectItems");
            if (!c || !IsEnabled(*c)) return;
            if (!IsClass(*c, "ListBox")) {
                ScriptError(&dialog, "SelectItems: control " + std::to_string(action.id) + " is not a list box");
                return;
            }
            if (!IsMultiSelect(*c) && action.items.size() > 1) {
                ScriptError(&dialog, "SelectItems: list box " + std::to_string(action.id) +
                                         " takes one selection; only the first name is selected");
            }
            // All selections are cleared first, so the action's names make up the whole new
            // selection.
            for (ListItem& item : c->items) item.selected = false;
            std::size_t taken = 0;
            for (const std::string& name : action.items) {
                if (!IsMultiSelect(*c) && taken == 1) break;
                // Already-selected items are skipped, so a name listed twice selects two items
                // with that text, in list order.
                auto it = std::find_if(c->items.begin(), c->items.end(), [&](const ListItem& item) {
                    return !item.selected && item.text == name;
                });
                if (it == c->items.end()) {
                    // "further" is added when the name exists but every item with it is already
                    // selected.
                    ScriptError(&dialog, "SelectItems: list box " + std::to_string(action.id) + " has no " +
                                             (std::any_of(c->items.begin(), c->items.end(),
                                                          [&](const ListItem& i) { return i.text == name; })
                                                  ? "further "
                                                  : "") +
                                             "item \"" + name + "\"");
                    continue;
                }
                it->selected = true;
                ++taken;
            }
            // LBN_SELCHANGE is sent even when no name matched and nothing ended up selected.
            SendCommand(dialog, c->id, LBN_SELCHANGE, c);
            return;
        }
        // These actions answer only a chooser or a box. Here the action has already left the
        // queue, so it is dropped after the error.
        case Action::ChooseFile:
        case Action::CancelFile:
            ScriptError(&dialog, "no file chooser is showing");
            return;
        case Action::AckMessage:
            ScriptError(&dialog, "no message box is showing");
            return;
        case Action::Escape:
            // Escape sends the IDCANCEL command even when the dialog has no such control, with a
            // null control handle.
            SendCommand(dialog, IDCANCEL, BN_CLICKED, Control(dialog, IDCANCEL));
            return;
        case Action::CloseBox:
            // Goes through DispatchToDialog, so an unhandled WM_CLOSE falls back to the IDCANCEL
            // click.
            DispatchToDialog(dialog, WM_CLOSE, 0, 0);
            return;
        case Action::Inspect:
            // Runs the script's callback with the open dialog's handle, so it can query controls
            // through the functions below.
            if (action.inspect) action.inspect(HandleOf(&dialog));
            return;
    }
}

// The file choosers: what the caller asked for is logged; the next action answers.
BOOL RunFileChooser(LPOPENFILENAMEA ofn) {
    // The request is logged before the script is checked, so the log holds an entry even when the
    // chooser ends up cancelled.
    if (ofn == nullptr) return FALSE;
    FileChooserRecord record;
    record.structSize = ofn->lStructSize;
    record.flags = ofn->Flags;
    record.bufferSize = ofn->nMaxFile;
    if (ofn->lpstrDefExt) record.defaultExtension = ofn->lpstrDefExt;
    if (const char* p = ofn->lpstrFilter) {
        // Pairs of zero-terminated strings closed by an empty one; bounded so that a filter
        // without its closing zero cannot run away.
        for (std::size_t guard = 0; guard < 64; ++guard) {
            const std::size_t length = std::strlen(p);
            // The filter keeps every terminator, the empty closing string included, so the record
            // holds the same byte layout the caller passed.
            record.filter.append(p, length + 1);
            if (length == 0) break;
            p += length + 1;
        }
    }
    State().choosers.push_back(record);

    std::deque<Action>& script = State().script;
    // A front action that does not answer the chooser stays in the queue for whatever comes next.
    if (script.empty() || (script.front().kind != Action::ChooseFile && script.front().kind != Action::CancelFile)) {
        ScriptError(nullptr, "a file chooser was shown but the next action does not answer it; it is cancelled");
        return FALSE;
    }
    const Action action = script.front();
    script.pop_front();
    if (action.kind == Action::CancelFile) return FALSE;
    // The path and its terminator must fit in nMaxFile. An oversized path still uses up the
    // action, and the chooser fails.
    if (ofn->lpstrFile == nullptr || action.path.size() + 1 > ofn->nMaxFile) {
        ScriptError(nullptr, "ChooseFile: \"" + action.path + "\" does not fit the chooser's buffer of " +
                                 std::to_string(ofn->nMaxFile) + " characters");
        return FALSE;
    }
    std::memcpy(ofn->lpstrFile, action.path.c_str(), action.path.size() + 1);
    // nFileOffset is the index after the last slash or backslash. nFileExtension is the index
    // after the last dot inside the file name, or the path length when the name has no dot.
    // Example: "dir/a.txt" gives 4 and 6; "dir.d/file" gives 6 and 10. Both are capped at 0xFFFF
    // to fit a WORD.
    const std::size_t slash = action.path.find_last_of("/\\");
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = action.path.find_last_of('.');
    ofn->nFileOffset = static_cast<WORD>(std::min<std::size_t>(nameStart, 0xFFFF));
    ofn->nFileExtension = static_cast<WORD>(std::min<std::size_t>(
        (dot == std::string::npos || dot < nameStart) ? action.path.size() : dot + 1, 0xFFFF));
    return TRUE;
}

}  // namespace

// Actions are appended, so they are performed in the order they were pushed.
void ScriptPush(const Action& action) { State().script.push_back(action); }
void ScriptClear() { State().script.clear(); }
std::size_t ScriptRemaining() { return State().script.size(); }
const std::vector<MessageBoxRecord>& MessageBoxLog() { return State().boxes; }
void ClearMessageBoxLog() { State().boxes.clear(); }
const std::vector<FileChooserRecord>& FileChooserLog() { return State().choosers; }
void ClearFileChooserLog() { State().choosers.clear(); }
int LastDialogResourceId() { return State().lastDialogId; }

}  // namespace zetwin32

using zetwin32::From;
using zetwin32::Window;

// An integer resource or a "#123" string gives the id; any other name leaves -1. lastDialogId is
// stored before any check, so even a failed call records what was asked for.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM initParam) {
    int id = -1;
    if (IS_INTRESOURCE(templateName)) {
        id = LOWORD(templateName);
    } else if (templateName[0] == '#') {
        id = std::atoi(templateName + 1);
    }
    zetwin32::State().lastDialogId = id;
    zetwin32::Module* module = zetwin32::FindModule(instance);
    if (!module) {
        std::fprintf(stderr, "DialogBoxParamA: dialog %d: unknown module handle\n", id);
        return -1;
    }
    const zetwin32::DialogTemplate* found = zetwin32::FindDialogTemplate(instance, id);
    // A missing template or a null procedure fails with -1 and a message, before any window
    // exists.
    if (!found || proc == nullptr) {
        if (!found) std::fprintf(stderr, "DialogBoxParamA: %s has no dialog template %d\n", module->name.c_str(), id);
        else std::fprintf(stderr, "DialogBoxParamA: dialog %d: no dialog procedure\n", id);
        return -1;
    }
    std::unique_ptr<Window> dialog = zetwin32::BuildDialog(*found, owner, proc);

    // The first control that takes the keyboard focus goes with the initialising message.
    Window* focus = nullptr;
    // The focus goes to the first control in template order that has WS_TABSTOP and is enabled, or
    // null when there is none.
    for (const auto& child : dialog->children) {
        if ((child->style & WS_TABSTOP) && zetwin32::IsEnabled(*child)) {
            focus = child.get();
            break;
        }
    }
    // WM_INITDIALOG's answer is ignored, and the focus is not tracked after this.
    zetwin32::DispatchToDialog(*dialog, WM_INITDIALOG,
                                reinterpret_cast<WPARAM>(focus ? zetwin32::HandleOf(focus) : nullptr), initParam);

    std::deque<zetwin32::Action>& script = zetwin32::State().script;
    bool cancelSent = false;
    // Each pass takes the front action and performs it. The loop ends only once EndDialog has
    // marked this dialog, and that is checked only between actions.
    while (!dialog->ended) {
        if (script.empty()) {
            // When the script runs dry, Escape is sent once. If the dialog is still open after
            // that, it is closed with IDCANCEL without asking the procedure.
            if (!cancelSent) {
                // The user walks away: Escape, once.
                cancelSent = true;
                zetwin32::SendCommand(*dialog, IDCANCEL, BN_CLICKED, zetwin32::Control(*dialog, IDCANCEL));
                continue;
            }
            std::fprintf(stderr,
                         "script: dialog %d was still open after the script ran out and Escape was pressed; "
                         "it is closed with IDCANCEL\n",
                         id);
            dialog->result = IDCANCEL;
            break;
        }
        const zetwin32::Action action = script.front();
        script.pop_front();
        zetwin32::Perform(*dialog, action);
    }
    // The result is read before Forget. The Window is freed when dialog goes out of scope on
    // return.
    const INT_PTR result = dialog->result;
    zetwin32::Forget(*dialog);
    return result;
}

// Only marks the dialog. The modal loop notices after the current action returns, so the procedure
// keeps running until then. A control's handle fails.
BOOL EndDialog(HWND handle, INT_PTR result) {
    Window* dialog = From(handle);
    if (!dialog || !dialog->isDialog) return FALSE;
    dialog->ended = true;
    dialog->result = result;
    return TRUE;
}

// Any live window is accepted. For a control, which has no children, the lookup finds nothing and
// null is returned.
HWND GetDlgItem(HWND handle, int id) {
    Window* dialog = From(handle);
    if (!dialog) return nullptr;
    Window* control = zetwin32::Control(*dialog, id);
    return control ? zetwin32::HandleOf(control) : nullptr;
}

BOOL CheckDlgButton(HWND handle, int id, UINT check) {
    // A null handle from GetDlgItem passes through From as null, so a missing control fails with
    // FALSE.
    Window* control = From(GetDlgItem(handle, id));
    if (!control || !zetwin32::IsClass(*control, "Button")) return FALSE;
    // The value is stored as given, with no check against the button type or the BST_ range.
    control->check = check;
    return TRUE;
}

UINT IsDlgButtonChecked(HWND handle, int id) {
    Window* control = From(GetDlgItem(handle, id));
    // A missing control or one that is not a button reports unchecked.
    return (control && zetwin32::IsClass(*control, "Button")) ? control->check : BST_UNCHECKED;
}

// Returns nonzero when the window was disabled before the call.
BOOL EnableWindow(HWND handle, BOOL enable) {
    Window* window = From(handle);
    if (!window) return FALSE;
    // Reported from the WS_DISABLED bit before the change, so enabling an enabled window returns
    // FALSE.
    const BOOL wasDisabled = zetwin32::IsEnabled(*window) ? FALSE : TRUE;
    if (enable) window->style &= ~static_cast<DWORD>(WS_DISABLED);
    else window->style |= WS_DISABLED;
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND handle) {
    Window* window = From(handle);
    return (window && zetwin32::IsEnabled(*window)) ? TRUE : FALSE;
}

// There is nothing to paint; this only reports whether the handle is live.
BOOL UpdateWindow(HWND handle) { return From(handle) ? TRUE : FALSE; }

// A control's parent is its dialog; a dialog's is its owner.
HWND GetParent(HWND handle) {
    Window* window = From(handle);
    if (!window) return nullptr;
    // A dialog's owner is returned as given to DialogBoxParamA, without checking it against live.
    return window->isDialog ? window->owner : zetwin32::HandleOf(window->parent);
}

// An unknown index changes nothing and returns 0. Changing GWL_ID changes which control Control
// and GetDlgItem find by that id.
LONG_PTR SetWindowLongPtrA(HWND handle, int index, LONG_PTR value) {
    Window* window = From(handle);
    if (!window) return 0;
    LONG_PTR previous = 0;
    switch (index) {
        case GWLP_USERDATA: previous = window->userData; window->userData = value; break;
        case GWL_STYLE: previous = window->style; window->style = static_cast<DWORD>(value); break;
        case GWL_EXSTYLE: previous = window->exStyle; window->exStyle = static_cast<DWORD>(value); break;
        case GWL_ID: previous = window->id; window->id = static_cast<int>(value); break;
        default: break;
    }
    return previous;
}

LONG_PTR GetWindowLongPtrA(HWND handle, int index) {
    Window* window = From(handle);
    if (!window) return 0;
    switch (index) {
        case GWLP_USERDATA: return window->userData;
        case GWL_STYLE: return static_cast<LONG_PTR>(window->style);
        case GWL_EXSTYLE: return static_cast<LONG_PTR>(window->exStyle);
        case GWL_ID: return window->id;
        default: return 0;
    }
}

BOOL SetWindowTextA(HWND handle, LPCSTR text) {
    Window* window = From(handle);
    if (!window) return FALSE;
    // A null text clears the window's text.
    window->text = text ? text : "";
    return TRUE;
}

// Copies at most bufferMax - 1 characters and a terminator; returns the number copied.
int GetWindowTextA(HWND handle, LPSTR buffer, int bufferMax) {
    // An invalid buffer is left untouched. For a valid one the terminator is written first, so a
    // stale handle yields an empty string. Example: text "Hello" with bufferMax 4 copies "Hel" and
    // returns 3.
    if (buffer == nullptr || bufferMax <= 0) return 0;
    buffer[0] = '\0';
    Window* window = From(handle);
    if (!window) return 0;
    const std::size_t length = std::min(window->text.size(), static_cast<std::size_t>(bufferMax - 1));
    std::memcpy(buffer, window->text.data(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

// Dialogs pass the message to their procedure and list boxes to ListBoxMessage. Controls of other
// classes, and invalid handles, answer 0.
LRESULT SendMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = From(handle);
    if (!window) return 0;
    if (window->isDialog) return zetwin32::DispatchToDialog(*window, message, wParam, lParam);
    if (zetwin32::IsClass(*window, "ListBox")) return zetwin32::ListBoxMessage(*window, message, wParam, lParam);
    return 0;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageA(GetDlgItem(dialog, id), message, wParam, lParam);
}

// Logs the box; the scripted user's AckMessage, when it is the next action, is the press on
// OK. The plug-in shows only boxes with an OK button, so the answer is always IDOK.
int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    zetwin32::MessageBoxRecord record;
    record.text = text ? text : "";
    record.caption = caption ? caption : "Error";  // Windows' title for a box without one
    record.type = type;
    zetwin32::State().boxes.push_back(record);
    std::deque<zetwin32::Action>& script = zetwin32::State().script;
    // Only an AckMessage at the front of the queue is used up. Otherwise the queue is left alone
    // and the box still answers IDOK.
    if (!script.empty() && script.front().kind == zetwin32::Action::AckMessage) script.pop_front();
    return IDOK;
}

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) { return zetwin32::RunFileChooser(ofn); }

// Rectangles in screen pixels; a control's follows its dialog.
BOOL GetWindowRect(HWND handle, RECT* rect) {
    Window* window = From(handle);
    if (!window || rect == nullptr) return FALSE;
    *rect = window->rect;
    // A control's rectangle is kept relative to its dialog, so the dialog's left and top are
    // added. Example: dialog left 100 and top 50 with a control left 11 and top 16 give 111 and
    // 66.
    if (window->parent) {
        rect->left += window->parent->rect.left;
        rect->right += window->parent->rect.left;
        rect->top += window->parent->rect.top;
        rect->bottom += window->parent->rect.top;
    }
    return TRUE;
}

// x and y: screen pixels for a dialog, pixels in the dialog for a control.
BOOL SetWindowPos(HWND handle, HWND, int x, int y, int cx, int cy, UINT flags) {
    Window* window = From(handle);
    if (!window) return FALSE;
    RECT& r = window->rect;
    // SWP_NOSIZE keeps the current width and height, and SWP_NOMOVE keeps left and top; right and
    // bottom are always rebuilt from them. Example: {10, 10, 60, 40} with SWP_NOMOVE, cx 100 and
    // cy 20 becomes {10, 10, 110, 30}. The insert-after handle and any other flags are ignored.
    const LONG width = (flags & SWP_NOSIZE) ? r.right - r.left : cx;
    const LONG height = (flags & SWP_NOSIZE) ? r.bottom - r.top : cy;
    if (!(flags & SWP_NOMOVE)) {
        r.left = x;
        r.top = y;
    }
    r.right = r.left + width;
    r.bottom = r.top + height;
    return TRUE;
}
