// Face records: attributes from smoothing groups, the coded face normal, mapping values and
// their checks, vertex normals, world face normals.
#include <cmath>
#include <limits>

#include "geometry_util.h"

using geomtest::BufferBytes;
using fixtures::ExporterHarness;
using geomtest::Groups;
using geomtest::MakeFace;
using fixtures::ByteReader;

TEST(GeometryFaceRecords, AttributesFromSmoothingGroups) {
    struct Case {
        std::initializer_list<int> groups;
        int32_t first;
        unsigned second, third, fourth;
    };
    const Case cases[] = {
        {{}, 0, 9, 0, 0},
        {{32, 23, 31}, 0, 9, 0, 0},
        {{9, 10}, 0, 33, 0, 0},
        {{9, 10, 11}, 0, 32, 0, 0},
        {{10}, 0, 1, 0, 0},
        {{10, 11}, 0, 0, 0, 0},
        {{11}, 0, 8, 0, 0},
        {{14, 12, 13}, 0, 9, 170, 0},
        {{12}, 0, 9, 4, 0},
        {{12, 13}, 0, 9, 5, 0},
        {{13}, 0, 9, 1, 0},
        {{3, 8}, 0, 9, 0, 3},
        {{8}, 0, 9, 0, 255},
        {{1, 2}, 0, 9, 0, 1},
        {{7}, 0, 9, 0, 7},
        {{16, 20}, 2, 9, 0, 0},
        {{15}, 1, 9, 0, 0},
        {{22}, 8, 9, 0, 0},
        {{22, 9, 14, 5}, 8, 33, 170, 5},
    };
    for (const Case& c : cases) {
        ExporterHarness x;
        track::Buffer out;
        x.exp.WriteFaceAttributes(out, MakeFace(0, 1, 2, Groups(c.groups)));
        const std::vector<unsigned char> bytes = BufferBytes(out);
        ASSERT_EQ(bytes.size(), 8u);
        ByteReader r(bytes);
        EXPECT_EQ(r.i32(), c.first);
        EXPECT_EQ(r.u8(), c.second);
        EXPECT_EQ(r.u8(), c.third);
        EXPECT_EQ(r.u8(), c.fourth);
        EXPECT_EQ(r.u8(), 0u);
    }
}

TEST(GeometryFaceRecords, FaceNormalCarriesGroupCodeInZ) {
    struct Case {
        std::initializer_list<int> groups;
        Point3 normal;
        int32_t x, y, z;
    };
    const double product = 4.0 * 5 * 6 * 7 * 8 * 9;  // groups 26 to 31
    const Case cases[] = {
        {{}, Point3(0.0f, 0.0f, 1.0f), 0, 0, 65536},
        {{23}, Point3(0.0f, 0.0f, 1.0f), 0, 0, 2 * 65536},
        {{24, 26}, Point3(0.0f, 0.0f, 1.0f), 0, 0, 9 * 65536},
        {{31}, Point3(0.0f, 0.0f, 0.0f), 0, 0, 9 * 65536},
        {{1, 22, 32}, Point3(0.5f, -0.5f, -0.25f), 32768, -32768, -16384},
        {{23}, Point3(0.0f, 0.0f, -0.5f), 0, 0, 32768},
        // The product passes the 32-bit range: the low 32 bits of the 64-bit value.
        {{26, 27, 28, 29, 30, 31}, Point3(0.0f, 0.0f, 0.0f), 0, 0,
         static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(product * 65536)))},
    };
    for (const Case& c : cases) {
        ExporterHarness x;
        track::Buffer out;
        x.exp.WriteFaceNormal(out, c.normal, MakeFace(0, 1, 2, Groups(c.groups)));
        const fixtures::Bytes written = BufferBytes(out);
        ByteReader r(written);
        EXPECT_EQ(r.i32(), c.x);
        EXPECT_EQ(r.i32(), c.y);
        EXPECT_EQ(r.i32(), c.z);
        EXPECT_EQ(r.remaining(), 0u);
    }
}

namespace {
// A mesh of `n` vertices at (i, 10 i, 100 i) with the given texture vertices.
mem::Node* MappedNode(ExporterHarness& x, int n, const std::vector<UVVert>& uvs) {
    mem::Node* node = x.scene.AddMeshNode("plate");
    Mesh& m = node->MakeMesh();
    for (int i = 0; i < n; ++i) m.verts.push_back(Point3(1.0f * i, 10.0f * i, 100.0f * i));
    m.tVerts = uvs;
    return node;
}
UVVert UV(float u, float v) { return UVVert(u, v, 0.0f); }
}  // namespace

TEST(GeometryFaceRecords, TriangleMappingValuesAndPlusOneRule) {
    struct Case {
        std::vector<UVVert> uvs;
        std::vector<int32_t> values;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    (void)nan;
    const Case cases[] = {
        // u: 0.5 < 0.75 gets +1; 0.75 is the largest; 0.25 + 1 truncates to 64.
        {{UV(0.5f, 0.0f), UV(0.75f, 0.0f), UV(0.25f, 0.0f)}, {128, 0, 191, 0, 64, 0}},
        // 0 never gets +1; 1 is never smaller than another; -0 is written 0.
        {{UV(0.0f, 1.0f), UV(1.0f, 0.0f), UV(-0.0f, 0.5f)}, {0, 255, 255, 0, 0, 128}},
        // Equal coordinates are not smaller than each other.
        {{UV(0.5f, 0.5f), UV(0.5f, 0.5f), UV(0.5f, 0.5f)}, {127, 127, 127, 127, 127, 127}},
    };
    for (const Case& c : cases) {
        ExporterHarness x;
        mem::Node* node = MappedNode(x, 3, c.uvs);
        TVFace tv;
        tv.setTVerts(0, 1, 2);
        track::Buffer out;
        ASSERT_EQ(x.exp.WriteMapping(out, node, node->MakeMesh(), tv.t, 3), 0);
        const fixtures::Bytes written = BufferBytes(out);
        ByteReader r(written);
        EXPECT_EQ(r.i32s(6), c.values);
        EXPECT_EQ(r.remaining(), 0u);
    }
}

TEST(GeometryFaceRecords, QuadMappingComparesWithOppositeCornerOnly) {
    ExporterHarness x;
    // Corner 0 (0.5) is greater than corner 2 (0.25): no +1, though corners 1 and 3 are larger.
    mem::Node* node = MappedNode(
        x, 4, {UV(0.5f, 0.2f), UV(0.9f, 0.4f), UV(0.25f, 0.6f), UV(0.9f, 0.0f)});
    const DWORD idx[4] = {0, 1, 2, 3};
    track::Buffer out;
    ASSERT_EQ(x.exp.WriteMapping(out, node, node->MakeMesh(), idx, 4), 0);
    const fixtures::Bytes written = BufferBytes(out);
    ByteReader r(written);
    // u0 127 (0.5 > 0.25), v0 0.2 < 0.6: 52; u1 0.9 == 0.9: 229, v1 0.4 > 0: 102;
    // u2 0.25 < 0.5: 64, v2 0.6 > 0.2: 153; u3 0.9 == 0.9: 229, v3 0: 0.
    EXPECT_EQ(r.i32s(8), (std::vector<int32_t>{127, 52, 229, 102, 64, 153, 229, 0}));
}

TEST(GeometryFaceRecords, MappingOutOfRangeNamesFirstFailingCorner) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::vector<UVVert> uvs;
        std::vector<DWORD> corners;  // texture-vertex index of each corner
        int vertices;                // mesh vertices
        const char* message;
        Point3 origin;               // where the node's matrix puts the object's origin
    };
    const Case cases[] = {
        {{UV(0, 0), UV(1.0000001f, 0), UV(0, 2)}, {0, 1, 2}, 3,
         "Wrong mapping coordinates on vertex (x= 1.000000, y= 10.000000, z= 100.000000) of object plate", Point3()},
        {{UV(0, 0), UV(0, 0), UV(0, nan)}, {0, 1, 2}, 3,
         "Wrong mapping coordinates on vertex (x= 2.000000, y= 20.000000, z= 200.000000) of object plate", Point3()},
        {{UV(-0.5f, 0), UV(0, 0), UV(0, 0), UV(0, 0)}, {3, 2, 1, 0}, 4,
         "Wrong mapping coordinates on vertex (x= 0.000000, y= 0.000000, z= 0.000000) of object plate", Point3()},
        {{UV(0, 0), UV(0, 0), UV(0, 0), UV(0, -0.1f)}, {0, 1, 2, 3}, 4,
         "Wrong mapping coordinates on vertex (x= 3.000000, y= 30.000000, z= 300.000000) of object plate", Point3()},
        // A texture vertex whose index no mesh vertex has: the object's origin, in world space.
        {{UV(0, 0), UV(0, 0), UV(0, 0), UV(0, 0), UV(0, 0), UV(7, 0)}, {0, 1, 5}, 3,
         "Wrong mapping coordinates on vertex (x= 5.000000, y= -6.000000, z= 7.500000) of object plate",
         Point3(5.0f, -6.0f, 7.5f)},
        // A texture vertex that does not exist is refused, never read.
        {{UV(0, 0), UV(0, 0), UV(0, 0)}, {0, 1, 3}, 3,
         "Object plate uses a texture vertex that does not exist", Point3()},
    };
    for (const Case& c : cases) {
        ExporterHarness x;
        mem::Node* node = MappedNode(x, c.vertices, c.uvs);
        node->transform.SetTrans(c.origin);
        int result;
        track::Buffer out;
        if (c.corners.size() == 3) {
            TVFace tv;
            tv.setTVerts(c.corners[0], c.corners[1], c.corners[2]);
            result = x.exp.WriteMapping(out, node, node->MakeMesh(), tv.t, 3);
        } else {
            result = x.exp.WriteMapping(out, node, node->MakeMesh(), c.corners.data(), 4);
        }
        EXPECT_EQ(result, 1);
        EXPECT_EQ(out.Size(), 0u);  // no value of a refused face
        EXPECT_EQ(x.ErrorLine(), c.message);
    }
}

TEST(GeometryFaceRecords, VertexNormalChoice) {
    auto normal = [](float x, float y, float z, DWORD groups) {
        RNormal n;
        n.normal = Point3(x, y, z);
        n.smGroup = groups;
        return n;
    };
    const DWORD g32 = Groups({32});
    struct Case {
        RVertex rv;
        int32_t x, y, z;
    };
    std::vector<Case> cases(5);
    // One normal, without group 32: written all the same.
    cases[0].rv.rFlags = 1;
    cases[0].rv.rn = normal(0.5f, 0, 0, Groups({3}));
    cases[0].x = 32768;
    // Two normals both with group 32: the second.
    cases[1].rv.rFlags = 2;
    cases[1].rv.ern = {normal(1, 0, 0, g32), normal(0, 1, 0, g32)};
    cases[1].y = 65536;
    // Three normals, only the first with group 32: that one.
    cases[2].rv.rFlags = 3;
    cases[2].rv.ern = {normal(0, 0, -1, g32 | 1u), normal(0, 1, 0, 2u), normal(1, 0, 0, 4u)};
    cases[2].z = -65536;
    // Several, none with group 32: the last one.
    cases[3].rv.rFlags = 2;
    cases[3].rv.ern = {normal(1, 0, 0, 1u), normal(0, 0.25f, 0, 2u)};
    cases[3].y = 16384;
    // No normal (a vertex no face uses): zero.
    cases[4].rv.rFlags = 0;
    for (Case& c : cases) {
        ExporterHarness x;
        track::Buffer out;
        x.exp.WriteVertexNormal(out, c.rv);
        const fixtures::Bytes written = BufferBytes(out);
        ByteReader r(written);
        EXPECT_EQ(r.i32s(3), (std::vector<int32_t>{c.x, c.y, c.z}));
    }
}

TEST(GeometryFaceRecords, WorldFaceNormalsUseTheNodeMatrix) {
    Mesh m;
    m.verts = {Point3(0.0f, 0.0f, 0.0f), Point3(1.0f, 0.0f, 0.0f), Point3(0.0f, 1.0f, 0.0f)};
    m.faces = {MakeFace(0, 1, 2), MakeFace(0, 0, 1), MakeFace(0, 1, 9)};
    m.buildNormals();
    Matrix3 tm;  // a quarter turn about x, moved away: local z becomes world -y
    tm.SetRow(1, Point3(0.0f, 0.0f, 1.0f));
    tm.SetRow(2, Point3(0.0f, -1.0f, 0.0f));
    tm.SetTrans(Point3(10.0f, 20.0f, 30.0f));
    ExporterHarness x;
    x.exp.ComputeWorldFaceNormals(m, tm);
    EXPECT_EQ(m.getFaceNormal(0), Point3(0.0f, -1.0f, 0.0f));
    EXPECT_EQ(m.getFaceNormal(1), Point3(0.0f, 0.0f, 0.0f));  // no area
    EXPECT_EQ(m.getFaceNormal(2), Point3(0.0f, 0.0f, 0.0f));  // a vertex the mesh lacks
}
