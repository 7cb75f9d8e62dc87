/*
 * Hands a FaultyFile's descriptor to a stdio stream through fopencookie, so each read, write, seek
 * and close of the stream runs one of four callbacks. The write and seek callbacks check the
 * object's flags before they touch the real file.
 */
#include "faulty_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace fixtures {
namespace {

ssize_t ReadCookie(void* cookie, char* buffer, size_t size) {
    return read(static_cast<FaultyFile*>(cookie)->fd, buffer, size);
}

ssize_t WriteCookie(void* cookie, const char* buffer, size_t size) {
    FaultyFile* file = static_cast<FaultyFile*>(cookie);
    if (file->failingWrites) {
        // Returning -1 makes stdio count a failed write and set the stream's error indicator, with
        // errno reading as a full disk.
        errno = ENOSPC;
        return -1;
    }
    const ssize_t n = write(file->fd, buffer, size);
    return n < 0 ? 0 : n;  // the stream sees a short write as an error
}

// The stream asks here for every position it reports, and for every seek.
int SeekCookie(void* cookie, off64_t* offset, int whence) {
    FaultyFile* file = static_cast<FaultyFile*>(cookie);
    if (file->failingSeeks) {
        errno = EIO;
        return -1;
    }
    const off64_t result = lseek64(file->fd, *offset, whence);
    // A failed lseek64 has set errno already, so -1 is passed on as it stands.
    if (result < 0) return -1;
    *offset = result;
    return 0;
}

int CloseCookie(void* cookie) {
    FaultyFile* file = static_cast<FaultyFile*>(cookie);
    const int result = close(file->fd);
    file->fd = -1;
    return result;
}

}  // namespace

FILE* FaultyFile::Open(const std::string& path) {
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    const cookie_io_functions_t functions = {ReadCookie, WriteCookie, SeekCookie, CloseCookie};
    // The object itself is the cookie, so each callback reaches the same flags and descriptor.
    // Truncation comes from O_TRUNC above, not from the mode string.
    FILE* stream = fopencookie(this, "w+", functions);
    if (!stream) {
        // No stream means CloseCookie will never run, so the descriptor is closed here.
        close(fd);
        fd = -1;
    }
    return stream;
}

}  // namespace fixtures
