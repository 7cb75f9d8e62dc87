// TGA header rules and pixel reading.
#include "geometry/tga_file.h"

namespace tga {
namespace {

unsigned Word16(const unsigned char* b) {
    return static_cast<unsigned>(b[0]) | (static_cast<unsigned>(b[1]) << 8);
}

// Passes over n bytes; false when the file ends first.
bool Skip(FILE* file, unsigned long n) {
    unsigned char scratch[256];
    while (n > 0) {
        const std::size_t chunk = n < sizeof scratch ? static_cast<std::size_t>(n) : sizeof scratch;
        if (std::fread(scratch, 1, chunk, file) != chunk) return false;
        n -= chunk;
    }
    return true;
}

}  // namespace

HeaderCheck CheckHeader(FILE* file, int edge) {
    unsigned char h[18];
    // Each test looks only at the bytes it needs, so a file that ends inside its header is
    // reported as short only once a test reaches the missing bytes.
    const std::size_t got = std::fread(h, 1, sizeof h, file);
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
    unsigned long skip = h[0];
    if (h[1] != 0) {
        const unsigned long entries = Word16(h + 5);
        const unsigned long entryBytes = (static_cast<unsigned long>(h[7]) + 7u) / 8u;
        skip += entries * entryBytes;
    }
    if (!Skip(file, skip)) return HeaderCheck::Truncated;
    return HeaderCheck::Ok;
}

bool ReadPixels(FILE* file, int edge, std::vector<unsigned char>& pixels) {
    const std::size_t n = static_cast<std::size_t>(edge) * static_cast<std::size_t>(edge) * 3u;
    pixels.resize(n);
    return std::fread(pixels.data(), 1, n, file) == n;
}

}  // namespace tga
