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
// Separator of the folders of a path, used when the exporter joins a folder and a file name.
#define ZET_PATH_SEPARATOR "\\"
#else
#include "zetwin32_standin.h"
#define ZET_PATH_SEPARATOR "/"
#endif

#include <cstdint>
#include <cstdio>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

// Pushes a stream's buffered bytes to the system and the system's cached bytes of the file to
// the disk. False when either step fails (the file on disk may then be incomplete).
inline bool FlushFileToDisk(FILE* file) {
    if (!file || std::fflush(file) != 0) return false;
#ifdef _WIN32
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) != 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

// The position of a stream as a 64-bit offset: a track may pass 2 GiB, beyond a `long` of
// 32 bits (as it is on Windows). -1 when the system cannot tell.
inline int64_t FilePosition(FILE* file) {
#ifdef _WIN32
    return _ftelli64(file);
#else
    return static_cast<int64_t>(ftello(file));
#endif
}

// Moves a stream as fseek does, with a 64-bit offset; false when it cannot.
inline bool FileSeek(FILE* file, int64_t offset, int origin) {
#ifdef _WIN32
    return _fseeki64(file, offset, origin) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), origin) == 0;
#endif
}
