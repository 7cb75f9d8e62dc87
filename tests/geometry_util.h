// Small helpers of the geometry tests (whose exporter is fixtures::ExporterHarness): a reader
// of what the writers wrote, faces and their smoothing groups.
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

#include "fixtures.h"
#include "memscene.h"
#include "trackstream.h"
#include "zetexp.h"

namespace geomtest {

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
