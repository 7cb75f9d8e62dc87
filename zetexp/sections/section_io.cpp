// Template reading for the section writers.
#include "sections/section_io.h"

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

bool ReadPrefix(FILE* in, std::size_t count, std::vector<unsigned char>& data) {
    data.resize(count);
    std::size_t got = 0;
    while (got < count) {
        const std::size_t n = std::fread(data.data() + got, 1, count - got, in);
        if (n == 0) break;
        got += n;
    }
    data.resize(got);
    return std::ferror(in) == 0;
}

void AppendWords(FILE* out, const unsigned char* data, std::size_t count) {
    for (std::size_t i = 0; i + 4 <= count; i += 4) track::WriteUInt32(out, track::ReadUInt32(data + i));
}

bool CopyRemainingWords(FILE* in, FILE* out) {
    std::vector<unsigned char> buffer(64 * 1024);
    std::size_t carried = 0;  // 0 to 3 bytes of an incomplete word, kept at the buffer's start
    for (;;) {
        const std::size_t n = std::fread(buffer.data() + carried, 1, buffer.size() - carried, in);
        if (n == 0) break;
        const std::size_t total = carried + n;
        const std::size_t whole = total - total % 4;
        AppendWords(out, buffer.data(), whole);
        carried = total - whole;
        for (std::size_t i = 0; i < carried; ++i) buffer[i] = buffer[whole + i];
    }
    return std::ferror(in) == 0;
}

}  // namespace sections
