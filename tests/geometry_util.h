// Small helpers of the geometry tests: an exporter writing into a track stream in a temporary
// folder, a reader of what it wrote, the error line it reported, and a TGA file maker.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "memscene.h"
#include "trackstream.h"
#include "zetexp.h"

namespace geomtest {

// A folder that lives as long as the object.
class ScratchDir {
public:
    ScratchDir() {
        char pattern[] = "/tmp/zetgeomXXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made ? made : "/tmp";
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// An exporter set up as the export driver leaves it before the writers run: the track stream
// open in a scratch folder, which is also the current directory of the error file.
struct Exporter {
    ScratchDir dir;
    mem::Scene scene;
    ZetExp exp;

    Exporter() {
        exp.tmpPath = CStr(dir.File("zetExp.tmp"));
        exp.tmpFile.reset(std::fopen(exp.tmpPath.data(), "w+b"));
        exp.currentDir = CStr(dir.path() + "/");
        exp.ip = &scene;
        exp.baseName = "mytrack";
    }

    // Everything the stream holds so far.
    std::vector<unsigned char> Bytes() {
        std::vector<unsigned char> bytes;
        FILE* f = exp.tmpFile.get();
        if (!f) return bytes;
        std::fflush(f);
        const long end = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        bytes.resize(static_cast<std::size_t>(end));
        const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
        bytes.resize(got);
        std::fseek(f, 0, SEEK_END);
        return bytes;
    }

    // The line of the error file, without its line end; "" when nothing was reported.
    std::string Error() const {
        std::ifstream in(dir.File("zetExpError.txt"));
        std::string line;
        std::getline(in, line);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }

    // Makes the node a sector of this export.
    void AddSector(INode* node) { exp.sectorNodes.push_back(node); }
};

// The bytes a writer has put into a buffer.
inline std::vector<unsigned char> BufferBytes(const track::Buffer& out) {
    return std::vector<unsigned char>(out.Data(), out.Data() + out.Size());
}

// Reads the fields of a track stream in order.
class Reader {
public:
    explicit Reader(std::vector<unsigned char> bytes, std::size_t at = 0) : b_(std::move(bytes)), at_(at) {}
    int32_t I32() {
        need(4);
        const int32_t v = static_cast<int32_t>(track::ReadUInt32(&b_[at_]));
        at_ += 4;
        return v;
    }
    uint32_t U32() { return static_cast<uint32_t>(I32()); }
    unsigned Byte() { need(1); return b_[at_++]; }
    unsigned Word() { const unsigned lo = Byte(); return lo | (Byte() << 8); }
    std::string Str() {
        const unsigned n = Byte();
        std::string s;
        for (unsigned i = 0; i < n; ++i) s += static_cast<char>(Byte() ^ (255 - i));
        return s;
    }
    std::string Raw(std::size_t n) {
        need(n);
        std::string s(reinterpret_cast<const char*>(&b_[at_]), n);
        at_ += n;
        return s;
    }
    std::vector<int32_t> I32s(int n) {
        std::vector<int32_t> v;
        for (int i = 0; i < n; ++i) v.push_back(I32());
        return v;
    }
    void Skip(std::size_t n) { need(n); at_ += n; }
    std::size_t Left() const { return b_.size() - at_; }
    std::size_t At() const { return at_; }

private:
    void need(std::size_t n) {
        if (at_ + n > b_.size()) throw std::runtime_error("track stream ends early");
    }
    std::vector<unsigned char> b_;
    std::size_t at_;
};

// The 18-byte TGA header fields a test may change.
struct TgaHeader {
    unsigned char idLength = 0;
    unsigned char colourMapType = 0;
    unsigned char imageType = 2;
    unsigned colourMapLength = 0;
    unsigned char colourMapEntryBits = 0;
    unsigned width = 0, height = 0;  // 0: the edge
    unsigned char depth = 24;
    unsigned char descriptor = 0;
};

// Pixel i (stored order) as blue, green, red.
typedef std::function<uint32_t(int)> PixelFn;
inline uint32_t DefaultPixel(int i) { return static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFFu; }

// Writes a TGA file; the ID field and colour map the header declares are filled with 0xEE;
// pixelCount < 0 writes edge*edge pixels; trailing bytes are appended after the pixels.
inline void WriteTga(const std::string& path, int edge, TgaHeader h = TgaHeader(),
                     int pixelCount = -1, const std::string& trailing = "",
                     PixelFn pixel = DefaultPixel) {
    std::string bytes(18, '\0');
    const unsigned w = h.width ? h.width : static_cast<unsigned>(edge);
    const unsigned hh = h.height ? h.height : static_cast<unsigned>(edge);
    bytes[0] = static_cast<char>(h.idLength);
    bytes[1] = static_cast<char>(h.colourMapType);
    bytes[2] = static_cast<char>(h.imageType);
    bytes[5] = static_cast<char>(h.colourMapLength & 0xFF);
    bytes[6] = static_cast<char>(h.colourMapLength >> 8);
    bytes[7] = static_cast<char>(h.colourMapEntryBits);
    bytes[12] = static_cast<char>(w & 0xFF);
    bytes[13] = static_cast<char>(w >> 8);
    bytes[14] = static_cast<char>(hh & 0xFF);
    bytes[15] = static_cast<char>(hh >> 8);
    bytes[16] = static_cast<char>(h.depth);
    bytes[17] = static_cast<char>(h.descriptor);
    bytes.append(h.idLength, '\xEE');
    if (h.colourMapType)
        bytes.append(h.colourMapLength * ((h.colourMapEntryBits + 7u) / 8u), '\xEE');
    const int n = pixelCount < 0 ? edge * edge : pixelCount;
    for (int i = 0; i < n; ++i) {
        const uint32_t c = pixel(i);
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
        bytes += static_cast<char>((c >> 16) & 0xFF);
    }
    bytes += trailing;
    std::ofstream(path, std::ios::binary) << bytes;
}

// A mesh face with its vertices, smoothing groups (group n is bit n-1), visible edges, material.
inline Face MakeFace(DWORD a, DWORD b, DWORD c, DWORD smGroup = 0x80000000u, int e0 = 1,
                     int e1 = 1, int e2 = 1, WORD matId = 0) {
    Face f;
    f.setVerts(a, b, c);
    f.setSmGroup(smGroup);
    f.setEdgeVisFlags(e0, e1, e2);
    f.setMatID(matId);
    return f;
}

inline DWORD Groups(std::initializer_list<int> groups) {
    DWORD word = 0;
    for (int g : groups) word |= 1u << (g - 1);
    return word;
}

}  // namespace geomtest
