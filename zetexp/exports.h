// The functions the host looks up by name after loading the library: its entry point and the
// five library exports. Shared by the module and by the programs that call them directly.
#pragma once

#include "hostsdk.h"
#include "zetwin32.h"

extern "C" {

// Entry point: stores the module handle on every call; initialises the host's custom controls
// and the common controls on the first call only. Never refuses the load.
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

// String-table entry 9: the library's description.
const char* LibDescription();
// Number of plug-in classes in the library: 1.
int LibNumberClasses();
// The class descriptor for index 0; null for any other index.
ClassDesc* LibClassDesc(int i);
// The host interface version the library was built for (VERSION_3DSMAX).
DWORD LibVersion();
// 1: the host may defer loading the library until the exporter is needed.
DWORD CanAutoDefer();

}  // extern "C"
