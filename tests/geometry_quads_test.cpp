// Quadrilateral pairing and the smoothing-group face lists.
#include "geometry_util.h"

using fixtures::ExporterHarness;
using geomtest::Groups;
using geomtest::MakeFace;

TEST(GeometryQuads, FindQuadEdgeClassifiesFaces) {
    struct Case {
        DWORD a, b, c;
        int e0, e1, e2;  // visible edges
        int32_t expected;
    };
    const Case cases[] = {
        {1, 2, 3, 1, 1, 1, 0},                      // all visible: a triangle
        {5, 3, 9, 0, 1, 1, (3 << 16) | 5},          // edge 0 (5-3)
        {9, 3, 5, 1, 0, 1, (3 << 16) | 5},          // edge 1 (3-5): same key either way
        {3, 9, 5, 1, 1, 0, (3 << 16) | 5},          // edge 2 (5-3)
        {1, 2, 3, 0, 0, 1, -1},                     // two hidden edges
        {1, 2, 3, 1, 0, 0, -1},
        {1, 2, 3, 0, 0, 0, -1},                     // three
        {0, 0, 7, 0, 1, 1, 0},                      // both ends 0: no hidden edge
        {0, 0, 7, 0, 0, 1, 7},                      // ... so edge 1 (0-7) is the one
        {32768, 40000, 1, 0, 1, 1, static_cast<int32_t>(0x80009C40u)},  // smaller end 32768: negative
        {70000, 3, 1, 0, 1, 1, -1},                 // an end beyond 16 bits
        {4, 65536, 1, 0, 1, 1, -1},
        {65535, 4, 1, 0, 1, 1, static_cast<int32_t>((4u << 16) | 65535u)},
        // Every corner on the hidden edge: still one hidden edge, so still a half-quad.
        {4, 6, 4, 0, 1, 1, (4 << 16) | 6},
        {6, 6, 6, 1, 0, 1, (6 << 16) | 6},
    };
    for (const Case& c : cases) {
        ExporterHarness x;
        const Face f = MakeFace(c.a, c.b, c.c, 0, c.e0, c.e1, c.e2);
        x.exp.SetQuadOptimization(1);
        EXPECT_EQ(x.exp.FindQuadEdge(f), c.expected) << c.a << "," << c.b << "," << c.c;
        x.exp.SetQuadOptimization(0);
        EXPECT_EQ(x.exp.FindQuadEdge(f), 0);
    }
}

TEST(GeometryQuads, PairHalfQuadOldestWaitingRecordWins) {
    ExporterHarness x;
    std::vector<Face> faces(6, MakeFace(1, 2, 3));
    std::vector<TVFace> tv(6);
    const int32_t k1 = 0x10002, k2 = 0x30004;
    EXPECT_EQ(x.exp.PairHalfQuad(faces[0], tv[0], k1), nullptr);
    EXPECT_EQ(x.exp.PairHalfQuad(faces[1], tv[1], k2), nullptr);
    EXPECT_EQ(x.exp.PairHalfQuad(faces[2], tv[2], k1 + 1), nullptr);  // another key waits too
    std::unique_ptr<PendingQuad> p = x.exp.PairHalfQuad(faces[3], tv[3], k1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(&p->GetFace(), &faces[0]);
    EXPECT_EQ(&p->GetTVFace(), &tv[0]);
    // Three faces on one edge: the first two pair, the third waits for a fourth.
    EXPECT_EQ(x.exp.PairHalfQuad(faces[4], tv[4], k1), nullptr);
    EXPECT_EQ(x.exp.pendingQuads.size(), 3u);
    p = x.exp.PairHalfQuad(faces[5], tv[5], k1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(&p->GetFace(), &faces[4]);

    // Dropped records never pair later.
    x.exp.DropPendingQuads();
    EXPECT_TRUE(x.exp.pendingQuads.empty());
    EXPECT_EQ(x.exp.PairHalfQuad(faces[0], tv[0], k2), nullptr);
}

TEST(GeometryQuads, QuadIndicesKeepTheCurrentTriangleWinding) {
    // Partner (12, 11, 20) shares the hidden edge 11-12; its far corner is 20 (texture 120).
    const Face partner = MakeFace(12, 11, 20);
    // A partner of no area has no far corner: its last corner (12, texture 120) stands in.
    const Face flat = MakeFace(12, 11, 12);
    TVFace partnerTV;
    partnerTV.setTVerts(112, 111, 120);
    const int32_t key = (11 << 16) | 12;
    struct Case {
        DWORD a, b, c;
        const Face& partner;
        std::vector<DWORD> vertices;
        std::vector<DWORD> textures;
    };
    const Case cases[] = {
        {10, 11, 12, partner, {10, 11, 20, 12}, {10, 11, 120, 12}},  // shared edge b-c
        {11, 12, 10, partner, {11, 20, 12, 10}, {11, 120, 12, 10}},  // shared edge a-b
        {12, 10, 11, partner, {12, 10, 11, 20}, {12, 10, 11, 120}},  // shared edge c-a
        {11, 12, 11, partner, {11, 20, 12, 11}, {11, 120, 12, 11}},  // current of no area
        {10, 11, 12, flat, {10, 11, 12, 12}, {10, 11, 120, 12}},
    };
    for (const Case& c : cases) {
        ExporterHarness x;
        TVFace tv;
        tv.setTVerts(c.a, c.b, c.c);  // texture indices equal to the vertex indices
        DWORD vertices[4] = {0, 0, 0, 0}, textures[4] = {0, 0, 0, 0};
        x.exp.QuadCorners(MakeFace(c.a, c.b, c.c), tv, c.partner, partnerTV, key, vertices,
                          textures);
        EXPECT_EQ(std::vector<DWORD>(vertices, vertices + 4), c.vertices);
        EXPECT_EQ(std::vector<DWORD>(textures, textures + 4), c.textures);
    }
}

TEST(GeometryQuads, GroupListsLowestGroupPerSectorInOrder) {
    ExporterHarness x;
    const Face g24 = MakeFace(0, 1, 2, Groups({24, 32}));
    x.exp.AddFaceToGroupList(0, 0, MakeFace(0, 1, 2, Groups({23, 25, 32})));  // slot 0 only
    x.exp.AddFaceToGroupList(0, 1, MakeFace(0, 1, 2, Groups({1, 22, 32})));   // no group 23-31
    x.exp.AddFaceToGroupList(0, 4, MakeFace(0, 1, 2, Groups({31})));
    x.exp.AddFaceToGroupList(2, 0, g24);
    x.exp.AddFaceToGroupList(2, 5, g24);
    x.exp.AddFaceToGroupList(2, 7, MakeFace(0, 1, 2, Groups({24, 30})));
    x.exp.AddFaceToGroupList(3, 2, MakeFace(0, 1, 2, Groups({31, 32})));
    x.exp.AddFaceToGroupList(0, 9, MakeFace(0, 1, 2, Groups({31})));  // joins sector 0's list

    ASSERT_NE(x.exp.groupLists[0], nullptr);
    EXPECT_EQ(*x.exp.groupLists[0], (GroupFaceList{{0, 0}}));
    ASSERT_NE(x.exp.groupLists[1], nullptr);
    EXPECT_EQ(*x.exp.groupLists[1], (GroupFaceList{{2, 0, 5, 7}}));
    ASSERT_NE(x.exp.groupLists[8], nullptr);
    EXPECT_EQ(*x.exp.groupLists[8], (GroupFaceList{{0, 4, 9}, {3, 2}}));
    for (int slot : {2, 3, 4, 5, 6, 7}) EXPECT_EQ(x.exp.groupLists[slot], nullptr) << slot;

    x.exp.ReleaseGroupLists();
    for (const auto& slot : x.exp.groupLists) EXPECT_EQ(slot, nullptr);
}
