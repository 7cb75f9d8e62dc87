// The exporter object: its defaults, its identity towards the host and the about box.
#include "zetexp.h"

#include "resources/resource.h"

namespace {

const char kExtension[] = "zet";
const char kAuthorName[] = "The zetexp developers";
// Version of the exporter reported to the host (1.00).
const unsigned int kExporterVersion = 100;
// Source name given with a failed assertion.
const char kAssertFileName[] = "zetexp";

}  // namespace

// Every field has its default where it is declared: empty paths and lists, all three switches
// off, no face lists, no stream open.
ZetExp::ZetExp() = default;

// The streams close through their handles; the node lists, the half-quads still waiting and
// the face lists not yet written are released with their containers. Nothing is deleted on
// disk here: the driver and the error report remove the temporary files.
ZetExp::~ZetExp() = default;

int ZetExp::ExtCount() { return 1; }

const char* ZetExp::Ext(int n) { return n == 0 ? kExtension : ""; }

const char* ZetExp::LongDesc() { return GetString(IDS_LONG_DESC); }

const char* ZetExp::ShortDesc() { return GetString(IDS_SHORT_DESC); }

const char* ZetExp::AuthorName() { return kAuthorName; }

const char* ZetExp::CopyrightMessage() { return GetString(IDS_COPYRIGHT); }

const char* ZetExp::OtherMessage1() { return ""; }

const char* ZetExp::OtherMessage2() { return ""; }

unsigned int ZetExp::Version() { return kExporterVersion; }

void ZetExp::ShowAbout(HWND owner) {
    DialogBoxParamA(hInstance, MAKEINTRESOURCEA(IDD_ABOUT), owner, AboutDlgProc, 0);
}

// The about box closes through OK only: Escape and the close box send other commands, which
// are accepted and ignored.
INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        CenterWindow(dialog, GetParent(dialog));
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) EndDialog(dialog, 1);
        return TRUE;
    default:
        return FALSE;
    }
}

// The exporter has no options for any extension; the host asks only about extension 0.
BOOL ZetExp::SupportsOptions(int ext, DWORD) {
    if (ext != 0) assert1(__LINE__, kAssertFileName);
    return FALSE;
}
