// Small helpers of the geometry tests (whose exporter is fixtures::ExporterHarness and whose
// reader is fixtures::ByteReader): a writer's buffer as bytes, faces and their smoothing groups.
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
