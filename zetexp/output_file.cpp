// Creating, replacing and opening the files that an export writes.
#include "output_file.h"

#include "zetwin32.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>
#endif

namespace {

// New names tried beside a target before giving up: another export to the same path, or
// files that killed exports left, may hold the first ones.
const int kNameAttempts = 8;
// Rounds of opening a file that an export holds, while its name keeps being removed under the
// open (its holder ending, or a second name of another file taken away).
const int kHoldRounds = 8;

#ifdef _WIN32

// The last name of a path once its links are followed, from the system's call for it, which
// older systems lack: it is looked up when needed, so that the plug-in loads without it. Empty
// when it cannot be told.
std::string FinalPathOf(const char* path) {
    typedef DWORD(WINAPI * FinalPathFn)(HANDLE, LPSTR, DWORD, DWORD);
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    const FARPROC proc = kernel ? GetProcAddress(kernel, "GetFinalPathNameByHandleA") : nullptr;
    if (!proc) return std::string();
    const FinalPathFn finalPath =
        reinterpret_cast<FinalPathFn>(reinterpret_cast<void (*)()>(proc));
    const HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::string();
    char buffer[4 * MAX_PATH];
    const DWORD n = finalPath(h, buffer, sizeof buffer, 0);
    CloseHandle(h);
    if (n == 0 || n >= sizeof buffer) return std::string();
    std::string s(buffer, n);
    // The call names the file in the system's long form: \\?\C:\... or \\?\UNC\server\...
    if (s.compare(0, 8, "\\\\?\\UNC\\") == 0) return "\\\\" + s.substr(8);
    if (s.compare(0, 4, "\\\\?\\") == 0) return s.substr(4);
    return s;
}

// The reparse tag of an open file that carries one. Newer systems tell it of the handle itself
// (the call is looked up when needed, so that the plug-in loads without it); older ones in the
// find-file data of its name. False when it cannot be told.
bool ReparseTagOf(HANDLE h, const char* path, DWORD& tag) {
    // The attribute-and-tag class of the call, and what it fills.
    const int kAttributeTagInfo = 9;
    struct AttributeTagInfo {
        DWORD attributes;
        DWORD reparseTag;
    };
    typedef BOOL(WINAPI * FileInfoFn)(HANDLE, int, LPVOID, DWORD);
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    const FARPROC proc = kernel ? GetProcAddress(kernel, "GetFileInformationByHandleEx") : nullptr;
    if (proc) {
        AttributeTagInfo info;
        if (reinterpret_cast<FileInfoFn>(reinterpret_cast<void (*)()>(proc))(
                h, kAttributeTagInfo, &info, sizeof info)) {
            tag = (info.attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? info.reparseTag : 0;
            return true;
        }
    }
    WIN32_FIND_DATAA data;
    const HANDLE find = FindFirstFileA(path, &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    tag = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? data.dwReserved0 : 0;
    return true;
}

void IdentityOf(const BY_HANDLE_FILE_INFORMATION& info, uint64_t& device, uint64_t& inode) {
    device = info.dwVolumeSerialNumber;
    inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

void IdentityOf(HANDLE h, uint64_t& device, uint64_t& inode) {
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info)) IdentityOf(info, device, inode);
}

// A regular file on a disk, not a link: what an export may write into. A reparse point that is
// no link (a cloud-synced file, say) is such a file. `info`: what the system tells of it.
bool IsPlainDiskFile(HANDLE h, const char* path, BY_HANDLE_FILE_INFORMATION& info) {
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    DWORD tag = 0;
    return ReparseTagOf(h, path, tag) && !ReparseTagRefused(tag);
}

// Opens the file that stands at `path` for `access`, shared as `share`, only when it is a plain
// disk file: the name itself is looked at first (a link there is opened as itself, never
// followed), then the file is opened again by that name as other programs open it, so that the
// system's handling of a cloud-synced file applies, and kept only while it is still the file
// looked at. INVALID_HANDLE_VALUE with `error`: the system's error, or ERROR_ACCESS_DENIED for
// anything but a plain disk file. `info`: what the system tells of the file opened.
HANDLE OpenExistingPlainFile(const char* path, DWORD access, DWORD share,
                             BY_HANDLE_FILE_INFORMATION& info, DWORD& error) {
    const HANDLE look = CreateFileA(path, FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (look == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return INVALID_HANDLE_VALUE;
    }
    BY_HANDLE_FILE_INFORMATION seen;
    const bool plain = IsPlainDiskFile(look, path, seen);
    CloseHandle(look);
    error = ERROR_ACCESS_DENIED;
    if (!plain) return INVALID_HANDLE_VALUE;
    const HANDLE h = CreateFileA(path, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return INVALID_HANDLE_VALUE;
    }
    uint64_t seenDevice = 0, seenInode = 0, device = 0, inode = 0;
    IdentityOf(seen, seenDevice, seenInode);
    if (IsPlainDiskFile(h, path, info)) IdentityOf(info, device, inode);
    if (device != seenDevice || inode != seenInode || inode == 0) {
        CloseHandle(h);  // another file took the name meanwhile
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

bool NameTaken(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

// Creates a new file at `path`: the name must be free; a link there, even one whose target is
// missing, is taken as it stands, not followed.
HANDLE CreateNewFile(const char* path, DWORD access, DWORD share) {
    return CreateFileA(path, access, share, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// A new file at `path`, or else the plain disk file that stands there, opened as
// OpenExistingPlainFile does; `created` tells which. INVALID_HANDLE_VALUE with `error` as there.
HANDLE CreateOrOpenPlainFile(const char* path, DWORD access, DWORD share,
                             BY_HANDLE_FILE_INFORMATION& info, bool& created, DWORD& error) {
    created = true;
    const HANDLE h = CreateNewFile(path, access, share);
    if (h != INVALID_HANDLE_VALUE) {
        if (IsPlainDiskFile(h, path, info)) return h;
        CloseHandle(h);
        DeleteFileA(path);
        error = ERROR_ACCESS_DENIED;
        return INVALID_HANDLE_VALUE;
    }
    error = GetLastError();
    if (!NameTaken(error)) return INVALID_HANDLE_VALUE;
    created = false;
    return OpenExistingPlainFile(path, access, share, info, error);
}

FILE* StreamOf(HANDLE h, int flags, const char* mode) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags);
    if (fd < 0) {
        CloseHandle(h);
        return nullptr;
    }
    FILE* file = _fdopen(fd, mode);
    if (!file) _close(fd);
    return file;
}

#else

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash + 1);
}

// Every open of a file that the export writes: never through a link at the last name, never
// making a terminal the process's controlling one.
const int kOpenFlags = O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;

// Creates a new file at `path`: exclusive creation fails on any name that is taken, a link
// (even a dangling one) or a FIFO included, so that nothing that stands there is opened. The
// file is new and regular: it needs nothing more.
int CreateNewFile(const char* path, int flags, mode_t mode) {
    return open(path, flags | O_CREAT | O_EXCL | kOpenFlags, mode);
}

// Opens the file that stands at `path` for `flags` (O_WRONLY, O_RDWR) only when it is a regular
// file: what the name holds is looked at first, and anything else (a link, a folder, a FIFO, a
// device) is never opened. Should another file take the name between the look and the open, it
// is refused as well, the open having waited on nothing. -1 with errno ENOENT when nothing
// stands there; `s`: the open file's status.
int OpenExistingRegularFile(const char* path, int flags, struct stat& s) {
    struct stat seen;
    if (lstat(path, &seen) != 0) return -1;
    if (!S_ISREG(seen.st_mode)) {
        errno = EACCES;
        return -1;
    }
    const int fd = open(path, flags | O_NONBLOCK | kOpenFlags);
    if (fd < 0) return -1;
    const int now = fcntl(fd, F_GETFL);
    if (fstat(fd, &s) != 0 || !S_ISREG(s.st_mode) || s.st_dev != seen.st_dev ||
        s.st_ino != seen.st_ino || now == -1 || fcntl(fd, F_SETFL, now & ~O_NONBLOCK) == -1) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

// A new file at `path`, or else the regular file that stands there, opened as
// OpenExistingRegularFile does; `created` tells which. `s`: the open file's status.
int CreateOrOpenRegularFile(const char* path, int flags, struct stat& s, bool& created) {
    created = true;
    const int fd = CreateNewFile(path, flags, 0666);
    if (fd >= 0) {
        if (fstat(fd, &s) == 0) return fd;
        unlink(path);
        close(fd);
        return -1;
    }
    if (errno != EEXIST) return -1;
    created = false;
    return OpenExistingRegularFile(path, flags, s);
}

#endif

}  // namespace

// Name surrogates (bit 29 of the tag) are links of every kind; the Linux subsystem's special
// files carry these four tags.
bool ReparseTagRefused(uint32_t tag) {
    const uint32_t kNameSurrogate = 0x20000000u;
    const uint32_t kSpecialFiles[] = {
        0x80000023u,  // a socket
        0x80000024u,  // a FIFO
        0x80000025u,  // a character device
        0x80000026u,  // a block device
    };
    if (tag & kNameSurrogate) return true;
    for (uint32_t special : kSpecialFiles)
        if (tag == special) return true;
    return false;
}

bool IsSameFile(const ReplaceTarget& a, const ReplaceTarget& b) {
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

#ifdef _WIN32

bool FindReplaceTarget(const char* path, ReplaceTarget& target) {
    target = ReplaceTarget();
    if (!path) return false;
    target.path = path;
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        const std::string finalPath = FinalPathOf(path);
        if (!finalPath.empty()) target.path = finalPath;
    }
    // Opened as the write will be, but shared and untouched: a read-only file, a folder, a
    // file another holds for itself (the track stream of a running export) cannot be.
    const HANDLE h = CreateFileA(target.path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // A link whose target is missing: the move replaces the link itself.
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool plain = IsPlainDiskFile(h, target.path.c_str(), info);
    if (plain) IdentityOf(info, target.device, target.inode);
    CloseHandle(h);
    target.exists = plain;
    return plain;
}

bool IsSameFile(FILE* open, const ReplaceTarget& target) {
    if (!open || !target.exists) return false;
    uint64_t device = 0, inode = 0;
    IdentityOf(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(open))), device, inode);
    return device == target.device && inode == target.inode;
}

OwnedFile::Created OwnedFile::Create(const std::string& path, unsigned) {
    reset();
    const HANDLE h = CreateNewFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
    if (h == INVALID_HANDLE_VALUE) return NameTaken(GetLastError()) ? Created::NameTaken : Created::Failed;
    IdentityOf(h, device, inode);
    FILE* stream = StreamOf(h, _O_WRONLY | _O_BINARY, "wb");
    if (!stream) {
        DeleteFileA(path.c_str());
        return Created::Failed;
    }
    file.reset(stream);
    filePath = path;
    return Created::Yes;
}

// The file is closed first: Windows removes no file that is open without shared deletion.
bool OwnedFile::StillAtItsName() const {
    const HANDLE h = CreateFileA(filePath.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    uint64_t nowDevice = 0, nowInode = 0;
    IdentityOf(h, nowDevice, nowInode);
    CloseHandle(h);
    return nowDevice == device && nowInode == inode;
}

FILE* OpenOwnFileForWriting(const char* path, bool text) {
    if (!path) return nullptr;
    BY_HANDLE_FILE_INFORMATION info;
    DWORD error = 0;
    bool created = false;
    // The access to read what the system tells of the file, besides the write.
    const HANDLE h = CreateOrOpenPlainFile(path, GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ, info, created, error);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    // Emptied only once it is known to be a file of one name: a second name of another file is
    // not this export's to write.
    if (info.nNumberOfLinks != 1 || !SetEndOfFile(h)) {
        CloseHandle(h);
        return nullptr;
    }
    return StreamOf(h, _O_WRONLY | (text ? _O_TEXT : _O_BINARY), text ? "wt" : "wb");
}

FILE* OpenHeldFile(const char* path, bool& inUse) {
    inUse = false;
    if (!path) return nullptr;
    for (int round = 0; round < kHoldRounds; ++round) {
        BY_HANDLE_FILE_INFORMATION info;
        DWORD error = 0;
        bool created = false;
        const HANDLE h =
            CreateOrOpenPlainFile(path, GENERIC_READ | GENERIC_WRITE, 0, info, created, error);
        if (h == INVALID_HANDLE_VALUE) {
            if (!created && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND))
                continue;  // removed between the two opens
            inUse = error == ERROR_SHARING_VIOLATION;
            return nullptr;
        }
        if (info.nNumberOfLinks > 1) {
            // A second name of another file, held by no export now that this one has it: the
            // name is taken away, the file keeps its other names. It must be closed first; should
            // another export open it in between, that one holds it, and the removal fails.
            CloseHandle(h);
            if (!DeleteFileA(path)) {
                inUse = GetLastError() == ERROR_SHARING_VIOLATION;
                return nullptr;
            }
            continue;
        }
        FILE* file = nullptr;
        if (SetFilePointer(h, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER && SetEndOfFile(h)) {
            file = StreamOf(h, _O_RDWR | _O_BINARY, "w+b");
        } else {
            CloseHandle(h);
        }
        if (!file && created) DeleteFileA(path);
        return file;
    }
    inUse = true;
    return nullptr;
}

void RemoveHeldFile(FILE* file, const char* path) {
    if (!file) return;
    std::fclose(file);
    std::remove(path);
}

#else

bool FindReplaceTarget(const char* path, ReplaceTarget& target) {
    target = ReplaceTarget();
    if (!path || !*path) return false;
    std::string at = path;
    // As the system itself follows links when it opens a path: at most 40 in a row.
    for (int links = 0;; ++links) {
        struct stat s;
        if (lstat(at.c_str(), &s) != 0) {
            if (errno != ENOENT) return false;
            target.path = at;  // nothing there yet: a dangling link makes its target
            return true;
        }
        if (!S_ISLNK(s.st_mode)) break;
        if (links == 40) return false;
        std::vector<char> buffer(static_cast<std::size_t>(s.st_size > 0 ? s.st_size : PATH_MAX) + 1);
        const ssize_t n = readlink(at.c_str(), buffer.data(), buffer.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return false;
        const std::string next(buffer.data(), static_cast<std::size_t>(n));
        at = next[0] == '/' ? next : FolderOf(at) + next;
    }
    // Opened as the write will be, without changing it, and only once it is seen to be a
    // regular file: a FIFO or a device is never opened, a read-only file cannot be.
    struct stat s;
    const int fd = OpenExistingRegularFile(at.c_str(), O_WRONLY, s);
    if (fd < 0) return false;
    close(fd);
    target.path = at;
    target.exists = true;
    target.mode = static_cast<unsigned>(s.st_mode & 0777);
    target.device = static_cast<uint64_t>(s.st_dev);
    target.inode = static_cast<uint64_t>(s.st_ino);
    return true;
}

bool IsSameFile(FILE* open, const ReplaceTarget& target) {
    struct stat s;
    if (!open || !target.exists || fstat(fileno(open), &s) != 0) return false;
    return static_cast<uint64_t>(s.st_dev) == target.device &&
           static_cast<uint64_t>(s.st_ino) == target.inode;
}

OwnedFile::Created OwnedFile::Create(const std::string& path, unsigned mode) {
    reset();
    // Made with the bits of the file it replaces, less the umask, then given them whole: a file
    // system that keeps no bits, or refuses the second step, leaves what the first gave.
    const int fd = CreateNewFile(path.c_str(), O_WRONLY, mode != 0 ? static_cast<mode_t>(mode) : 0666);
    if (fd < 0) return errno == EEXIST ? Created::NameTaken : Created::Failed;
    if (mode != 0) (void)fchmod(fd, static_cast<mode_t>(mode));
    struct stat s;
    FILE* stream = nullptr;
    if (fstat(fd, &s) == 0) stream = fdopen(fd, "wb");
    if (!stream) {
        unlink(path.c_str());
        close(fd);
        return Created::Failed;
    }
    file.reset(stream);
    filePath = path;
    device = static_cast<uint64_t>(s.st_dev);
    inode = static_cast<uint64_t>(s.st_ino);
    return Created::Yes;
}

bool OwnedFile::StillAtItsName() const {
    struct stat s;
    return lstat(filePath.c_str(), &s) == 0 && static_cast<uint64_t>(s.st_dev) == device &&
           static_cast<uint64_t>(s.st_ino) == inode;
}

FILE* OpenOwnFileForWriting(const char* path, bool) {
    if (!path) return nullptr;
    struct stat s;
    bool created = false;
    const int fd = CreateOrOpenRegularFile(path, O_WRONLY, s, created);
    if (fd < 0) return nullptr;
    // Emptied only once it is known to be a file of one name: a second name of another file is
    // not this export's to write.
    FILE* file = s.st_nlink == 1 && ftruncate(fd, 0) == 0 ? fdopen(fd, "w") : nullptr;
    if (file) return file;
    if (created) unlink(path);
    close(fd);
    return nullptr;
}

FILE* OpenHeldFile(const char* path, bool& inUse) {
    inUse = false;
    if (!path) return nullptr;
    for (int round = 0; round < kHoldRounds; ++round) {
        struct stat held, named;
        bool created = false;
        const int fd = CreateOrOpenRegularFile(path, O_RDWR, held, created);
        if (fd < 0) {
            if (!created && errno == ENOENT) continue;  // removed between the two opens
            return nullptr;
        }
        bool ok = true;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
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
        if (ok && named.st_nlink > 1) {
            // A second name of another file, held by no export now that this one has it: the
            // name is taken away, the file keeps its other names, and a new file is made.
            const bool removed = unlink(path) == 0;
            close(fd);
            if (removed) continue;
            return nullptr;
        }
        FILE* file = ok && ftruncate(fd, 0) == 0 ? fdopen(fd, "w+b") : nullptr;
        if (file) return file;
        if (created) unlink(path);
        close(fd);
        return nullptr;
    }
    inUse = true;
    return nullptr;
}

void RemoveHeldFile(FILE* file, const char* path) {
    if (!file) return;
    std::remove(path);
    std::fclose(file);
}

#endif

OwnedFile::Created OwnedFile::CreateBeside(
    const ReplaceTarget& target, std::string (*nameAt)(const std::string& targetPath, int attempt)) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = nameAt(target.path, attempt);
        if (name.empty()) break;
        const Created created = Create(name, target.exists ? target.mode : 0);
        if (created != Created::NameTaken) return created;
    }
    return Created::NameTaken;
}

bool OwnedFile::MoveOver(const std::string& target) {
    if (!*this) return false;
    const bool flushed = FlushFileToDisk(file.get());
    const bool closed = std::fclose(file.release()) == 0;
    // Should another file have taken this one's name meanwhile, it is not this export's to move.
    if (!flushed || !closed || !StillAtItsName()) return false;
    if (!MoveFileExA(filePath.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return false;
    filePath.clear();
    return true;
}

void OwnedFile::reset() {
    file.reset();
    if (filePath.empty()) return;
    if (StillAtItsName()) std::remove(filePath.c_str());
    filePath.clear();
}
