// World positions that the track cannot hold: a sector vertex, a car position or a checkpoint
// corner whose coordinate is infinite, not a number, or outside the range of a 16.16 word,
// whether the scene holds it or the node's transform makes it, is refused with one line naming
// the object. A position that fits is written whole, however close to the range's ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "sections_fixture.h"
#include "trackstream.h"

using namespace sectest;

namespace {

enum Kind { kSector, kCar, kCheckpoint };
const Kind kKinds[] = {kSector, kCar, kCheckpoint};
const char* const kKindNames[] = {"sector", "car", "checkpoint"};
// The vertex that a fault in the scene goes to: one the writer reads after another (a sector's
// third, a car's far end, the corner that a checkpoint's face 0 leaves out).
const int kFaultyVertex[] = {2, 7, 3};
// Where the written x of that position lies in the writer's stream: after a sector block's two
// words, the vertex count and two vertices; after the car count; after three corners.
const std::size_t kWrittenX[] = {8 + 4 + 2 * 12, 4, 3 * 12};

std::string HeldLine(const std::string& name) {
    return "Object " + name +
           " has a vertex coordinate that the track cannot hold (not a finite number, or outside "
           "-32768 to 32767.99998)";
}

// One valid object of the kind in the exporter's list (a car among the eight of its direction),
// first of its list and without translation, so that the writer succeeds unless the object is
// spoilt. Returns the object.
mem::Node* AddObject(Rig& rig, Kind kind) {
    switch (kind) {
        case kSector: {
            mem::Node* node = rig.AddMesh("sector0", "", kSquare, {}, Point3(0.0f, 0.0f, 0.0f));
            Mesh& mesh = node->MakeMesh();
            mesh.tVerts = kSquare;
            mesh.setWeights({0.0f, 0.0f, 0.0f, 0.0f});
            rig.exp.sectorNodes.push_back(node);
            return node;
        }
        case kCar:
            AddCars(rig, Cars(std::vector<const char*>(8, "NORMAL")));
            return static_cast<mem::Node*>(rig.exp.carPositionNodes.front());
        case kCheckpoint:
            AddCheckpoints(rig, {CpSpec{"NORMAL 0"}});
            return static_cast<mem::Node*>(rig.exp.checkpointNodes.front());
    }
    return nullptr;
}

int Export(Rig& rig, Kind kind) {
    switch (kind) {
        case kSector: return rig.exp.ExportSectors();
        case kCar: return rig.exp.ExportCarStartPositions("NORMAL");
        case kCheckpoint: return rig.exp.ExportCheckpoint("NORMAL", "0");
    }
    return -1;
}

// Gives the written position of the object a coordinate of exactly `value` on `axis` (under
// the identity transform): a car's midpoint takes it from both its ends.
void PlaceCoordinate(mem::Node* node, Kind kind, int axis, float value) {
    Mesh& mesh = node->MakeMesh();
    mesh.verts[static_cast<std::size_t>(kFaultyVertex[kind])][axis] = value;
    if (kind == kCar) mesh.verts[0][axis] = value;
}

int32_t WordAt(const Bytes& stream, std::size_t offset) {
    if (stream.size() < offset + 4) return 0;
    return static_cast<int32_t>(track::ReadUInt32(stream.data() + offset));
}

}  // namespace

TEST(VertexCoordinatesTest, CoordinatesBeyondAFixedWordAreRefusedNamingTheObject) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float value;
        int axis;
        std::optional<int32_t> written;  // the 16.16 word of a coordinate that fits; none: refused
    };
    const Case cases[] = {
        // The two ends of the range: their products truncated are INT32_MIN and just below
        // INT32_MAX.
        {"-32768", -32768.0f, 0, std::numeric_limits<int32_t>::min()},
        {"largest float below 32768", std::nextafter(32768.0f, 0.0f), 1, 2147483520},
        {"next float below -32768", std::nextafter(-32768.0f, -inf), 2, std::nullopt},
        {"32768", 32768.0f, 0, std::nullopt},
        // Would wrap to a small value (1e9 gives 0), or land anywhere.
        {"1e9", 1e9f, 0, std::nullopt},
        {"-1e15", -1e15f, 1, std::nullopt},
        // What the scene file's 1e308 becomes as a float.
        {"+inf", inf, 0, std::nullopt},
        {"-inf", -inf, 2, std::nullopt},
        {"NaN", nan, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        for (Kind kind : kKinds) {
            SCOPED_TRACE(std::string(c.what) + ", " + kKindNames[kind]);
            Rig rig;
            mem::Node* node = AddObject(rig, kind);
            PlaceCoordinate(node, kind, c.axis, c.value);
            if (c.written) {
                EXPECT_EQ(Export(rig, kind), 0);
                EXPECT_EQ(rig.ErrorLine(), "");
                EXPECT_EQ(WordAt(rig.StreamBytes(), kWrittenX[kind] + 4 * static_cast<std::size_t>(c.axis)),
                          *c.written);
            } else {
                EXPECT_EQ(Export(rig, kind), 1);
                EXPECT_EQ(rig.ErrorLine(), HeldLine(node->name));
            }
        }
    }
}

// The world position is what is checked: a transform can take finite vertices out of range.
TEST(VertexCoordinatesTest, TransformsThatTakePositionsOutOfRangeAreRefused) {
    // Finite, but a coordinate of 1 comes out beyond the float range.
    Matrix3 huge;
    huge.SetRow(0, Point3(3e38f, 0.0f, 0.0f));
    huge.SetRow(1, Point3(0.0f, 3e38f, 0.0f));
    huge.SetRow(2, Point3(0.0f, 0.0f, 3e38f));
    huge.SetTrans(Point3(3e38f, 3e38f, 3e38f));
    // Every position finite, but a car's two ends add up beyond the float range.
    Matrix3 far;
    far.SetTrans(Point3(3e38f, 0.0f, 0.0f));
    // Vertices of a few units moved just past the range.
    Matrix3 beyond;
    beyond.SetTrans(Point3(0.0f, 0.0f, 32768.0f));
    const struct {
        const char* what;
        Matrix3 tm;
    } cases[] = {{"huge transform", huge}, {"far translation", far}, {"translation to 32768", beyond}};
    for (const auto& c : cases) {
        for (Kind kind : kKinds) {
            SCOPED_TRACE(std::string(c.what) + ", " + kKindNames[kind]);
            Rig rig;
            mem::Node* node = AddObject(rig, kind);
            node->transform = c.tm;
            EXPECT_EQ(Export(rig, kind), 1);
            EXPECT_EQ(rig.ErrorLine(), HeldLine(node->name));
        }
    }
}

// A car is written at the midpoint of its two ends, so the midpoint is what must fit: ends
// beyond the range whose midpoint lies within it make a valid car.
TEST(VertexCoordinatesTest, ACarIsCheckedAtItsMidpointAsWritten) {
    const struct {
        float end0, end7;
        std::optional<int32_t> written;
    } cases[] = {
        {40000.0f, -40000.0f, 0},
        {-65536.0f, 0.0f, std::numeric_limits<int32_t>::min()},
        // The float sum of the two ends rounds up to 65536: the midpoint is 32768.
        {std::nextafter(32768.0f, 0.0f), 32768.0f, std::nullopt},
        {-40000.0f, -30000.0f, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.end0) + " and " + std::to_string(c.end7));
        Rig rig;
        mem::Node* node = AddObject(rig, kCar);
        node->MakeMesh().verts[0].x = c.end0;
        node->MakeMesh().verts[7].x = c.end7;
        if (c.written) {
            EXPECT_EQ(rig.exp.ExportCarStartPositions("NORMAL"), 0);
            EXPECT_EQ(rig.ErrorLine(), "");
            EXPECT_EQ(WordAt(rig.StreamBytes(), kWrittenX[kCar]), *c.written);
        } else {
            EXPECT_EQ(rig.exp.ExportCarStartPositions("NORMAL"), 1);
            EXPECT_EQ(rig.ErrorLine(), HeldLine(node->name));
        }
    }
}
