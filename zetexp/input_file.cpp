// Opening and bounded reading of the exporter's input files.
#include "input_file.h"

#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdio>

#include "messages.h"

namespace {

// What the system says of a path, or of an open file.
struct FileInfo {
    bool regular = false;
    uint64_t length = 0;
    uint64_t device = 0, inode = 0;  // the file's identity; 0 where the system has none
};

#ifdef _WIN32
FileInfo Describe(const struct _stat64& s) {
    FileInfo info;
    info.regular = (s.st_mode & _S_IFMT) == _S_IFREG;
    info.length = s.st_size > 0 ? static_cast<uint64_t>(s.st_size) : 0;
    return info;  // Windows gives no inode: the open file is checked to be regular only
}
bool InfoOfPath(const char* path, FileInfo& info) {
    struct _stat64 s;
    if (_stat64(path, &s) != 0) return false;
    info = Describe(s);
    return true;
}
bool InfoOfOpenFile(FILE* file, FileInfo& info) {
    struct _stat64 s;
    if (_fstat64(_fileno(file), &s) != 0) return false;
    info = Describe(s);
    return true;
}
FILE* OpenForReading(const char* path) { return std::fopen(path, "rb"); }
#else
FileInfo Describe(const struct stat& s) {
    FileInfo info;
    info.regular = S_ISREG(s.st_mode);
    info.length = s.st_size > 0 ? static_cast<uint64_t>(s.st_size) : 0;
    info.device = static_cast<uint64_t>(s.st_dev);
    info.inode = static_cast<uint64_t>(s.st_ino);
    return info;
}
bool InfoOfPath(const char* path, FileInfo& info) {
    struct stat s;
    if (stat(path, &s) != 0) return false;
    info = Describe(s);
    return true;
}
bool InfoOfOpenFile(FILE* file, FileInfo& info) {
    struct stat s;
    if (fstat(fileno(file), &s) != 0) return false;
    info = Describe(s);
    return true;
}
// Opened without waiting: should a FIFO take the path's place after the look, its open does
// not block for a writer, and the check of the open file refuses it.
FILE* OpenForReading(const char* path) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    const int flags = fcntl(fd, F_GETFL);
    FILE* file = flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1 ? nullptr
                                                                              : fdopen(fd, "rb");
    if (!file) close(fd);
    return file;
}
#endif

}  // namespace

InputFile::Status InputFile::Open(const char* path) {
    file.reset();
    left = 0;
    FileInfo before;
    if (!path || !InfoOfPath(path, before) || !before.regular) return Status::Unopened;
    FileHandle opened(OpenForReading(path));
    // Another file may have taken the path's place between the look and the open.
    FileInfo now;
    if (!opened || !InfoOfOpenFile(opened.get(), now) || !now.regular ||
        now.device != before.device || now.inode != before.inode)
        return Status::Unopened;
    file = std::move(opened);
    left = now.length;
    return Status::Opened;
}

bool InputFile::Read(unsigned char* data, std::size_t n) {
    if (!file || n > left) return false;
    const std::size_t got = std::fread(data, 1, n, file.get());
    left -= got;
    if (got == n) return true;
    left = 0;  // nothing after a failed read is taken
    return false;
}

bool InputFile::Skip(uint64_t n) {
    unsigned char scratch[4096];
    while (n > 0) {
        const std::size_t chunk = n < sizeof scratch ? static_cast<std::size_t>(n) : sizeof scratch;
        if (!Read(scratch, chunk)) return false;
        n -= chunk;
    }
    return true;
}

int InputFile::GetByte() {
    unsigned char c;
    return Read(&c, 1) ? c : EOF;
}

int ReportCopyFailure(ZetExp& exporter, CopyResult result, const char* inputName) {
    if (result == CopyResult::ReadFailed)
        return exporter.Fail("%s%s", messages::kUnableToReadFile, inputName ? inputName : "");
    // The failed write has set the track stream's error flag: the check reports it.
    exporter.CheckTrackStream();
    return 1;
}
