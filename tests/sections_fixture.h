// Helpers of the section writers' tests: the harness with its track stream kept apart, car
// positions and checkpoints in the scene, and the bytes their records should be.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fixtures.h"
#include "memscene.h"
#include "zetexp.h"

namespace sectest {

using fixtures::Bytes;

using fixtures::Put32;
using fixtures::PutBytes;
using fixtures::PutFixed;
using fixtures::PutText;
using fixtures::WriteFileBytes;

// n bytes in which every 4-byte word differs from its neighbours: byte i is (i * 7 + i / 251)
// mod 256, so a run copied from the wrong place shows.
inline Bytes PatternBytes(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return b;
}

// The section writers' harness: the track stream apart from the exporter's temporary path,
// so that what was written before an error can still be read after the error report has
// removed the temporary file.
struct Rig : fixtures::ExporterHarness {
    explicit Rig(const std::string& base = "track01") : ExporterHarness(base, Stream::Apart) {}
};

// ---- Car positions and checkpoints --------------------------------------------------------

// A car position: 8 vertices, vertex 0 at the origin and vertex 7 at (2, 4, 6); face 0 lies in
// the xy plane, so its normal is (0, 0, 1).
inline std::vector<Point3> CarVerts(int n = 8) {
    std::vector<Point3> v;
    for (int i = 0; i < n; ++i) v.push_back(Point3(0.0f, 0.0f, 0.0f));
    if (n > 1) v[1] = Point3(1.0f, 0.0f, 0.0f);
    if (n > 2) v[2] = Point3(0.0f, 1.0f, 0.0f);
    if (n > 7) v[7] = Point3(2.0f, 4.0f, 6.0f);
    return v;
}

// Car node i stands at translation (10 i, 0, 0): its record's position is (10 i + 1, 2, 3).
struct CarSpec {
    std::string props;
    int verts = 8;
    int faces = 1;
    bool mesh = true;
};

inline void AddCars(Rig& rig, const std::vector<CarSpec>& cars) {
    for (std::size_t i = 0; i < cars.size(); ++i) {
        const CarSpec& c = cars[i];
        const std::string name = "car" + std::to_string(i);
        mem::Node* node;
        if (c.mesh) {
            std::vector<std::array<DWORD, 3>> faces(static_cast<std::size_t>(c.faces),
                                                    std::array<DWORD, 3>{0, 1, 2});
            node = rig.AddMesh(name, c.props, CarVerts(c.verts), faces,
                               Point3(10.0f * static_cast<float>(i), 0.0f, 0.0f));
        } else {
            node = rig.scene.AddNode(name);
            node->userProps = c.props;
            node->object.reset(new mem::UnconvertibleObject());
        }
        rig.exp.carPositionNodes.push_back(node);
    }
}

inline Bytes CarRecord(int index) {
    Bytes b;
    PutFixed(b, 10.0 * index + 1.0);
    PutFixed(b, 2.0);
    PutFixed(b, 3.0);
    PutFixed(b, 0.0);
    PutFixed(b, 0.0);
    PutFixed(b, 1.0);
    for (int i = 0; i < 3; ++i) Put32(b, 0);
    return b;
}

inline std::vector<std::string> Names(const std::list<INode*>& nodes) {
    std::vector<std::string> names;
    for (INode* n : nodes) names.push_back(n->GetName());
    return names;
}

inline std::vector<CarSpec> Cars(const std::vector<const char*>& props) {
    std::vector<CarSpec> cars;
    for (const char* p : props) cars.push_back(CarSpec{p});
    return cars;
}

// A unit square in the xy plane; faces (0, 1, 2) and (0, 2, 3) unless given.
inline const std::vector<Point3> kSquare = {Point3(0.0f, 0.0f, 0.0f), Point3(1.0f, 0.0f, 0.0f),
                                     Point3(1.0f, 1.0f, 0.0f), Point3(0.0f, 1.0f, 0.0f)};

struct CpSpec {
    std::string props;
    std::vector<std::array<DWORD, 3>> faces = {{0, 1, 2}, {0, 2, 3}};
    int verts = 4;
};

// Checkpoint node i stands at translation (0, 0, 100 i).
inline void AddCheckpoints(Rig& rig, const std::vector<CpSpec>& cps) {
    for (std::size_t i = 0; i < cps.size(); ++i) {
        std::vector<Point3> verts = kSquare;
        verts.resize(static_cast<std::size_t>(cps[i].verts), Point3(5.0f, 5.0f, 0.0f));
        mem::Node* node = rig.AddMesh("cp" + std::to_string(i), cps[i].props, verts, cps[i].faces,
                                      Point3(0.0f, 0.0f, 100.0f * static_cast<float>(i)));
        rig.exp.checkpointNodes.push_back(node);
    }
}

inline Bytes CpRecord(int index, std::array<int, 4> corners, double normalZ = 1.0) {
    Bytes b;
    for (int k : corners) {
        PutFixed(b, kSquare[static_cast<std::size_t>(k)].x);
        PutFixed(b, kSquare[static_cast<std::size_t>(k)].y);
        PutFixed(b, 100.0 * index);
    }
    PutFixed(b, 0.0);
    PutFixed(b, 0.0);
    PutFixed(b, normalZ);
    return b;
}

}  // namespace sectest
