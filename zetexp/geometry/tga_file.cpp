// TGA header rules and pixel conversion.
#include "geometry/tga_file.h"

#include <memory>

#include "trackstream.h"
#include "zetexp.h"

namespace tga {
namespace {

const std::size_t kHeaderBytes = 18;
const std::size_t kPixelBytes = 3;  // blue, green, red

unsigned Word16(const unsigned char* b) {
    return static_cast<unsigned>(b[0]) | (static_cast<unsigned>(b[1]) << 8);
}

// The colour word of one pixel as ToRgb565 takes it: blue in bits 0-7, green 8-15, red 16-23.
int PixelColour(const unsigned char* bgr) {
    return static_cast<int>(bgr[0]) | (static_cast<int>(bgr[1]) << 8) |
           (static_cast<int>(bgr[2]) << 16);
}

}  // namespace

HeaderCheck CheckHeader(InputFile& file, int edge) {
    unsigned char h[kHeaderBytes];
    // Each test looks only at the bytes it needs, so a file that ends inside its header is
    // reported as short only once a test reaches the missing bytes.
    const std::size_t got =
        file.Left() < kHeaderBytes ? static_cast<std::size_t>(file.Left()) : kHeaderBytes;
    if (!file.Read(h, got)) return HeaderCheck::ReadFailed;
    // Bytes 2-3 as one word: image type 2 (uncompressed true colour), then a zero byte.
    if (got < 4) return HeaderCheck::Truncated;
    if (Word16(h + 2) != 2) return HeaderCheck::NotUncompressed;
    // The width, then the height; the first that differs from the edge fails.
    const unsigned expected = static_cast<unsigned>(edge);
    if (got < 14) return HeaderCheck::Truncated;
    if (Word16(h + 12) != expected) return HeaderCheck::WrongSize;
    if (got < 16) return HeaderCheck::Truncated;
    if (Word16(h + 14) != expected) return HeaderCheck::WrongSize;
    // Bytes 16-17 as one word: 24 bits a pixel, descriptor 0 (no alpha, lower-left origin).
    if (got < 18) return HeaderCheck::Truncated;
    if (Word16(h + 16) != 24) return HeaderCheck::NotRgb24;

    // The pixels follow the image-ID field (byte 0 gives its length) and, when byte 1 says a
    // colour map is present, the map: length (bytes 5-6) entries of entry-size bits (byte 7),
    // each entry taking whole bytes.
    uint64_t skip = h[0];
    if (h[1] != 0) {
        const uint64_t entries = Word16(h + 5);
        const uint64_t entryBytes = (static_cast<uint64_t>(h[7]) + 7u) / 8u;
        skip += entries * entryBytes;
    }
    // The length is known at opening, so a short file is refused before any of its pixels is
    // written.
    const uint64_t pixels = static_cast<uint64_t>(edge) * static_cast<uint64_t>(edge) * kPixelBytes;
    if (file.Left() < skip || file.Left() - skip < pixels) return HeaderCheck::Truncated;
    if (!file.Skip(skip)) return HeaderCheck::ReadFailed;
    return HeaderCheck::Ok;
}

CopyResult CopyPixels(InputFile& file, int edge, FILE* out) {
    // A whole image is at most 256*256 pixels: its bytes are read in one piece, converted in
    // one loop and written in one piece.
    const std::size_t count = static_cast<std::size_t>(edge) * static_cast<std::size_t>(edge);
    // Left uninitialised: every byte is read or written before it is used.
    const std::unique_ptr<unsigned char[]> pixels(new unsigned char[count * kPixelBytes]);
    const std::unique_ptr<unsigned char[]> words(new unsigned char[count * 2]);
    if (!file.Read(pixels.get(), count * kPixelBytes)) return CopyResult::ReadFailed;
    for (std::size_t i = 0; i < count; ++i)
        track::PutWord16(&words[2 * i],
                         static_cast<unsigned>(ZetExp::ToRgb565(PixelColour(&pixels[kPixelBytes * i]))));
    if (!track::WriteBytes(out, words.get(), count * 2)) return CopyResult::WriteFailed;
    return CopyResult::Copied;
}

}  // namespace tga
