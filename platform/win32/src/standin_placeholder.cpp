// Placeholder bodies of the headless Win32 stand-in, so that everything links while the real
// stand-in is written. Every call fails or does nothing.
#include "win32_standin.h"

#include <unistd.h>
#include <cstdio>
#include <cstring>

// Empties the buffer when there is room for the terminator, so a caller that prints it sees an
// empty string; reports zero characters loaded.
int LoadStringA(HINSTANCE, UINT, LPSTR buffer, int bufferMax) { if (buffer && bufferMax > 0) buffer[0] = 0; return 0; }
INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR, HWND, DLGPROC, LPARAM) { return -1; }
BOOL EndDialog(HWND, INT_PTR) { return FALSE; }
HWND GetDlgItem(HWND, int) { return nullptr; }
BOOL CheckDlgButton(HWND, int, UINT) { return FALSE; }
UINT IsDlgButtonChecked(HWND, int) { return 0; }
BOOL EnableWindow(HWND, BOOL) { return FALSE; }
BOOL IsWindowEnabled(HWND) { return FALSE; }
BOOL UpdateWindow(HWND) { return FALSE; }
HWND GetParent(HWND) { return nullptr; }
LONG_PTR SetWindowLongPtrA(HWND, int, LONG_PTR) { return 0; }
LONG_PTR GetWindowLongPtrA(HWND, int) { return 0; }
BOOL SetWindowTextA(HWND, LPCSTR) { return FALSE; }
int GetWindowTextA(HWND, LPSTR buffer, int bufferMax) { if (buffer && bufferMax > 0) buffer[0] = 0; return 0; }
LRESULT SendMessageA(HWND, UINT, WPARAM, LPARAM) { return LB_ERR; }
LRESULT SendDlgItemMessageA(HWND, int, UINT, WPARAM, LPARAM) { return LB_ERR; }
int MessageBoxA(HWND, LPCSTR, LPCSTR, UINT) { return IDOK; }
BOOL GetOpenFileNameA(LPOPENFILENAMEA) { return FALSE; }
BOOL GetSaveFileNameA(LPOPENFILENAMEA) { return FALSE; }
void InitCommonControls(void) {}
// Copies the process's real working directory. When n cannot hold the text and its terminator,
// nothing is copied and the size needed, terminator included, is returned; otherwise the length
// without it. Example: "/tmp" with n 4 returns 5, and with n 5 it is copied and 4 is returned. A
// path that overflows the 4096-byte scratch buffer makes getcwd fail, and the call returns 0.
DWORD GetCurrentDirectoryA(DWORD n, LPSTR buffer) {
    char tmp[4096];
    if (!getcwd(tmp, sizeof tmp)) return 0;
    DWORD len = static_cast<DWORD>(std::strlen(tmp));
    if (len + 1 > n) return len + 1;
    std::memcpy(buffer, tmp, len + 1);
    return len;
}
BOOL GetWindowRect(HWND, RECT*) { return FALSE; }
BOOL SetWindowPos(HWND, HWND, int, int, int, int, UINT) { return FALSE; }
// Uses the C library rename; the flags are ignored and TRUE means only that rename returned 0.
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD) { return std::rename(from, to) == 0; }
BOOL DeleteFileA(LPCSTR path) { return std::remove(path) == 0; }
HMODULE LoadLibraryA(LPCSTR) { return nullptr; }
FARPROC GetProcAddress(HMODULE, LPCSTR) { return nullptr; }
BOOL FreeLibrary(HMODULE) { return FALSE; }

namespace win32stub {
// Every module gets the address of the same function-local static, so the handle is non-null but
// the same for all names.
HINSTANCE RegisterModule(const std::string&, const std::string&) { static int dummy; return reinterpret_cast<HINSTANCE>(&dummy); }
void SetCurrentDirectoryOverride(const std::string&) {}
void ScriptPush(const Action&) {}
void ScriptClear() {}
std::size_t ScriptRemaining() { return 0; }
// Nothing appends to these logs, so they stay empty and the clear functions have nothing to do.
static std::vector<MessageBoxRecord> boxes;
const std::vector<MessageBoxRecord>& MessageBoxLog() { return boxes; }
void ClearMessageBoxLog() {}
static std::vector<FileChooserRecord> choosers;
const std::vector<FileChooserRecord>& FileChooserLog() { return choosers; }
void ClearFileChooserLog() {}
int LastDialogResourceId() { return 0; }
}  // namespace win32stub
