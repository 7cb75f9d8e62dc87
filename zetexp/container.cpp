// The track container: the stream padded to whole 16380-byte blocks, the twelve header words
// over its first 48 bytes, and the output file made of the stream's blocks, every word XOR-ed
// with the output key and each block followed by the plain sum of its words.
#include <cctype>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "messages.h"
#include "output_file.h"
#include "trackstream.h"
#include "zetexp.h"

namespace {

// The marker that ends the name of an output being written, "~zt" and then one of these
// characters: the first that gives a name not taken, and never the chosen name itself.
const char kPartMarkerStart[] = "~zt";
const char kPartMarkerEnds[] = "~-0123456789";
const std::size_t kPartMarkerLength = sizeof kPartMarkerStart;  // with its last character
// After the first name of an output being written, when every name for it is taken.
const char kEveryPartNameTaken[] =
    " and the other names beside it for a track being written are taken (left by interrupted "
    "exports?); remove them";

bool SameLettersAnyCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

const std::size_t kBlockWords = track::kBlockStreamBytes / 4;
// Blocks read from the stream and written to the output at once: about 1 MiB each way.
const std::size_t kBatchBlocks = 64;

}  // namespace

// Until it is complete, the output is written in the chosen file's folder (so that moving it
// over the chosen path is a rename within one folder) under a name exactly as long as the
// chosen file's own, so that any folder and file system that can take the chosen name can take
// this one too: the chosen name with its last four characters (the ".zet") replaced by the
// marker "~zt~", oval.zet giving oval~zt~; no one names a track so. When that name is taken
// (another export to the same path, or one that was killed, holds it), the next attempts end
// the marker in '-', then in a digit. A chosen name that itself ends in a marker (letter case
// aside, which some file systems ignore) is skipped, and a name shorter than the marker takes
// the marker's last characters.
std::string OutputPartPath(const std::string& exportPath, int attempt) {
    const std::size_t slash = exportPath.find_last_of("/\\");
    const std::size_t nameLength =
        slash == std::string::npos ? exportPath.size() : exportPath.size() - slash - 1;
    const std::size_t n = nameLength < kPartMarkerLength ? nameLength : kPartMarkerLength;
    const std::string kept = exportPath.substr(0, exportPath.size() - n);
    const std::string tail = exportPath.substr(exportPath.size() - n);
    for (const char* end = kPartMarkerEnds; *end; ++end) {
        const std::string marker = (kPartMarkerStart + std::string(1, *end)).substr(kPartMarkerLength - n);
        if (SameLettersAnyCase(marker, tail)) continue;
        if (attempt-- == 0) return kept + marker;
    }
    return std::string();  // no name left
}

int ZetExp::PadToBlockSize() {
    FILE* stream = tmpFile.get();
    if (!stream) return 0;
    // Every writer leaves the position at the end; padding always goes after the last byte.
    if (!FileSeek(stream, 0, SEEK_END)) return ReportTrackStreamFailure();
    const int64_t length = FilePosition(stream);
    if (length < 0) return ReportTrackStreamFailure();

    const int64_t rest = length % track::kBlockStreamBytes;
    int64_t padded = length;
    if (rest != 0) {
        // The generator is seeded (and drawn) only when there is something to fill.
        padding.Seed(paddingSeed != 0 ? paddingSeed
                                      : static_cast<uint32_t>(std::time(nullptr)));
        std::vector<unsigned char> fill(static_cast<std::size_t>(track::kBlockStreamBytes - rest));
        for (unsigned char& b : fill) b = static_cast<unsigned char>(padding.Next() % 255);
        std::fwrite(fill.data(), 1, fill.size(), stream);
        padded += static_cast<int64_t>(fill.size());
    }
    // Word 0: the size of the output file, the padded stream plus one checksum per block.
    header[0] = static_cast<int32_t>(static_cast<uint32_t>(track::OutputOffset(padded)));
    return 0;
}

int ZetExp::WriteHeader() {
    FILE* stream = tmpFile.get();
    if (!stream) return 0;
    // A seek, not a rewind: the stream's error flag stays, so that a failed write of the
    // padding is still seen by the check that follows.
    if (!FileSeek(stream, 0, SEEK_SET)) return ReportTrackStreamFailure();
    for (int32_t word : header) track::WriteInt32(stream, word);
    return 0;
}

int ZetExp::ReportOutputFailure() {
    return Fail("%s%s", messages::kUnableToWriteFile, exportPath.data());
}

int ZetExp::WriteOutputFile() {
    FILE* stream = tmpFile.get();
    if (!stream || !FileSeek(stream, 0, SEEK_SET)) return ReportTrackStreamFailure();
    std::clearerr(stream);

    // The file the track replaces: the chosen path's, or the one that a link there names (the
    // link stays, and names the new track). Anything but a regular file that may be written
    // (a folder, a FIFO, a device, a read-only file), and this export's own track stream, cannot
    // take the track.
    ReplaceTarget target;
    if (!FindReplaceTarget(exportPath.data(), target) || IsSameFile(stream, target))
        return Fail("%s", messages::kUnableToOpenOutputFile);
    // Written as a new file of this export's own beside it, so that an earlier track stays
    // untouched until the new one is complete.
    const OwnedFile::Created created = outFile.CreateBeside(target, OutputPartPath);
    // Every name taken: files that killed exports left, most likely, which no export removes
    // (they may be a user's): the user is told which, so that they can be.
    if (created == OwnedFile::Created::NameTaken)
        return Fail("%s: %s%s", messages::kUnableToOpenOutputFile,
                    OutputPartPath(target.path).c_str(), kEveryPartNameTaken);
    if (created != OwnedFile::Created::Yes) return Fail("%s", messages::kUnableToOpenOutputFile);

    // Many blocks at a time: 4095 stream words in for each, its 4095 scrambled words and their
    // sum out. The words are held as they lie in the files and converted from and to their
    // little-endian order word by word.
    std::vector<uint32_t> in(kBatchBlocks * kBlockWords);
    std::vector<uint32_t> out(kBatchBlocks * (kBlockWords + 1));
    const std::size_t inBytes = in.size() * 4;
    for (;;) {
        const std::size_t got = std::fread(in.data(), 1, inBytes, stream);
        if (std::ferror(stream)) return Fail("%s%s", messages::kUnableToReadFile, tmpPath.data());
        // A padded stream ends on a block boundary. One that does not was cut short while it
        // was padded (a full disk, say): it is no track, and must not take the place of one.
        if (got % track::kBlockStreamBytes != 0) return ReportTrackStreamFailure();
        const std::size_t blocks = got / track::kBlockStreamBytes;
        for (std::size_t b = 0; b < blocks; ++b) {
            const uint32_t* from = &in[b * kBlockWords];
            uint32_t* to = &out[b * (kBlockWords + 1)];
            uint32_t sum = 0;
            for (std::size_t w = 0; w < kBlockWords; ++w) {
                const uint32_t word = track::FromLittleEndian(from[w]);
                sum += word;
                to[w] = track::ToLittleEndian(word ^ track::kOutputKey);
            }
            to[kBlockWords] = track::ToLittleEndian(sum);  // the checksum goes out plain
        }
        const std::size_t n = blocks * track::kBlockOutputBytes;
        if (n != 0 && std::fwrite(out.data(), 1, n, outFile.get()) != n) return ReportOutputFailure();
        if (got < inBytes) break;
    }

    // The output is pushed to the disk before it takes the target's place. The move is the
    // commit point: once it has happened the export has succeeded; before it, nothing at the
    // chosen path has changed.
    if (!outFile.MoveOver(target.path)) return ReportOutputFailure();
    return 0;
}
