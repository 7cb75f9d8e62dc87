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

void IdentityOf(HANDLE h, uint64_t& device, uint64_t& inode) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return;
    device = info.dwVolumeSerialNumber;
    inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

// A regular file on a disk, not a link: what an export may write into.
bool IsPlainDiskFile(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
           !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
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

// Opens for writing without following a link at the last name and without waiting on a FIFO,
// then puts the descriptor back to blocking writes.
int OpenNoFollowNoWait(const char* path, int flags, mode_t mode) {
    const int fd = open(path, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    const int now = fcntl(fd, F_GETFL);
    if (now == -1 || fcntl(fd, F_SETFL, now & ~O_NONBLOCK) == -1) {
        close(fd);
        return -1;
    }
    return fd;
}

#endif

}  // namespace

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
    const HANDLE h = CreateFileA(target.path.c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // A link whose target is missing: the move replaces the link itself.
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    const bool plain = IsPlainDiskFile(h);
    if (plain) IdentityOf(h, target.device, target.inode);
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
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                 nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Created::NameTaken
                                                                           : Created::Failed;
    }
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
    const HANDLE h = CreateFileA(filePath.c_str(), 0,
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
    // A link at the name is opened as itself, and then refused, never followed.
    const HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    if (!IsPlainDiskFile(h) || !SetEndOfFile(h)) {
        CloseHandle(h);
        return nullptr;
    }
    return StreamOf(h, _O_WRONLY | (text ? _O_TEXT : _O_BINARY), text ? "wt" : "wb");
}

FILE* OpenHeldFile(const char* path, bool& inUse) {
    inUse = false;
    if (!path) return nullptr;
    bool created = true;
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE &&
        (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)) {
        // A link at the name is opened as itself, and refused below.
        created = false;
        h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    }
    if (h == INVALID_HANDLE_VALUE) {
        inUse = GetLastError() == ERROR_SHARING_VIOLATION;
        return nullptr;
    }
    FILE* file = nullptr;
    if (IsPlainDiskFile(h) && SetFilePointer(h, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
        SetEndOfFile(h)) {
        file = StreamOf(h, _O_RDWR | _O_BINARY, "w+b");
    } else {
        CloseHandle(h);
    }
    if (!file && created) DeleteFileA(path);
    return file;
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
    // Opened as the write will be, without changing it: a read-only file cannot be; a FIFO that
    // took its place since the look is neither waited on nor taken.
    const int fd = OpenNoFollowNoWait(at.c_str(), O_WRONLY, 0);
    if (fd < 0) return false;
    struct stat s;
    const bool regular = fstat(fd, &s) == 0 && S_ISREG(s.st_mode);
    close(fd);
    if (!regular) return false;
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
    // Exclusive creation fails on any name that is taken, a link (even a dangling one) or a FIFO
    // included: nothing that stands there is opened.
    const int fd = OpenNoFollowNoWait(path.c_str(), O_WRONLY | O_CREAT | O_EXCL,
                                      mode != 0 ? 0600 : 0666);
    if (fd < 0) return errno == EEXIST ? Created::NameTaken : Created::Failed;
    struct stat s;
    FILE* stream = nullptr;
    // The bits of the file it replaces; a file system that keeps none may refuse them.
    if (mode != 0) (void)fchmod(fd, static_cast<mode_t>(mode));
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
    const int fd = OpenNoFollowNoWait(path, O_WRONLY | O_CREAT, 0666);
    if (fd < 0) return nullptr;
    struct stat s;
    // Emptied only once it is known to be a regular file.
    FILE* file = fstat(fd, &s) == 0 && S_ISREG(s.st_mode) && ftruncate(fd, 0) == 0
                     ? fdopen(fd, "w")
                     : nullptr;
    if (!file) close(fd);
    return file;
}

FILE* OpenHeldFile(const char* path, bool& inUse) {
    inUse = false;
    if (!path) return nullptr;
    // Each new round follows a removal by the holder; another export that keeps coming holds it.
    for (int round = 0; round < 8; ++round) {
        bool created = true;
        int fd = OpenNoFollowNoWait(path, O_RDWR | O_CREAT | O_EXCL, 0666);
        if (fd < 0 && errno == EEXIST) {
            created = false;
            fd = OpenNoFollowNoWait(path, O_RDWR, 0);
            if (fd < 0 && errno == ENOENT) continue;  // removed between the two opens
        }
        if (fd < 0) return nullptr;
        struct stat held, named;
        bool ok = fstat(fd, &held) == 0 && S_ISREG(held.st_mode);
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
}

void RemoveHeldFile(FILE* file, const char* path) {
    if (!file) return;
    std::remove(path);
    std::fclose(file);
}

#endif

bool OwnedFile::CreateBeside(const ReplaceTarget& target,
                             std::string (*nameAt)(const std::string& targetPath, int attempt)) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const Created created = Create(nameAt(target.path, attempt), target.exists ? target.mode : 0);
        if (created == Created::Yes) return true;
        if (created == Created::Failed) return false;
    }
    return false;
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
