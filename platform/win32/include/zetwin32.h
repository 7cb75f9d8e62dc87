// The one way into Win32 for the plug-in, the host stand-in and the headless host.
// On Windows this is the real <windows.h> (with the common controls and the common dialogs);
// everywhere else it is our headless stand-in, which implements only the calls that the
// plug-in makes, under Win32's names and with Win32's meanings.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#else
#include "win32_standin.h"
#endif
