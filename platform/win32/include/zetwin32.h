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
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// Opens the file at `path` emptied, for reading and writing ("w+b"), and held by this one stream
// until RemoveHeldFile: while it is held, every other OpenHeldFile of the path, from this
// process or another, returns null with `inUse` set and leaves the file as it is. A file that
// its holder left behind without removing it (a killed process) is no longer held: it is taken
// over. Null with `inUse` clear: the file cannot be opened (a missing folder, say), or a link,
// a folder, a FIFO, a device or anything but a regular file stands at the path: a link is never
// followed and a FIFO never waited on. A file that this call created and then could not take is
// removed; one that it did not create is never removed.
//
// Windows: a file opened with no sharing cannot be opened again until it is closed; the file
// is emptied only once it is open so. Elsewhere: an exclusive flock on the open file, taken
// before it is emptied (flock locks belong to one open of the file, so two opens in one process
// exclude each other too); on a file system without locks the file is taken without one. The
// holder's removal and another's open may cross: one may open the file, then lock it only after
// its holder has removed it; such a lock holds nothing, so the path is looked up again once the
// lock is taken.
inline FILE* OpenHeldFile(const char* path, bool& inUse) {
    inUse = false;
#ifdef _WIN32
    bool created = true;
    HANDLE handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE &&
        (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)) {
        // A link at the name is opened as itself, and refused below.
        created = false;
        handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        inUse = GetLastError() == ERROR_SHARING_VIOLATION;
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool plain =
        GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    if (!plain || SetFilePointer(handle, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !SetEndOfFile(handle)) {
        CloseHandle(handle);
        if (created) DeleteFileA(path);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        if (created) DeleteFileA(path);
        return nullptr;
    }
    FILE* file = _fdopen(fd, "w+b");
    if (!file) {
        _close(fd);
        if (created) DeleteFileA(path);
    }
    return file;
#else
    const int noFollowNoWait = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // Each new round follows a removal by the holder; another export that keeps coming holds it.
    for (int round = 0; round < 8; ++round) {
        bool created = true;
        int fd = open(path, O_RDWR | O_CREAT | O_EXCL | noFollowNoWait, 0666);
        if (fd < 0 && errno == EEXIST) {
            created = false;
            fd = open(path, O_RDWR | noFollowNoWait);
            if (fd < 0 && errno == ENOENT) continue;  // removed between the two opens
        }
        if (fd < 0) return nullptr;
        struct stat held, named;
        const int flags = fcntl(fd, F_GETFL);
        bool ok = fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flags != -1 &&
                  fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != -1;
        if (ok && flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Another export holds it: never removed here, even when this call made it.
            if (errno == EWOULDBLOCK) {
                inUse = true;
                close(fd);
                return nullptr;
            }
            // A file system that has no locks: the file is taken without one.
            ok = errno == ENOLCK || errno == ENOTSUP || errno == EOPNOTSUPP || errno == EINVAL;
        }
        if (ok && (lstat(path, &named) != 0 || held.st_dev != named.st_dev ||
                   held.st_ino != named.st_ino)) {
            close(fd);  // the holder removed it meanwhile: the name gives another file, or none
            continue;
        }
        FILE* file = ok && ftruncate(fd, 0) == 0 ? fdopen(fd, "w+b") : nullptr;
        if (file) return file;
        if (created) unlink(path);
        close(fd);
        return nullptr;
    }
    inUse = true;
    return nullptr;
#endif
}

// Removes a file opened by OpenHeldFile and closes its stream, holding it until its name is
// gone: elsewhere the name is removed first and the lock ends with the close; on Windows a
// file that no one shares cannot be removed while open, so it is closed first (should another
// open it in between, the removal fails and the file is the other's).
inline void RemoveHeldFile(FILE* file, const char* path) {
    if (!file) return;
#ifdef _WIN32
    std::fclose(file);
    std::remove(path);
#else
    std::remove(path);
    std::fclose(file);
#endif
}
