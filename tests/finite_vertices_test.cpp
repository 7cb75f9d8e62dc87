// World positions that the game cannot use: a sector vertex, a car position or a checkpoint
// corner that is infinite or not a number, whether the scene holds it or the node's transform
// makes it, is refused with one line naming the object.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "sections_fixture.h"

using namespace sectest;

namespace {

enum Kind { kSector, kCar, kCheckpoint };
const char* const kKindNames[] = {"sector", "car", "checkpoint"};
// The vertex that a fault in the scene goes to: one the writer reads after another (a sector's
// third, a car's far end, the corner that a checkpoint's face 0 leaves out).
const int kFaultyVertex[] = {2, 7, 3};

// One valid object of the kind in the exporter's list (a car among the eight of its direction),
// so that the writer succeeds unless the object is spoilt. Returns the object.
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

}  // namespace

TEST(FiniteVerticesTest, NonFiniteWorldPositionsAreRefusedNamingTheObject) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* fault;
        std::optional<Point3> vertex;  // put in place of the faulty vertex
        Matrix3 tm;                    // the node's transform
        bool refused[3];               // sector, car, checkpoint
    };
    // Finite, but a coordinate of 1 comes out beyond the float range.
    Matrix3 huge;
    huge.SetRow(0, Point3(3e38f, 0.0f, 0.0f));
    huge.SetRow(1, Point3(0.0f, 3e38f, 0.0f));
    huge.SetRow(2, Point3(0.0f, 0.0f, 3e38f));
    huge.SetTrans(Point3(3e38f, 3e38f, 3e38f));
    // Every position finite, but a car's two ends add up beyond the float range.
    Matrix3 far;
    far.SetTrans(Point3(3e38f, 0.0f, 0.0f));
    const Case cases[] = {
        // What the scene file's 1e308 becomes as a float.
        {"vertex +inf", Point3(inf, 0.0f, 0.0f), Matrix3(), {true, true, true}},
        {"vertex -inf", Point3(0.0f, 0.0f, -inf), Matrix3(), {true, true, true}},
        {"vertex NaN", Point3(0.0f, nan, 0.0f), Matrix3(), {true, true, true}},
        {"finite vertices, huge transform", std::nullopt, huge, {true, true, true}},
        // Finite positions beyond the 16.16 range follow the rule of every 16.16 value.
        {"far translation", std::nullopt, far, {false, true, false}},
    };
    for (const Case& c : cases) {
        for (Kind kind : {kSector, kCar, kCheckpoint}) {
            SCOPED_TRACE(std::string(c.fault) + ", " + kKindNames[kind]);
            Rig rig;
            mem::Node* node = AddObject(rig, kind);
            if (c.vertex) node->MakeMesh().verts[static_cast<std::size_t>(kFaultyVertex[kind])] = *c.vertex;
            node->transform = c.tm;
            if (c.refused[kind]) {
                EXPECT_EQ(Export(rig, kind), 1);
                EXPECT_EQ(rig.ErrorLine(),
                          "Object " + node->name + " has a vertex coordinate that is not a finite number");
            } else {
                EXPECT_EQ(Export(rig, kind), 0);
                EXPECT_EQ(rig.ErrorLine(), "");
            }
        }
    }
}
