// Game files for the section writers: opened, checked and copied.
#include "sections/section_io.h"

#include <vector>

#include "messages.h"
#include "trackstream.h"

namespace sections {

int OpenGameFile(ZetExp& exporter, InputFile& in, const char* path, const char* name,
                 long minimum) {
    if (in.Open(path) != InputFile::Status::Opened)
        return exporter.Fail("%s%s", messages::kUnableToOpenFile, name);
    // Compared with what is left right after opening, so a caller reading up to `minimum` bytes
    // next finds them all.
    if (in.Left() < static_cast<uint64_t>(minimum)) {
        // Callers return at once on 1 without closing `in`, so it is closed here.
        in.Close();
        return exporter.Fail("File %s is too short: it must hold at least %ld bytes", name,
                             minimum);
    }
    return 0;
}

CopyResult CopyWholeWords(InputFile& in, FILE* out) {
    std::vector<unsigned char> buffer(64 * 1024);
    // Rounded down to whole words: with 10 bytes left, 8 are copied and the last 2 are never read.
    uint64_t left = in.Left() - in.Left() % 4;
    while (left > 0) {
        // Each pass moves at most the 64 KiB buffer, so the cast to size_t loses nothing.
        const std::size_t n = left < buffer.size() ? static_cast<std::size_t>(left) : buffer.size();
        if (!in.Read(buffer.data(), n)) return CopyResult::ReadFailed;
        if (!track::WriteBytes(out, buffer.data(), n)) return CopyResult::WriteFailed;
        left -= n;
    }
    return CopyResult::Copied;
}

}  // namespace sections
