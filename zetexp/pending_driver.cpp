// Placeholder bodies, removed as the real ones are written.
#include "zetexp.h"

int ZetExp::DoExport(const char*, ExpInterface*, Interface*, BOOL, DWORD) { return 0; }
DWORD WINAPI ExportProgressFn(LPVOID) { return 0; }
void ZetExp::LoadConfig() {}
void ZetExp::SaveConfig() {}
CStr ZetExp::BrowseFile(HWND, bool, const char*, const char*) { return CStr(); }
INT_PTR CALLBACK ExportOptionsDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
