// Template reading for the section writers.
#include "sections/section_io.h"

#include <vector>

#include "messages.h"
#include "trackstream.h"

namespace sections {

namespace {
const char kFileTooShort[] = " is too short: it must hold at least ";
const char kBytes[] = " bytes";
}  // namespace

CStr TooShortMessage(const char* fileName, long minimum) {
    CStr count;
    count.printf("%ld", minimum);
    return CStr("File ") + fileName + kFileTooShort + count + kBytes;
}

CStr UnopenedMessage(InputFile::Status status, const char* name) {
    return CStr(status == InputFile::Status::Folder ? messages::kUnableToReadFile
                                                    : messages::kUnableToOpenFile) +
           name;
}

CopyResult CopyWholeWords(InputFile& in, FILE* out) {
    std::vector<unsigned char> buffer(64 * 1024);
    uint64_t left = in.Left() - in.Left() % 4;
    while (left > 0) {
        const std::size_t n = left < buffer.size() ? static_cast<std::size_t>(left) : buffer.size();
        if (!in.Read(buffer.data(), n)) return CopyResult::ReadFailed;
        if (!track::WriteBytes(out, buffer.data(), n)) return CopyResult::WriteFailed;
        left -= n;
    }
    return CopyResult::Copied;
}

}  // namespace sections
