// Encodings of the track stream. Every byte that a writer appends goes through one of these:
// each value is laid down little-endian by shifts, whatever the machine's own byte order.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace track {

// A real value to a 32-bit integer: truncated toward zero to a 64-bit integer, of which the low
// 32 bits are kept (so values outside the 32-bit range wrap). A value beyond the 64-bit range,
// or not a number, gives 0. Defined for every input.
inline int32_t TruncToInt32(double value) {
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return 0;
    const int64_t wide = static_cast<int64_t>(value);  // in range: truncation toward zero
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wide)));
}
// The scene's coordinates are floats: each is widened to double, exactly, and converted so.
inline int32_t TruncToInt32(float value) { return TruncToInt32(static_cast<double>(value)); }

// 16.16 fixed point: the value times 65536, converted by the rule above.
inline int32_t ToFixed1616(double value) { return TruncToInt32(value * 65536.0); }

// Whether the value has a 16.16 word of its own: its product by 65536 (exact, a power of two),
// truncated toward zero, lies within the 32-bit range, so that the rule above keeps it whole
// instead of wrapping it. For a float that is -32768 up to the largest float below 32768;
// an infinity or not-a-number has none.
inline bool FitsFixed1616(double value) {
    const double truncated = std::trunc(value * 65536.0);
    return truncated >= -2147483648.0 && truncated <= 2147483647.0;
}
inline bool FitsFixed1616(float value) { return FitsFixed1616(static_cast<double>(value)); }

inline void WriteByte(FILE* f, unsigned value) { std::fputc(static_cast<int>(value & 0xFFu), f); }

// A 16-bit word into 2 bytes of a buffer, for writers that lay down many words at once.
inline void PutWord16(unsigned char* b, unsigned value) {
    b[0] = static_cast<unsigned char>(value & 0xFFu);
    b[1] = static_cast<unsigned char>((value >> 8) & 0xFFu);
}

// Bytes as they are; false when the stream has failed: it did not take them all, or a write
// failed, now or earlier, and set its error flag (an unbuffered stream may count bytes as taken
// that its file refused).
inline bool WriteBytes(FILE* f, const unsigned char* bytes, std::size_t n) {
    return std::fwrite(bytes, 1, n, f) == n && !std::ferror(f);
}

inline void WriteInt32(FILE* f, int32_t value) {
    const uint32_t u = static_cast<uint32_t>(value);
    const unsigned char b[4] = {static_cast<unsigned char>(u & 0xFFu),
                                static_cast<unsigned char>((u >> 8) & 0xFFu),
                                static_cast<unsigned char>((u >> 16) & 0xFFu),
                                static_cast<unsigned char>((u >> 24) & 0xFFu)};
    std::fwrite(b, 1, 4, f);
}

// A real value as 16.16 fixed point.
inline void WriteFixed(FILE* f, double value) { WriteInt32(f, ToFixed1616(value)); }
inline void WriteFixed(FILE* f, float value) { WriteFixed(f, static_cast<double>(value)); }

// A raw text field: the text's characters without length or terminator, then zero bytes up
// to the field's width. The caller makes sure the text fits.
inline void WriteRawField(FILE* f, const char* text, std::size_t width) {
    std::size_t n = std::strlen(text);
    if (n > width) n = width;
    std::fwrite(text, 1, n, f);
    for (std::size_t i = n; i < width; ++i) std::fputc(0, f);
}

// The TrackString of the text's first n characters (n at most 255) into out[0..n]: the length
// byte, then character i XOR (255 - i).
inline void EncodeTrackString(const char* text, std::size_t n, unsigned char* out) {
    out[0] = static_cast<unsigned char>(n);
    for (std::size_t i = 0; i < n; ++i)
        out[1 + i] = static_cast<unsigned char>(static_cast<unsigned char>(text[i]) ^ (255u - i));
}

// Fields of the track stream gathered in memory, in the encodings above, and written to the
// stream in one piece. The writers of large sections fill one per piece (a sector's head,
// its face records, ...), so that the stream sees a few large writes instead of one per value,
// and a count that precedes what it counts is written once it is known.
class Buffer {
public:
    void Int32(int32_t value) {
        const uint32_t u = static_cast<uint32_t>(value);
        unsigned char* p = Grow(4);
        p[0] = static_cast<unsigned char>(u & 0xFFu);
        p[1] = static_cast<unsigned char>((u >> 8) & 0xFFu);
        p[2] = static_cast<unsigned char>((u >> 16) & 0xFFu);
        p[3] = static_cast<unsigned char>((u >> 24) & 0xFFu);
    }
    void UInt32(uint32_t value) { Int32(static_cast<int32_t>(value)); }
    // A real value as 16.16 fixed point.
    void Fixed(double value) { Int32(ToFixed1616(value)); }
    void Fixed(float value) { Fixed(static_cast<double>(value)); }
    void Byte(unsigned value) { *Grow(1) = static_cast<unsigned char>(value & 0xFFu); }
    // The TrackString of a text of at most 255 characters.
    void String(const char* text) {
        const std::size_t n = std::strlen(text);
        EncodeTrackString(text, n, Grow(1 + n));
    }

    const unsigned char* Data() const { return bytes.data(); }
    std::size_t Size() const { return used; }
    // Empties the buffer; its memory is kept for the next piece.
    void Clear() { used = 0; }
    // Appends the bytes to the stream and empties the buffer. A failed write shows in the
    // stream's error flag.
    void WriteTo(FILE* f) {
        if (used) std::fwrite(bytes.data(), 1, used, f);
        used = 0;
    }

private:
    unsigned char* Grow(std::size_t n) {
        if (bytes.size() - used < n) {
            const std::size_t doubled = bytes.size() * 2;
            bytes.resize(doubled > used + n ? doubled : used + n);
        }
        unsigned char* p = bytes.data() + used;
        used += n;
        return p;
    }
    std::vector<unsigned char> bytes;  // bytes[0, used) hold the fields
    std::size_t used = 0;
};

// Reads a little-endian 32-bit word from 4 bytes.
inline uint32_t ReadUInt32(const unsigned char* b) {
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

// Whether this machine holds a 32-bit word's bytes in memory in the track's order, lowest
// first. Where the compiler does not tell, the words are taken apart byte by byte, which gives
// the same bytes on any machine.
#if defined(__BYTE_ORDER__) && defined(__ORDER_LITTLE_ENDIAN__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kLittleEndianMachine = true;
#else
constexpr bool kLittleEndianMachine = false;
#endif

// The value of the little-endian word whose 4 bytes were copied as they lie into `held`.
inline uint32_t FromLittleEndian(uint32_t held) {
    if (kLittleEndianMachine) return held;
    unsigned char b[4];
    std::memcpy(b, &held, 4);
    return ReadUInt32(b);
}

// What to hold so that the word's 4 bytes lie little-endian in memory: the inverse of the above.
inline uint32_t ToLittleEndian(uint32_t value) {
    if (kLittleEndianMachine) return value;
    const unsigned char b[4] = {static_cast<unsigned char>(value & 0xFFu),
                                static_cast<unsigned char>((value >> 8) & 0xFFu),
                                static_cast<unsigned char>((value >> 16) & 0xFFu),
                                static_cast<unsigned char>((value >> 24) & 0xFFu)};
    uint32_t held;
    std::memcpy(&held, b, 4);
    return held;
}

// Output offset of a track-stream position: the container follows every 16380 stream bytes
// with a 4-byte checksum.
inline int64_t OutputOffset(int64_t position) { return position + (position / 16380) * 4; }

// The 32-bit key XOR-ed into every output word, also stored as header word 11.
constexpr uint32_t kOutputKey = 0x34969FC3u;
// Stream bytes per container block (4095 words) and output bytes per block (with checksum).
constexpr int kBlockStreamBytes = 16380;
constexpr int kBlockOutputBytes = 16384;
// Longest text a TrackString can hold.
constexpr int kMaxTrackString = 255;

}  // namespace track
