// The headless Win32 stand-in: resources read from the plug-in's own zetexp.rc, dialogs built
// from them and driven by the scripted user, list boxes, message boxes, file choosers, and the
// kernel calls the plug-in makes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "resources/resource.h"
#include "zetwin32.h"

// The plug-in's resource script as one string, and the files it includes. ZetexpResources hands
// both to RegisterModule, so every dialog and string these tests read comes from the same text the
// module carries.
extern "C" const char zetexp_rc_text[];
extern "C" const char* const zetexp_rc_includes[];

namespace {

using zetwin32::Action;

// Registers the resource script on the first call only; the static local gives every later call,
// in every test, the same handle instead of parsing the script again.
HINSTANCE ZetexpResources() {
    static HINSTANCE module = zetwin32::RegisterModule(zetexp_rc_text, "zetexp.rc", zetexp_rc_includes);
    return module;
}

// Builds a script step that, when the dialog loop reaches it, calls `f` with the open dialog's
// handle, so a test can check the live dialog between scripted clicks.
Action Inspect(std::function<void(HWND)> f) {
    Action a = act::Do(Action::Inspect);
    a.inspect = std::move(f);
    return a;
}

// Reads through a fixed 512-byte buffer, so a text longer than 511 characters comes back cut.
std::string Text(HWND window) {
    char buffer[512];
    GetWindowTextA(window, buffer, sizeof buffer);
    return buffer;
}

// A dialog procedure for the tests: logs every command, ends with 1 on OK, and with 0 on
// Cancel unless `cancelEnds` is off (then it behaves as the about box: only OK closes it).
struct TestDialog {
    // Every WM_COMMAND the procedure sees, in order, as (control id, notification code). It is
    // static so it outlives each dialog, and tests compare it with the clicks that should have
    // reached the dialog; SetUp empties it.
    static inline std::vector<std::pair<int, int>> commands;  // (control id, notification)
    // When false, Cancel, Escape and the close box only log IDCANCEL and leave the dialog open,
    // which lets EscapeCloseBoxAndAnEndingScript drive a dialog that only OK ends.
    static inline bool cancelEnds = true;
    // Each name gets item data 100 plus its index in this vector, so after the list sorts them the
    // data tells which added item sits at each place.
    static inline std::vector<std::string> initItems;  // added to list 1022 at initialisation

    // Stores the init parameter in GWLP_USERDATA so a test can check that DialogBoxParamA passed
    // it through. It returns TRUE for every command, so the dialog treats each one as handled.
    static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_INITDIALOG) {
            SetWindowLongPtrA(dialog, GWLP_USERDATA, lParam);
            for (std::size_t i = 0; i < initItems.size(); ++i) {
                // LB_ADDSTRING returns the index where the item landed in the sorted list. The
                // data must go to that index, not to i, or it would tag whichever item now sits at
                // position i.
                const LRESULT at = SendDlgItemMessageA(dialog, IDC_SECTORS_LIST, LB_ADDSTRING, 0,
                                                       reinterpret_cast<LPARAM>(initItems[i].c_str()));
                SendDlgItemMessageA(dialog, IDC_SECTORS_LIST, LB_SETITEMDATA, static_cast<WPARAM>(at),
                                    static_cast<LPARAM>(100 + i));
            }
            return TRUE;
        }
        if (message != WM_COMMAND) return FALSE;
        const int id = LOWORD(wParam);
        // Logged before any EndDialog, so OK and Cancel also appear in the log.
        commands.emplace_back(id, HIWORD(wParam));
        if (id == IDOK) EndDialog(dialog, 1);
        if (id == IDCANCEL && cancelEnds) EndDialog(dialog, 0);
        // The box's state is read after the click has already toggled it. Ticking enables the Open
        // button and unticking disables it again, which ScriptedClicksFollowTheControlsState
        // relies on.
        if (id == IDC_ANIMTEX_CHECK) {
            const BOOL on = IsDlgButtonChecked(dialog, IDC_ANIMTEX_CHECK) == BST_CHECKED;
            EnableWindow(GetDlgItem(dialog, IDC_ANIMTEX_OPEN), on);
        }
        return TRUE;
    }
};

class ZetWin32Test : public ::testing::Test {
protected:
    // The script queue and the logs are global and the TestDialog state is static, so each is
    // reset here; otherwise one test's leftover actions and records would reach the next.
    void SetUp() override {
        zetwin32::ScriptClear();
        zetwin32::ClearMessageBoxLog();
        zetwin32::ClearFileChooserLog();
        TestDialog::commands.clear();
        TestDialog::cancelEnds = true;
        TestDialog::initItems.clear();
    }
    // Clears any actions left unplayed, and the directory override
    // KernelCallsKeepTheirWin32Contracts sets, so later tests see the real working directory.
    void TearDown() override {
        zetwin32::ScriptClear();
        zetwin32::SetCurrentDirectoryOverride("");
    }
    // Queues the whole script before the dialog opens. DialogBoxParamA then plays the actions in
    // turn and, as BuildsTheOptionsDialogWithItsControls shows, answers an exhausted queue with
    // Escape.
    static INT_PTR Run(int templateId, const std::vector<Action>& script, LPARAM init = 0) {
        for (const Action& a : script) zetwin32::ScriptPush(a);
        return DialogBoxParamA(ZetexpResources(), MAKEINTRESOURCE(templateId), nullptr, TestDialog::Proc, init);
    }
};

TEST_F(ZetWin32Test, LoadsTheFrenchStringTable) {
    const struct {
        UINT id;
        const char* text;
    } entries[] = {
        {IDS_CLASS_NAME, "ZetExp"},
        {IDS_CATEGORY, "Standard"},
        {IDS_EXTENSION, "ZET"},
        {IDS_LONG_DESC, "3ds max Zet Scene Exporter"},
        {IDS_SHORT_DESC, "Vek track exporter"},
        {IDS_COPYRIGHT, "Copyright (c) the zetexp developers"},
        {IDS_PROGRESS_TITLE, "Export in progress..."},
        {IDS_VERSION_NAME, "ZetExport Version"},
        {IDS_LIB_DESCRIPTION, "ZetI file exporter"},
    };
    for (const auto& e : entries) {
        char buffer[256] = "garbage";
        // The buffer starts as "garbage", so the STREQ proves the call wrote its whole text and a
        // terminator. The count returned is the length without the terminator.
        EXPECT_EQ(LoadStringA(ZetexpResources(), e.id, buffer, sizeof buffer), static_cast<int>(std::strlen(e.text)));
        EXPECT_STREQ(buffer, e.text) << "string " << e.id;
        const zetwin32::StringResource* r = zetwin32::FindStringResource(ZetexpResources(), e.id);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->language, 0x040C) << "string " << e.id;  // French (France)
    }
    char buffer[256] = "garbage";
    // An id without an entry returns 0 and still leaves an empty string in the buffer.
    EXPECT_EQ(LoadStringA(ZetexpResources(), 10, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(LoadStringA(ZetexpResources(), 0, buffer, sizeof buffer), 0);

    // Too small a buffer: as much as fits, and the terminator.
    char small[4] = "xyz";
    // Worked: a 4-byte buffer takes "3ds", the first three characters, plus the terminator, and
    // returns 3. A 1-byte buffer holds only the terminator and returns 0.
    EXPECT_EQ(LoadStringA(ZetexpResources(), IDS_LONG_DESC, small, sizeof small), 3);
    EXPECT_STREQ(small, "3ds");
    EXPECT_EQ(LoadStringA(ZetexpResources(), IDS_LONG_DESC, small, 1), 0);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(LoadStringA(ZetexpResources(), IDS_LONG_DESC, small, 0), 0);

    // An unknown module handle loads nothing.
    static int notAModule;
    // A handle that was never registered (here the address of a plain int) loads nothing, and
    // neither does null.
    EXPECT_EQ(LoadStringA(reinterpret_cast<HINSTANCE>(&notAModule), IDS_CLASS_NAME, buffer, sizeof buffer), 0);
    EXPECT_EQ(LoadStringA(nullptr, IDS_CLASS_NAME, buffer, sizeof buffer), 0);
}

// The templates as read agree with what the resource compiler makes of the same file: the
// styles below are the ones windres writes back for zetexp.rc.
TEST_F(ZetWin32Test, DialogTemplatesMatchTheResourceCompiler) {
    // One expected control. Its x, y, cx and cy are dialog units as written in the script, and its
    // style is the full value after defaults and NOT clauses.
    struct Expected {
        const char* className;
        const char* text;
        int id, x, y, cx, cy;
        DWORD style;
    };
    // Controls are compared index by index, so this array follows the order of the script, not of
    // the ids. An id of -1 marks a control written without an id of its own.
    const Expected options[] = {
        {"Button", "Animated textures", 1034, 134, 109, 247, 27, 0x58000007},
        {"Button", "", 1023, 121, 120, 8, 9, 0x50010003},
        {"Static", "", 1032, 143, 121, 177, 11, 0x50020001},
        {"Button", "Quadrilaterals optimization", 1035, 121, 185, 124, 8, 0x50010003},
        {"Button", "Lens Flare  (128*128)", -1, 134, 74, 247, 27, 0x50000007},
        {"Button", "OK", 1, 325, 159, 50, 14, 0x50010001},
        {"Button", "Cancel", 2, 325, 179, 50, 14, 0x50010000},
        {"ListBox", "", 1022, 15, 21, 93, 164, 0x50a10903},
        {"Button", "Sectors", -1, 6, 7, 111, 186, 0x50000007},
        {"Button", "Background (256*256)", -1, 134, 7, 247, 27, 0x50000007},
        {"Static", "", 1026, 143, 17, 177, 11, 0x50020001},
        {"Button", "Open", 1027, 325, 16, 49, 13, 0x50010000},
        {"Button", "Sky (128*128)", -1, 134, 42, 247, 27, 0x50000007},
        {"Static", "", 1028, 143, 52, 177, 11, 0x50020001},
        {"Button", "Open", 1029, 325, 51, 49, 13, 0x50010000},
        {"Static", "", 1030, 143, 87, 177, 11, 0x50020001},
        {"Button", "Open", 1031, 325, 83, 49, 13, 0x50010000},
        {"Button", "Open", 1033, 325, 118, 49, 13, 0x58010000},
        {"ListBox", "", 1024, 407, 21, 93, 164, 0x50a10903},
        {"Button", "Car positions", -1, 397, 7, 111, 186, 0x50000007},
        {"ListBox", "", 1025, 533, 21, 93, 164, 0x50a10903},
        {"Button", "CP positions", 1037, 523, 7, 111, 186, 0x50000007},
        {"Button", "", 1036, 512, 92, 8, 9, 0x50010003},
    };
    const Expected about[] = {
        {"Button", "", -1, 7, 7, 158, 44, 0x50000007},
        {"Static",
         "Zet File Exporter\nVersion 1.2\nWritten by the zetexp developers\n(c) the zetexp developers", -1, 10,
         13, 151, 36, 0x50020002},
        {"Button", "OK", 1, 60, 55, 50, 14, 0x50010001},
    };
    const struct {
        int id;
        const char* caption;
        int cx, cy;
        DWORD style;
        const Expected* controls;
        std::size_t count;
    } dialogs[] = {
        {IDD_EXPORT_OPTIONS, "Vek track exporter  v1.3", 638, 199, 0x80cb00c0, options, std::size(options)},
        {IDD_ABOUT, "A Propos de Zet Export", 172, 76, 0x80c800c0, about, std::size(about)},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE("dialog " + std::to_string(d.id));
        const zetwin32::DialogTemplate* t = zetwin32::FindDialogTemplate(ZetexpResources(), d.id);
        ASSERT_NE(t, nullptr);
        // Both scripts are DIALOGEX; ReadsTheResourceLanguage shows that a plain DIALOG reads as
        // not extended.
        EXPECT_TRUE(t->extended);
        EXPECT_EQ(t->language, 0x040C);
        EXPECT_EQ(t->caption, d.caption);
        EXPECT_EQ(t->x, 0);
        EXPECT_EQ(t->y, 0);
        EXPECT_EQ(t->cx, d.cx);
        EXPECT_EQ(t->cy, d.cy);
        EXPECT_EQ(t->style, d.style);
        EXPECT_EQ(t->fontSize, 8);
        EXPECT_EQ(t->fontName, "MS Sans Serif");
        // ASSERT rather than EXPECT, so a wrong count stops the test before the loop indexes past
        // the expected array.
        ASSERT_EQ(t->controls.size(), d.count);
        for (std::size_t i = 0; i < d.count; ++i) {
            const zetwin32::ControlTemplate& c = t->controls[i];
            const Expected& e = d.controls[i];
            SCOPED_TRACE("control " + std::to_string(i) + " (id " + std::to_string(e.id) + ")");
            EXPECT_EQ(c.className, e.className);
            EXPECT_EQ(c.text, e.text);
            EXPECT_EQ(c.id, e.id);
            EXPECT_EQ(c.x, e.x);
            EXPECT_EQ(c.y, e.y);
            EXPECT_EQ(c.cx, e.cx);
            EXPECT_EQ(c.cy, e.cy);
            EXPECT_EQ(c.style, e.style);
            EXPECT_EQ(c.exStyle, 0u);
        }
    }
    // An id that has no dialog in the script gives null rather than some other template.
    EXPECT_EQ(zetwin32::FindDialogTemplate(ZetexpResources(), 104), nullptr);
}

TEST_F(ZetWin32Test, BuildsTheOptionsDialogWithItsControls) {
    // Only its address matters: a value unique to this test, passed as the init parameter and
    // looked for again in GWLP_USERDATA.
    static int exporter;
    // Kept after the dialog ends, to show that its handle no longer reaches a window.
    HWND seen = nullptr;
    const INT_PTR result = Run(IDD_EXPORT_OPTIONS, {Inspect([&](HWND dialog) {
        seen = dialog;
        EXPECT_EQ(Text(dialog), "Vek track exporter  v1.3");
        EXPECT_EQ(GetWindowLongPtrA(dialog, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&exporter));
        EXPECT_EQ(GetParent(dialog), nullptr);  // its owner
        const struct {
            int id;
            const char* text;
            bool enabled;
        } controls[] = {
            {IDC_ANIMTEX_GROUP, "Animated textures", false},
            {IDC_ANIMTEX_OPEN, "Open", false},
            {IDC_ANIMTEX_STATIC, "", true},
            {IDC_ANIMTEX_CHECK, "", true},
            {IDC_QUADOPT_CHECK, "Quadrilaterals optimization", true},
            {-1, "Lens Flare  (128*128)", true},  // the first control of that id
            {IDC_CP_GROUP, "CP positions", true},
            {IDC_CP_LIST, "", true},
            {IDOK, "OK", true},
            {IDCANCEL, "Cancel", true},
        };
        // Each control is found by id, is parented to the dialog, and reports the same id through
        // GWL_ID. For id -1 the first control with that id is the one found.
        for (const auto& c : controls) {
            HWND control = GetDlgItem(dialog, c.id);
            ASSERT_NE(control, nullptr) << c.id;
            EXPECT_EQ(Text(control), c.text) << c.id;
            EXPECT_EQ(IsWindowEnabled(control), c.enabled ? TRUE : FALSE) << c.id;
            EXPECT_EQ(GetParent(control), dialog);
            EXPECT_EQ(GetWindowLongPtrA(control, GWL_ID), c.id);
        }
        EXPECT_EQ(GetDlgItem(dialog, 4242), nullptr);
        // Both LBS_SORT and LBS_EXTENDEDSEL must be set. The sorted order and the multiple
        // selection in SortedListKeepsDuplicatesAndSelectsByName depend on them.
        EXPECT_EQ(GetWindowLongPtrA(GetDlgItem(dialog, IDC_SECTORS_LIST), GWL_STYLE) & (LBS_SORT | LBS_EXTENDEDSEL),
                  static_cast<LONG_PTR>(LBS_SORT | LBS_EXTENDEDSEL));

        // Texts and states set by the procedure read back; a long text is cut to the buffer.
        HWND path = GetDlgItem(dialog, IDC_BACKGROUND_STATIC);
        EXPECT_TRUE(SetWindowTextA(path, "C:\\maps\\background.tga"));
        char cut[8];
        // Worked: an 8-byte buffer holds 7 characters plus the terminator, so
        // "C:\maps\background.tga" reads back as "C:\maps" and the call returns 7.
        EXPECT_EQ(GetWindowTextA(path, cut, sizeof cut), 7);
        EXPECT_STREQ(cut, "C:\\maps");
        // EnableWindow returns nonzero when the window was disabled before the call, so TRUE here
        // confirms the group box started out disabled.
        EXPECT_EQ(EnableWindow(GetDlgItem(dialog, IDC_ANIMTEX_GROUP), TRUE), TRUE);  // was disabled
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(dialog, IDC_ANIMTEX_GROUP)), TRUE);
        EXPECT_TRUE(CheckDlgButton(dialog, IDC_CP_CHECK, BST_CHECKED));
        EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_CP_CHECK), static_cast<UINT>(BST_CHECKED));

        // The host centres the dialog over its parent by moving it; its controls go along.
        RECT before{}, after{}, dialogRect{};
        GetWindowRect(GetDlgItem(dialog, IDOK), &before);
        // Worked: the dialog moves to (40, 30), and the OK button's rectangle shifts 40 to the
        // right with its width kept, because child windows move with their dialog.
        EXPECT_TRUE(SetWindowPos(dialog, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
        GetWindowRect(dialog, &dialogRect);
        GetWindowRect(GetDlgItem(dialog, IDOK), &after);
        EXPECT_EQ(dialogRect.left, 40);
        EXPECT_EQ(dialogRect.top, 30);
        EXPECT_EQ(after.left - before.left, 40);
        EXPECT_EQ(after.right - after.left, before.right - before.left);
    })}, reinterpret_cast<LPARAM>(&exporter));
    // The script ended after Inspect, so the dialog got Escape, TestDialog logged IDCANCEL, and
    // the dialog ended with 0.
    EXPECT_EQ(result, 0);  // the script ran out: Escape
    EXPECT_EQ(zetwin32::LastDialogResourceId(), IDD_EXPORT_OPTIONS);
    // Once the dialog is gone its handles fail instead of reaching freed windows.
    ASSERT_NE(seen, nullptr);
    // Once DialogBoxParamA has returned, the saved handle resolves to nothing: GetDlgItem gives
    // null, the text reads empty and EndDialog fails.
    EXPECT_EQ(GetDlgItem(seen, IDOK), nullptr);
    EXPECT_EQ(Text(seen), "");
    EXPECT_FALSE(EndDialog(seen, 1));
}

TEST_F(ZetWin32Test, SortedListKeepsDuplicatesAndSelectsByName) {
    // Item data is 100 plus the position in this vector: "b" is 100, "A" 101, "a" 102, "C" 103,
    // the second "a" 104, and "9" is 108.
    TestDialog::initItems = {"b", "A", "a", "C", "a", "B10", "b2", "_x", "9"};
    // Captured because a Select step that names a missing item reports it on stderr.
    testing::internal::CaptureStderr();
    const INT_PTR result = Run(IDD_EXPORT_OPTIONS, {
        Inspect([](HWND dialog) {
            HWND list = GetDlgItem(dialog, IDC_SECTORS_LIST);
            // Letters compare without case; equal names stay separate, the newer one after.
            const struct {
                const char* text;
                LPARAM data;
            } expected[] = {{"9", 108}, {"_x", 107}, {"A", 101}, {"a", 102}, {"a", 104},
                            {"b", 100}, {"B10", 105}, {"b2", 106}, {"C", 103}};
            ASSERT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), static_cast<LRESULT>(std::size(expected)));
            for (std::size_t i = 0; i < std::size(expected); ++i) {
                char text[32];
                EXPECT_EQ(SendMessageA(list, LB_GETTEXTLEN, i, 0), static_cast<LRESULT>(std::strlen(expected[i].text)));
                SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
                EXPECT_STREQ(text, expected[i].text) << i;
                EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, i, 0), expected[i].data) << i;
            }
            // Index 9 is one past the last of nine items, so both reading and setting its data
            // give LB_ERR.
            EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 9, 0), LB_ERR);
            EXPECT_EQ(SendMessageA(list, LB_SETITEMDATA, 9, 1), LB_ERR);
            EXPECT_EQ(SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("A")), 2);
            // A start index makes the search begin after that item: from 3 the next match for "A"
            // is the "a" at 4, and from 4 the search wraps around to 2. The match ignores case
            // ("B" finds "b" at 5) but not length ("B1" finds nothing).
            EXPECT_EQ(SendMessageA(list, LB_FINDSTRINGEXACT, 3, reinterpret_cast<LPARAM>("A")), 4);
            EXPECT_EQ(SendMessageA(list, LB_FINDSTRINGEXACT, 4, reinterpret_cast<LPARAM>("A")), 2);  // wraps
            EXPECT_EQ(SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("B")), 5);
            EXPECT_EQ(SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("B1")), LB_ERR);
            // An unsorted list box keeps the order of adding.
            SetWindowLongPtrA(list, GWL_STYLE, GetWindowLongPtrA(list, GWL_STYLE) & ~static_cast<LONG_PTR>(LBS_SORT));
            // With LBS_SORT cleared, "0" goes to the end at index 9, although sorted it would come
            // first.
            EXPECT_EQ(SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("0")), 9);
        }),
        // "a" twice takes both items of that name; "A" is a name of its own; "zz" is not there.
        act::Select(IDC_SECTORS_LIST, {"C", "a", "zz", "a", "A"}),
        Inspect([](HWND dialog) {
            HWND list = GetDlgItem(dialog, IDC_SECTORS_LIST);
            // Worked: "C" is at 8, the two "a" items at 3 and 4, and "A" at 2, so four are
            // selected. "zz" adds only a logged line.
            ASSERT_EQ(SendMessageA(list, LB_GETSELCOUNT, 0, 0), 4);
            int selected[8] = {};
            ASSERT_EQ(SendMessageA(list, LB_GETSELITEMS, 8, reinterpret_cast<LPARAM>(selected)), 4);
            EXPECT_EQ(std::vector<int>(selected, selected + 4), (std::vector<int>{2, 3, 4, 8}));
            int two[2] = {};
            // A buffer of two takes just the first two selected indices in ascending order, 2 and
            // 3, and the count returned is 2.
            EXPECT_EQ(SendMessageA(list, LB_GETSELITEMS, 2, reinterpret_cast<LPARAM>(two)), 2);
            EXPECT_EQ(std::vector<int>(two, two + 2), (std::vector<int>{2, 3}));
            EXPECT_EQ(SendMessageA(list, LB_GETSEL, 8, 0), 1);
            EXPECT_EQ(SendMessageA(list, LB_GETSEL, 0, 0), 0);
        }),
        // A new selection replaces the old one.
        act::Select(IDC_SECTORS_LIST, {"b2"}),
        Inspect([](HWND dialog) {
            int selected[8] = {};
            EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_SECTORS_LIST, LB_GETSELITEMS, 8, reinterpret_cast<LPARAM>(selected)), 1);
            // "b2" sits at 7 in the sorted list and is the only item left selected.
            EXPECT_EQ(selected[0], 7);
        }),
        act::Click(IDOK)});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 1);
    // The message names the dialog's resource id, the list box and the missing name. The newline
    // count proves that "zz" was the only problem reported.
    EXPECT_NE(err.find("dialog 103: SelectItems: list box 1022 has no item \"zz\""), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // Each selection tells the dialog, as a user's does.
    EXPECT_EQ(TestDialog::commands,
              (std::vector<std::pair<int, int>>{{IDC_SECTORS_LIST, LBN_SELCHANGE}, {IDC_SECTORS_LIST, LBN_SELCHANGE}, {IDOK, 0}}));
}

// Controls answer the script as they answer a user: check boxes toggle before the dialog
// hears of the click, disabled controls ignore it, and script mistakes are named and skipped.
TEST_F(ZetWin32Test, ScriptedClicksFollowTheControlsState) {
    // One value pushed twice. The second time it finds the box already ticked and sends no click.
    const Action tickQuad = act::SetCheck(IDC_QUADOPT_CHECK, true);
    testing::internal::CaptureStderr();
    const INT_PTR result = Run(IDD_EXPORT_OPTIONS, {
        act::Click(IDC_ANIMTEX_OPEN),   // disabled: nothing
        act::Click(IDC_ANIMTEX_GROUP),  // disabled group box: nothing
        act::Click(IDC_ANIMTEX_CHECK),  // ticks, and the procedure enables the button
        act::Click(IDC_ANIMTEX_OPEN),
        tickQuad,
        tickQuad,                               // already ticked: no click
        act::Click(4242),               // no such control
        act::Ack(),                // no message box showing
        Inspect([](HWND dialog) {
            EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_ANIMTEX_CHECK), static_cast<UINT>(BST_CHECKED));
            EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_QUADOPT_CHECK), static_cast<UINT>(BST_CHECKED));
            EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_CP_CHECK), static_cast<UINT>(BST_UNCHECKED));
        }),
        act::Click(IDC_ANIMTEX_CHECK),  // unticks, the button is disabled again
        act::Click(IDC_ANIMTEX_OPEN),
        act::Click(IDOK),
        act::Click(IDCANCEL)});         // left over: the dialog has ended
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 1);
    // The IDCANCEL after OK is never taken: the dialog has already ended, so it stays in the
    // queue.
    EXPECT_EQ(zetwin32::ScriptRemaining(), 1u);
    // Worked trace: the first two clicks hit disabled controls and log nothing. The tick enables
    // Open, so the next click logs. QUADOPT logs once for its two SetCheck steps. The untick
    // disables Open again, so the click after it is dropped. Control 4242 and the Ack produce only
    // stderr lines.
    EXPECT_EQ(TestDialog::commands,
              (std::vector<std::pair<int, int>>{{IDC_ANIMTEX_CHECK, BN_CLICKED},
                                                {IDC_ANIMTEX_OPEN, BN_CLICKED},
                                                {IDC_QUADOPT_CHECK, BN_CLICKED},
                                                {IDC_ANIMTEX_CHECK, BN_CLICKED},
                                                {IDOK, BN_CLICKED}}));
    EXPECT_NE(err.find("dialog 103: Click: no control 4242"), std::string::npos) << err;
    EXPECT_NE(err.find("dialog 103: no message box is showing"), std::string::npos) << err;
    // Exactly two stderr lines: the missing control and the Ack with no box showing. Disabled
    // clicks and the repeated tick are silent.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
}

// The ways a dialog is left without OK, for a dialog that cancels and for one that, like the
// about box, only closes through OK.
TEST_F(ZetWin32Test, EscapeCloseBoxAndAnEndingScript) {
    const struct {
        const char* name;
        int dialog;
        bool cancelEnds;
        std::vector<Action> script;
        INT_PTR result;
        std::vector<int> commands;
        // Set when the script runs out while a dialog that ignores IDCANCEL is still open, so it
        // is closed by force with one stderr line.
        bool notesForcedClose;
    } cases[] = {
        {"Escape cancels", IDD_EXPORT_OPTIONS, true, {act::Escape()}, 0, {IDCANCEL}, false},
        {"close box cancels", IDD_EXPORT_OPTIONS, true, {act::CloseBox()}, 0, {IDCANCEL}, false},
        {"empty script cancels", IDD_EXPORT_OPTIONS, true, {}, 0, {IDCANCEL}, false},
        {"OK in the about box", IDD_ABOUT, false, {act::Click(IDOK)}, 1, {IDOK}, false},
        {"about box ignores Escape", IDD_ABOUT, false, {act::Escape(), act::Click(IDOK)}, 1,
         {IDCANCEL, IDOK}, false},
        {"about box ignores its close box", IDD_ABOUT, false, {act::CloseBox(), act::Click(IDOK)}, 1,
         {IDCANCEL, IDOK}, false},
        {"about box left open by the script", IDD_ABOUT, false, {act::Escape()}, IDCANCEL,
         {IDCANCEL, IDCANCEL}, true},
    };
    // Worked for the last case: Escape logs IDCANCEL and is ignored. The exhausted script then
    // sends a second IDCANCEL, also ignored, so the dialog is closed by force with result IDCANCEL
    // and one line naming dialog 102.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run inside one test, and the logs, the script queue and cancelEnds are shared,
        // so SetUp is called again before each case.
        SetUp();
        TestDialog::cancelEnds = c.cancelEnds;
        testing::internal::CaptureStderr();
        EXPECT_EQ(Run(c.dialog, c.script), c.result);
        const std::string err = testing::internal::GetCapturedStderr();
        std::vector<int> ids;
        for (const auto& command : TestDialog::commands) ids.push_back(command.first);
        EXPECT_EQ(ids, c.commands);
        if (c.notesForcedClose) {
            EXPECT_NE(err.find("dialog 102 was still open"), std::string::npos) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        } else {
            EXPECT_EQ(err, "");
        }
        // No case leaves actions behind: the about-box cases consume their trailing OK.
        EXPECT_EQ(zetwin32::ScriptRemaining(), 0u);
    }
}

// A dialog that asks for a file on its Open button and refuses OK without one, as the options
// dialog does.
INT_PTR CALLBACK ChooserDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    // Among other messages, it returns TRUE only for WM_INITDIALOG, which lets the dialog take its
    // default focus; everything else is left unhandled.
    if (message != WM_COMMAND) return message == WM_INITDIALOG;
    // Static, so the buffer outlives the call that fills it. It is emptied before each chooser so
    // that no earlier path is offered as the starting name.
    static char file[260];
    switch (LOWORD(wParam)) {
        case IDC_BACKGROUND_OPEN: {
            OPENFILENAMEA ofn{};
            ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
            ofn.hwndOwner = dialog;
            // The literal's two embedded NULs plus its own terminator end the filter list with a
            // double NUL. The log records 25 bytes: 17 for the description, 1, 5 for "*.tga", 1,
            // and the final 1.
            ofn.lpstrFilter = "tga files (*.tga)\0*.tga\0";
            file[0] = '\0';
            ofn.lpstrFile = file;
            ofn.nMaxFile = sizeof file;
            ofn.lpstrDefExt = "tga";
            // In the Windows headers these flags are 0x80000, 0x1000 and 0x4, which together make
            // the 0x81004 that the chooser log records.
            ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
            // A cancelled or failed chooser clears the shown path, which is what makes the next OK
            // refuse.
            SetWindowTextA(GetDlgItem(dialog, IDC_BACKGROUND_STATIC), GetOpenFileNameA(&ofn) ? file : "");
            return TRUE;
        }
        case IDOK: {
            char path[260];
            // An empty path makes GetWindowTextA return 0. The box explains why, and returning
            // without EndDialog keeps the dialog open.
            if (GetWindowTextA(GetDlgItem(dialog, IDC_BACKGROUND_STATIC), path, sizeof path) == 0) {
                MessageBoxA(dialog, "Choose a background texture", "Unable to export", MB_ICONEXCLAMATION | MB_OK);
                return TRUE;
            }
            EndDialog(dialog, 1);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        default:
            return TRUE;
    }
}

TEST_F(ZetWin32Test, FileChooserAndMessageBoxTakeTheirActions) {
    // 300 characters, more than the 260-byte buffer the procedure passes, so the chooser has to
    // fail.
    const std::string tooLong(300, 'x');
    std::vector<Action> script = {
        act::Click(IDC_BACKGROUND_OPEN), act::ChooseFile("/maps/bg.tga"),
        Inspect([](HWND d) { EXPECT_EQ(Text(GetDlgItem(d, IDC_BACKGROUND_STATIC)), "/maps/bg.tga"); }),
        act::Click(IDC_BACKGROUND_OPEN), act::CancelFile(),  // cancelling clears the path
        act::Click(IDOK), act::Ack(),                 // refused: message, stays open
        act::Click(IDC_BACKGROUND_OPEN), act::ChooseFile(tooLong),          // does not fit: the chooser fails
        act::Click(IDC_BACKGROUND_OPEN),                           // not answered: fails, not taken
        act::Click(IDOK),                                          // (this Click is the next turn)
        act::Click(IDC_BACKGROUND_OPEN), act::ChooseFile("C:\\maps\\bg.tga"),
        act::Click(IDOK)};
    // Pushed directly rather than through Run, because this dialog uses ChooserDialogProc instead
    // of TestDialog.
    for (const Action& a : script) zetwin32::ScriptPush(a);
    testing::internal::CaptureStderr();
    const INT_PTR result = DialogBoxParamA(ZetexpResources(), MAKEINTRESOURCE(IDD_EXPORT_OPTIONS), nullptr,
                                           ChooserDialogProc, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(zetwin32::ScriptRemaining(), 0u);

    // Two refusals of OK: after the cancel, and after the chooser that did not fit and the one
    // that was not answered; the second box was not acknowledged by the script.
    const auto& boxes = zetwin32::MessageBoxLog();
    // Two refusals: one after the cancelled chooser, and one after the over-long path and the
    // unanswered chooser both left the path empty.
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes) {
        EXPECT_EQ(box.text, "Choose a background texture");
        EXPECT_EQ(box.caption, "Unable to export");
        EXPECT_EQ(box.type, MB_ICONEXCLAMATION | MB_OK);
    }

    const auto& choosers = zetwin32::FileChooserLog();
    // Five choosers, one for each click on Open, including the two that failed.
    ASSERT_EQ(choosers.size(), 5u);
    for (const auto& c : choosers) {
        // The size the procedure set through OPENFILENAME_SIZE_VERSION_400A, which the log records
        // as 76.
        EXPECT_EQ(c.structSize, 76u);
        EXPECT_EQ(c.flags, 0x81004u);
        EXPECT_EQ(c.filter, std::string("tga files (*.tga)\0*.tga\0\0", 25));
        EXPECT_EQ(c.defaultExtension, "tga");
        EXPECT_EQ(c.bufferSize, 260u);
    }
    EXPECT_NE(err.find("does not fit the chooser's buffer of 260 characters"), std::string::npos) << err;
    EXPECT_NE(err.find("a file chooser was shown but the next action does not answer it"), std::string::npos) << err;
    // Only the two chooser failures write to stderr; the box the script never acknowledged adds no
    // line.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;

    // The name offsets Windows fills in, and a chooser without a filter.
    zetwin32::ClearFileChooserLog();
    // A chooser called directly, with no dialog and no filter, answered by the queued action.
    zetwin32::ScriptPush(act::ChooseFile("C:\\maps\\track.zet"));
    char file[64] = "";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_STREQ(file, "C:\\maps\\track.zet");
    // Worked: in "C:\maps\track.zet" the name starts after the 8 characters of "C:\maps\", and the
    // extension starts after "track.", at 8 + 6 = 14.
    EXPECT_EQ(ofn.nFileOffset, 8);
    EXPECT_EQ(ofn.nFileExtension, 14);
    ASSERT_EQ(zetwin32::FileChooserLog().size(), 1u);
    EXPECT_EQ(zetwin32::FileChooserLog()[0].flags, 0x81004u);
    EXPECT_EQ(zetwin32::FileChooserLog()[0].filter, "");
    // A path that exactly fits with its terminator is taken.
    zetwin32::ScriptPush(act::ChooseFile(std::string(63, 'p')));
    EXPECT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(std::strlen(file), 63u);
}

// A broken resource is named in one line and costs only itself: the resources around it load.
TEST_F(ZetWin32Test, MalformedScriptsAreNamedAndSkipped) {
    // String 1 and dialog 7 are placed before or after each broken text, to show that a failure
    // leaves its neighbours whole.
    const std::string good =
        "STRINGTABLE\nBEGIN\n 1, \"one\"\nEND\n"
        "7 DIALOG 0, 0, 10, 10\nBEGIN\n PUSHBUTTON \"Go\", 1, 1, 1, 8, 8\nEND\n";
    // Four lines for the string table and four for the dialog, so when the broken text follows
    // them its line numbers shift by 8.
    const int goodLines = 8;
    const struct {
        const char* name;
        std::string broken;
        // Empty for errors that fall outside any resource, such as a bad #define or a stray word.
        const char* resource;  // how the message names it
        int line;              // in the broken text
        const char* what;
    } cases[] = {
        {"unknown control", "5 DIALOGEX 0,0,10,10\nBEGIN\n SLIDER \"x\", 3, 1, 1, 1, 1\nEND\n", "dialog 5, ", 3,
         "unknown control 'SLIDER'"},
        {"named control id", "5 DIALOG 0,0,10,10\nBEGIN\n LTEXT \"x\", IDC_NAME, 1, 1, 1, 1\nEND\n", "dialog 5, ", 3,
         "unknown name 'IDC_NAME' (ids and styles must be numbers, Win32 names or #defined names)"},
        {"unknown style", "5 DIALOG 0,0,10,10\nSTYLE WS_POPUP | WS_FANCY\nBEGIN\nEND\n", "dialog 5, ", 2,
         "unknown name 'WS_FANCY' (ids and styles must be numbers, Win32 names or #defined names)"},
        {"missing coordinate", "5 DIALOG 0,0,10,10\nBEGIN\n LISTBOX 3, 1, 1, 1\nEND\n", "dialog 5, ", 4,
         "expected ',', found 'END'"},
        {"unterminated text", "5 DIALOG 0,0,10,10\nCAPTION \"Vek\nBEGIN\nEND\n", "dialog 5, ", 2,
         "unterminated string"},
        {"named dialog", "IDD_FIVE DIALOG 0,0,10,10\nBEGIN\nEND\n", "dialog IDD_FIVE, ", 1,
         "dialog names must be numbers"},
        {"named string", "STRINGTABLE\nBEGIN\n IDS_TWO \"two\"\nEND\n", "string table, ", 3,
         "unknown name 'IDS_TWO' (ids and styles must be numbers, Win32 names or #defined names)"},
        {"string twice", "STRINGTABLE\nBEGIN\n 2 \"two\"\n 2 \"deux\"\nEND\n", "string table, ", 4,
         "string 2 given twice"},
        {"name used before its #define",
         "5 DIALOG 0,0,10,10\nBEGIN\n LTEXT \"x\", IDC_LATE, 1, 1, 1, 1\nEND\n#define IDC_LATE 3\n", "dialog 5, ", 3,
         "unknown name 'IDC_LATE' (ids and styles must be numbers, Win32 names or #defined names)"},
        {"#defined id that is no number",
         "#define IDC_BAD 12ab\n5 DIALOG 0,0,10,10\nBEGIN\n LTEXT \"x\", IDC_BAD, 1, 1, 1, 1\nEND\n", "dialog 5, ", 4,
         "bad number '12ab'"},
        {"#define without a name", "#define 5 6\n", "", 1, "expected a name after #define"},
        {"include of a file not given", "#include \"gone.h\"\n", "", 1, "cannot include 'gone.h': no such file"},
        {"include without a file name", "#include gone.h\n", "", 1, "expected #include \"file\" or <file>"},
        {"stray words", "garbage here\n", "", 1, "expected a resource, found 'garbage'"},
        {"stray character", "@\n", "", 1, "unexpected character '@'"},
        // Control characters of the text are quoted as escapes: the message stays one line.
        {"line breaks in a quoted text", "5 DIALOG 0,0,10,10\nBEGIN\n LISTBOX \"a\\nb\\r\\tc\", 3\nEND\n",
         "dialog 5, ", 3, "expected a number, found \"a\\nb\\r\\tc\""},
        {"control character", "\x01\n", "", 1, "unexpected character '\\x01'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each broken text is read both before and after the good text. This checks recovery at
        // the start of the script and after a finished resource.
        for (bool brokenFirst : {true, false}) {
            testing::internal::CaptureStderr();
            HINSTANCE m = zetwin32::RegisterModule(brokenFirst ? c.broken + good : good + c.broken, "test.rc");
            const std::string err = testing::internal::GetCapturedStderr();
            const int line = c.line + (brokenFirst ? 0 : goodLines);
            EXPECT_EQ(err, "test.rc: " + std::string(c.resource) + "line " + std::to_string(line) + ": " + c.what + "\n");
            char text[16];
            EXPECT_EQ(LoadStringA(m, 1, text, sizeof text), 3);
            // String 2 and dialog 5 exist only in the broken texts, so neither may load.
            EXPECT_EQ(LoadStringA(m, 2, text, sizeof text), 0);
            ASSERT_NE(zetwin32::FindDialogTemplate(m, 7), nullptr);
            EXPECT_EQ(zetwin32::FindDialogTemplate(m, 7)->controls.size(), 1u);
            EXPECT_EQ(zetwin32::FindDialogTemplate(m, 5), nullptr);
        }
    }
    // A dialog cut off by the end of the text is lost, and said so; what came before stays.
    testing::internal::CaptureStderr();
    HINSTANCE m = zetwin32::RegisterModule(good + "5 DIALOG 0,0,10,10\nBEGIN\n LTEXT \"x\", 3, 1, 1, 1, 1\n", "cut.rc");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "cut.rc: dialog 5, line 12: expected a control or END, found the end of the file\n");
    EXPECT_NE(zetwin32::FindDialogTemplate(m, 7), nullptr);
    // With no template for id 5, DialogBoxParamA returns -1.
    EXPECT_EQ(DialogBoxParamA(m, MAKEINTRESOURCE(5), nullptr, TestDialog::Proc, 0), -1);
}

// Every cut of zetexp.rc: no crash, at most one line (for the resource that was cut), and every
// resource that ends before the cut is there. Then one damaged character at every place.
TEST_F(ZetWin32Test, CutOrDamagedResourceScriptsNeverCrash) {
    const std::string rc = zetexp_rc_text;
    // The index just past the "END" that closes the first resource after `start`; any cut at least
    // that long holds the whole resource.
    auto endOf = [&](const char* start) { return rc.find("\nEND", rc.find(start)) + 4; };
    const std::size_t stringsEnd = endOf("STRINGTABLE"), aboutEnd = endOf("IDD_ABOUT DIALOGEX"),
                      optionsEnd = endOf("IDD_EXPORT_OPTIONS DIALOGEX");
    // The three bounds must grow in order, so that longer cuts hold a growing set of whole
    // resources.
    ASSERT_LT(stringsEnd, aboutEnd);
    ASSERT_LT(aboutEnd, optionsEnd);
    // Every prefix, from empty to the full text. Each may write at most one stderr line, and that
    // line must name the file.
    for (std::size_t length = 0; length <= rc.size(); ++length) {
        testing::internal::CaptureStderr();
        HINSTANCE m = zetwin32::RegisterModule(rc.substr(0, length), "cut.rc", zetexp_rc_includes);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_LE(std::count(err.begin(), err.end(), '\n'), 1) << length << "\n" << err;
        if (!err.empty()) {
            ASSERT_EQ(err.rfind("cut.rc: ", 0), 0u) << err;
        }
        // String 9 is present exactly when the cut keeps the END of the string table, and each
        // dialog exactly when the cut keeps its own END.
        EXPECT_EQ(zetwin32::FindStringResource(m, 9) != nullptr, length >= stringsEnd) << length;
        EXPECT_EQ(zetwin32::FindDialogTemplate(m, IDD_ABOUT) != nullptr, length >= aboutEnd) << length;
        EXPECT_EQ(zetwin32::FindDialogTemplate(m, IDD_EXPORT_OPTIONS) != nullptr, length >= optionsEnd) << length;
    }
    // Each position gets one of these six characters, picked in turn by position. Only the absence
    // of a crash and the file name at the start of any message are checked.
    const char damages[] = {'"', '{', '}', '|', '\\', '@'};
    for (std::size_t at = 0; at < rc.size(); ++at) {
        std::string damaged = rc;
        damaged[at] = damages[at % std::size(damages)];
        testing::internal::CaptureStderr();
        zetwin32::RegisterModule(damaged, "damaged.rc", zetexp_rc_includes);
        const std::string err = testing::internal::GetCapturedStderr();
        if (!err.empty()) {
            ASSERT_EQ(err.rfind("damaged.rc: ", 0), 0u) << err;
        }
    }
}

// The forms of the resource language the reader takes besides those zetexp.rc uses.
TEST_F(ZetWin32Test, ReadsTheResourceLanguage) {
    // Forms that zetexp.rc does not use: a plain DIALOG with DISCARDABLE, a LANGUAGE statement,
    // braces for BEGIN and END, NOT in style lists, CONTROL with a class name, ICON and MENU
    // resources, and a wide string with escapes.
    const char* rc =
        "#include <windows.h>\n"
        "#define IDC_LIST 6 \\\n   + 7\n"
        "#pragma code_page(1252)\n"
        "/* a comment\n over lines */\n"
        "LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\n"
        "1 ICON \"zet.ico\"\n"
        "9 DIALOG DISCARDABLE 1, 2, 30, 40\n"
        "STYLE WS_POPUP | WS_CAPTION | DS_CENTER\n"
        "EXSTYLE WS_EX_TOOLWINDOW\n"
        "FONT 8, \"MS Sans Serif\"\n"
        "{\n"
        "  LTEXT \"say \"\"hi\"\"\\tnow\", IDC_STATIC, 0x10L, -2, 5, 6, NOT WS_GROUP | SS_NOPREFIX\n"
        "  CONTROL \"\", 12, \"listbox\", LBS_STANDARD | NOT WS_VISIBLE, 1, 1, 1, 1, WS_EX_CLIENTEDGE\n"
        "  LISTBOX IDC_LIST, 1, 1, 1, 1, LBS_SORT | NOT LBS_NOTIFY\n"
        "}\n"
        "1 MENU\nBEGIN\n POPUP \"File\"\n BEGIN\n  MENUITEM \"Exit\", 1\n END\nEND\n"
        "STRINGTABLE LANGUAGE LANG_FRENCH, SUBLANG_FRENCH\nBEGIN\n 40000 \"quarante mille\"\n 3 L\"\\x41\\102\"\nEND\n";
    testing::internal::CaptureStderr();
    HINSTANCE m = zetwin32::RegisterModule(rc, "lang.rc");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const zetwin32::DialogTemplate* d = zetwin32::FindDialogTemplate(m, 9);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->extended);
    // The LANGUAGE statement gives the dialog English (US), 0x0409, while the string table's own
    // LANGUAGE clause makes its strings French, 0x040C.
    EXPECT_EQ(d->language, 0x0409);
    EXPECT_EQ(d->x, 1);
    EXPECT_EQ(d->cy, 40);
    // DS_SETFONT is added because the dialog has a FONT line, even though STYLE does not name it.
    EXPECT_EQ(d->style, WS_POPUP | WS_CAPTION | DS_CENTER | DS_SETFONT);
    EXPECT_EQ(d->exStyle, WS_EX_TOOLWINDOW);
    ASSERT_EQ(d->controls.size(), 3u);
    // A doubled quote inside a quoted text reads as one quote, and \t reads as a tab.
    EXPECT_EQ(d->controls[0].text, "say \"hi\"\tnow");
    EXPECT_EQ(d->controls[0].id, -1);
    // 0x10L reads as 16: a hex number with a long suffix.
    EXPECT_EQ(d->controls[0].x, 16);
    EXPECT_EQ(d->controls[0].y, -2);
    // WS_GROUP is missing because NOT WS_GROUP removes it from the LTEXT defaults; SS_NOPREFIX is
    // added.
    EXPECT_EQ(d->controls[0].style, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX);
    EXPECT_EQ(d->controls[1].className, "ListBox");
    // The class name "listbox" matches ListBox regardless of case. LBS_STANDARD expands into its
    // parts, and NOT WS_VISIBLE drops visibility.
    EXPECT_EQ(d->controls[1].style, WS_CHILD | LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER);
    EXPECT_EQ(d->controls[1].exStyle, WS_EX_CLIENTEDGE);
    // NOT LBS_NOTIFY removes the LISTBOX default, while LBS_SORT is kept.
    EXPECT_EQ(d->controls[2].style, WS_CHILD | WS_VISIBLE | WS_BORDER | LBS_SORT);
    EXPECT_EQ(d->controls[2].id, 13);  // the #define's continuation line is part of it
    char text[32];
    EXPECT_EQ(LoadStringA(m, 40000, text, sizeof text), 14);
    // Worked: \x41 is hex 65 and \102 is octal 66, so the wide string reads as "AB", two
    // characters.
    EXPECT_EQ(LoadStringA(m, 3, text, sizeof text), 2);
    EXPECT_STREQ(text, "AB");
    EXPECT_EQ(zetwin32::FindStringResource(m, 3)->language, 0x040C);
}

// Names #defined in the files a script includes, as zetexp.rc takes its ids from resource.h:
// a name stands for what its #define says, other names included; bodies that would grow
// without bound and files that include themselves are refused in one line.
TEST_F(ZetWin32Test, ReadsNamesDefinedInIncludedFiles) {
    // Each include is a name followed by its text, and null ends the list. ids.h includes style.h,
    // and loop.h includes itself.
    const char* const includes[] = {
        "ids.h", "#pragma once\n#define IDD_ONE 7\n#define IDC_GO (IDD_ONE + 1) // the button\n#include \"style.h\"\n",
        "style.h", "#define IDS_HI 3\n#define GO_STYLE WS_DISABLED | NOT WS_TABSTOP\n",
        "loop.h", "#include \"loop.h\"\n",
        nullptr};
    const std::string script =
        "#include <windows.h>\n"
        "#include \"ids.h\"\n"
        "STRINGTABLE\nBEGIN\n IDS_HI \"hi\"\nEND\n"
        "IDD_ONE DIALOG 0, 0, 10, 10\nBEGIN\n PUSHBUTTON \"Go\", IDC_GO, 1, 1, 8, 8, GO_STYLE\nEND\n";
    testing::internal::CaptureStderr();
    HINSTANCE m = zetwin32::RegisterModule(script, "ids.rc", includes);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    char text[8];
    EXPECT_EQ(LoadStringA(m, 3, text, sizeof text), 2);
    const zetwin32::DialogTemplate* d = zetwin32::FindDialogTemplate(m, 7);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->controls.size(), 1u);
    // IDC_GO is (IDD_ONE + 1), so the expression is evaluated to 7 + 1 = 8; the // comment after
    // it is not part of the body.
    EXPECT_EQ(d->controls[0].id, 8);
    // GO_STYLE stands for two names: it adds WS_DISABLED and removes WS_TABSTOP from the push
    // button's defaults.
    EXPECT_EQ(d->controls[0].style, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | WS_DISABLED);

    // Worked: A0 has 2 tokens and each Ai repeats A(i-1) twice, so Ai has 2^(i+1) tokens. A7 has
    // 256 and A8 has 512, the first over the limit, so expanding A12 is stopped at A8.
    std::string growing = "#define A0 1 1\n";
    for (int i = 1; i <= 12; ++i) {
        growing += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " A" + std::to_string(i - 1) + "\n";
    }
    const struct {
        const char* name;
        std::string broken;
        const char* what;
    } refused[] = {
        {"a file that includes itself", "#include \"loop.h\"\n", "line 1: 'loop.h' includes itself"},
        {"a body that grows without bound", growing + "STRINGTABLE\nBEGIN\n A12 \"x\"\nEND\n",
         "string table, line 16: 'A8' is #defined longer than 256 tokens"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        HINSTANCE r = zetwin32::RegisterModule(c.broken + script, "bad.rc", includes);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "bad.rc: " + std::string(c.what) + "\n");
        // After either refusal, the script's dialog 7 still loads.
        EXPECT_NE(zetwin32::FindDialogTemplate(r, 7), nullptr);
    }
}

TEST_F(ZetWin32Test, LoadsModulesAsTheWindowsLoaderDoes) {
    testing::internal::CaptureStderr();
    // A path that does not exist gives null and exactly one line.
    EXPECT_EQ(LoadLibraryA("/nonexistent/zetexp.dle"), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("LoadLibraryA: cannot load /nonexistent/zetexp.dle"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    static int notAModule;
    EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(&notAModule)));
    EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(&notAModule), "LibVersion"), nullptr);
    // A module made by RegisterModule was never loaded with LoadLibraryA, so FreeLibrary refuses
    // it.
    EXPECT_FALSE(FreeLibrary(ZetexpResources()));  // registered, not loaded
    HMODULE first = LoadLibraryA(ZETEXP_MODULE_PATH);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(LoadLibraryA(ZETEXP_MODULE_PATH), first);  // one module, counted twice
    char text[32];
    EXPECT_EQ(LoadStringA(first, IDS_CLASS_NAME, text, sizeof text), 6);
    EXPECT_STREQ(text, "ZetExp");
    EXPECT_NE(zetwin32::FindDialogTemplate(first, IDD_EXPORT_OPTIONS), nullptr);
    // The module carries the same resource text as the tests see.
    const char* moduleRc = reinterpret_cast<const char*>(GetProcAddress(first, "zetexp_rc_text"));
    ASSERT_NE(moduleRc, nullptr);
    EXPECT_STREQ(moduleRc, zetexp_rc_text);
    for (const char* name : {"LibDescription", "LibNumberClasses", "LibClassDesc", "LibVersion", "CanAutoDefer"}) {
        EXPECT_NE(GetProcAddress(first, name), nullptr) << name;
    }
    EXPECT_EQ(GetProcAddress(first, "ExportOptionsDlgProc"), nullptr);  // not exported
    // Worked count: two loads leave two references. The first FreeLibrary leaves one, so strings
    // still load. The second frees the module, the third has nothing left and fails, and the
    // handle then loads nothing.
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(LoadStringA(first, IDS_CLASS_NAME, text, sizeof text), 6);  // still loaded once
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(LoadStringA(first, IDS_CLASS_NAME, text, sizeof text), 0);
}

TEST_F(ZetWin32Test, KernelCallsKeepTheirWin32Contracts) {
    zetwin32::SetCurrentDirectoryOverride("C:\\tracks");  // 9 characters
    const struct {
        DWORD size;
        DWORD result;
        const char* contents;
    } cases[] = {{64, 9, "C:\\tracks"}, {10, 9, "C:\\tracks"}, {9, 10, "unchanged"}, {0, 10, "unchanged"}};
    // Worked: with 64 or 10 bytes, the 9 characters and the terminator fit and 9 is returned. With
    // 9 or 0 bytes they do not, the buffer is left as it was, and 10, the size needed with the
    // terminator, is returned.
    for (const auto& c : cases) {
        char buffer[64] = "unchanged";
        EXPECT_EQ(GetCurrentDirectoryA(c.size, buffer), c.result) << c.size;
        EXPECT_STREQ(buffer, c.contents) << c.size;
    }
    // An empty override returns to the process's real directory, which is compared with getcwd.
    zetwin32::SetCurrentDirectoryOverride("");
    char real[4096];
    const DWORD length = GetCurrentDirectoryA(sizeof real, real);
    char expected[4096];
    ASSERT_NE(getcwd(expected, sizeof expected), nullptr);
    EXPECT_EQ(length, std::strlen(expected));
    EXPECT_STREQ(real, expected);

    // Counts the calls made; each InitCommonControls adds one.
    const int before = zetwin32::InitCommonControlsCount();
    InitCommonControls();
    EXPECT_EQ(zetwin32::InitCommonControlsCount(), before + 1);

    const fixtures::TempDir scratch;
    const std::string a = scratch.file("a.tmp"), b = scratch.file("b.zet");
    auto write = [](const std::string& path, const char* text) { std::ofstream(path) << text; };
    auto read = [](const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    write(a, "new");
    write(b, "old");
    // Without MOVEFILE_REPLACE_EXISTING an existing target is kept and the move fails. With it, b
    // takes a's contents and a no longer exists.
    EXPECT_FALSE(MoveFileExA(a.c_str(), b.c_str(), 0));  // the target exists and may not be replaced
    EXPECT_EQ(read(b), "old");
    EXPECT_TRUE(MoveFileExA(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(read(b), "new");
    EXPECT_EQ(access(a.c_str(), F_OK), -1);
    // a is already gone, so the move fails even with replacing allowed.
    EXPECT_FALSE(MoveFileExA(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));  // nothing to move
    EXPECT_TRUE(DeleteFileA(b.c_str()));
    // Deleting a file that is already gone fails, and so does a null path.
    EXPECT_FALSE(DeleteFileA(b.c_str()));
    EXPECT_FALSE(DeleteFileA(nullptr));
}

// The rename is a move's commit point: once the file has taken its new place, MoveFileExA
// succeeds, even when the folder entry cannot then be pushed to disk (here a folder that its
// user may write into but not read, so it cannot be opened to be synced). Run in a child
// process as an unprivileged user, for whom permissions hold.
TEST(MoveFileExATest, AMoveThatHasHappenedHasSucceeded) {
    const fixtures::TempDir scratch;
    const std::string folder = scratch.file("box");
    const std::string a = folder + "/a.tmp", b = folder + "/b.zet";
    // The unprivileged user and group the child takes on when the test runs as root.
    const uid_t nobody = 65534;
    // The scratch folder is opened to others so the unprivileged child can reach box inside it.
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::ofstream(a) << "new";
    std::ofstream(b) << "old";
    // As root, the folder and files are handed to that user, so after setuid the 0300 mode gives
    // it write and search but no read.
    if (geteuid() == 0) {
        for (const std::string& path : {folder, a, b}) ASSERT_EQ(chown(path.c_str(), nobody, nobody), 0);
    }
    ASSERT_EQ(chmod(folder.c_str(), 0300), 0);  // write and search, no read

    // A child process, because dropping to another user cannot be undone, and the test process has
    // to keep its rights for cleanup.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Exit codes: 3 when privileges could not be dropped, 2 when the folder can be read
        // anyway, and 0 or 1 for the move's result.
        if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(3);
        const int probe = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (probe >= 0) _exit(2);  // this user reads the folder all the same
        _exit(MoveFileExA(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Read permission is restored and the files removed before any assertion, so a failing
    // assertion does not leave an unreadable folder behind.
    chmod(folder.c_str(), 0755);
    std::ifstream in(b);
    const std::string moved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unlink(b.c_str());
    unlink(a.c_str());
    rmdir(folder.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    // Exit 2 means read permission does not hold for this user on this system, so the check cannot
    // be made.
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "the folder cannot be made unreadable here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // b holds "new": the rename took place and was reported as a success, even though the folder
    // could not be opened for syncing.
    EXPECT_EQ(moved, "new");
}

}  // namespace
