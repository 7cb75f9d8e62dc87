// The track stream's masked strings and the one error report through which every writer ends
// a failed export.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "messages.h"
#include "output_file.h"
#include "trackstream.h"
#include "zetexp.h"
#include "zettext.h"

namespace {

const char kErrorFileName[] = "zetExpError.txt";
// Characters of a refused text quoted in its message.
const std::size_t kQuotedChars = 40;

}  // namespace

// TrackString: a length byte, then character i XOR (255 - i). The length byte counts at most
// 255 characters, so a longer text cannot be written at all.
int ZetExp::WriteString(const char* text) {
    if (!text) text = "";
    const std::size_t n = std::strlen(text);
    if (n > static_cast<std::size_t>(track::kMaxTrackString))
        return Fail("Text too long for the track file (over 255 characters): %.*s...",
                    static_cast<int>(kQuotedChars), text);
    unsigned char bytes[1 + track::kMaxTrackString];
    track::EncodeTrackString(text, n, bytes);
    if (tmpFile) std::fwrite(bytes, 1, 1 + n, tmpFile.get());
    return 0;
}

// Leaves the message as the one line of the error file, then ends everything the export has
// under way: the progress bar, the exporter's own streams and its temporary files. Clean-up
// happens whether or not the error file could be written, so that a failed export never
// leaves a progress bar up or a temporary file behind. Only a track stream that this export
// holds is removed: a zetExp.tmp that it does not hold is another export's.
void ZetExp::ReportError(const char* message) {
    WriteErrorFile(message);
    if (progressStarted) {
        if (ip) ip->ProgressEnd();
        progressStarted = false;
    }
    ReleaseTrackStream();
    outFile.reset();  // closed, and removed while it is still the file this export created
}

int ZetExp::Fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line(n > 0 ? static_cast<std::size_t>(n) + 1 : 1, '\0');
    if (n > 0) std::vsnprintf(&line[0], line.size(), format, args);
    va_end(args);
    line.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    ReportError(line.c_str());
    return 1;
}

// The message is one line whatever names and paths it holds: their control characters are
// written as escapes. A link, a FIFO or anything but a regular file at the error file's name is
// an error file that cannot be opened: nothing is written through it or into it.
void ZetExp::WriteErrorFile(const char* message) {
    FileHandle errorFile(OpenOwnFileForWriting((currentDir + kErrorFileName).data(), true));
    if (errorFile)
        std::fprintf(errorFile.get(), "%s\n", zettext::Printable(message ? message : "").c_str());
}

void ZetExp::ReleaseTrackStream() { RemoveHeldFile(tmpFile.release(), tmpPath.data()); }

int ZetExp::ReportTrackStreamFailure() {
    return Fail("%s%s", messages::kUnableToWriteFile, tmpPath.data());
}

// Writes to the track stream are buffered, so a failure shows once the buffer goes to the
// file: flush, then look at the stream's error flag.
int ZetExp::CheckTrackStream() {
    FILE* stream = tmpFile.get();
    if (!stream) return 0;
    if (std::fflush(stream) != 0 || std::ferror(stream)) return ReportTrackStreamFailure();
    return 0;
}
