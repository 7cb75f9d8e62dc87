// The sector block end to end: records, counts, normals, luminosity, bounding box, visibility
// lists, and every refusal in its order.
#include <cmath>
#include <limits>

#include "geometry_util.h"

using fixtures::ExporterHarness;
using geomtest::Groups;
using geomtest::MakeFace;
using fixtures::ByteReader;

namespace {

// One decoded face record: its fields appear in the order Decode reads them from the stream.
struct FaceRecord {
    std::string marker;
    std::vector<int32_t> indices;
    std::vector<int32_t> normal;
    int32_t texture = 0;
    std::vector<int32_t> mapping;
    std::vector<uint32_t> corners;
    std::vector<unsigned> attributes;  // int32 field 1, then the four bytes
};

// One decoded sector. The counts come from the stream as written. The per-vertex arrays (vertices
// and normals, three int32 each, and one luminosity byte each) are sized by the vertex count read
// first.
struct Sector {
    std::vector<int32_t> vertices;
    int32_t records = 0, triangles = 0, quads = 0;
    std::vector<FaceRecord> faces;
    std::vector<int32_t> normals;
    int32_t size = 0;
    std::vector<unsigned> luminosity;
    std::vector<int32_t> box;
};

// The whole sector block: every sector, then one visibility list per sector.
struct Block {
    std::vector<Sector> sectors;
    std::vector<std::vector<int32_t>> visibility;
};

// Reads the block in stream order and checks its fixed markers with EXPECT rather than ASSERT, so
// a wrong marker is reported and decoding goes on. Any shortfall in the stream is left to the
// reader to detect.
Block Decode(ByteReader& r) {
    Block b;
    // The block opens with an int32 that must be 1, before the sector count.
    EXPECT_EQ(r.i32(), 1);
    const int n = r.i32();
    for (int i = 0; i < n; ++i) {
        Sector s;
        const int nV = r.i32();
        s.vertices = r.i32s(3 * nV);
        s.records = r.i32();
        s.triangles = r.i32();
        s.quads = r.i32();
        // Only `records` face records follow. The triangle and quad counts are not used to drive
        // the loop.
        for (int f = 0; f < s.records; ++f) {
            FaceRecord rec;
            rec.marker = r.trackString();
            const int corners = r.i32();
            rec.indices = r.i32s(corners);
            // Only triangle records, marked "T", carry an extra int32, which must be 1. Quad
            // records, marked "S" in these tests, go straight to the normal.
            if (rec.marker == "T") {
                EXPECT_EQ(r.i32(), 1);
            }
            rec.normal = r.i32s(3);
            // Every record carries this marker between its normal and its texture index.
            EXPECT_EQ(r.trackString(), "TEXGOU");
            rec.texture = r.i32();
            // Two mapping values per corner, so a triangle has 6 and a quad has 8.
            rec.mapping = r.i32s(2 * corners);
            for (int c = 0; c < corners; ++c) rec.corners.push_back(r.u32());
            rec.attributes.push_back(static_cast<unsigned>(r.i32()));
            for (int k = 0; k < 4; ++k) rec.attributes.push_back(r.u8());
            s.faces.push_back(rec);
        }
        s.normals = r.i32s(3 * nV);
        s.size = r.i32();
        for (int v = 0; v < nV; ++v) s.luminosity.push_back(r.u8());
        s.box = r.i32s(6);
        b.sectors.push_back(s);
    }
    // The visibility part repeats the sector count before the lists.
    EXPECT_EQ(r.i32(), n);
    for (int i = 0; i < n; ++i) {
        const int32_t head = r.i32();
        std::vector<int32_t> list{head};
        // The head is both stored and used as the count of entries that follow. A head of 0 gives
        // {0}, and a head of -1 reads nothing more and gives {-1}.
        for (int k = 0; k < head; ++k) list.push_back(r.i32());
        b.visibility.push_back(list);
    }
    // Nothing may follow the block, so extra or misplaced bytes fail here.
    EXPECT_EQ(r.remaining(), 0u);
    return b;
}

// A unit square in the xy plane as two triangles whose diagonal 0-2 is their one hidden edge;
// mapping coordinates follow the positions.
void Square(Mesh& m, DWORD firstGroups = Groups({32, 12}), DWORD secondGroups = Groups({32, 9, 24})) {
    m.verts = {Point3(0.0f, 0.0f, 0.0f), Point3(1.0f, 0.0f, 0.0f), Point3(1.0f, 1.0f, 0.0f),
               Point3(0.0f, 1.0f, 0.0f)};
    m.tVerts = {UVVert(0.0f, 0.0f, 0.0f), UVVert(1.0f, 0.0f, 0.0f), UVVert(1.0f, 1.0f, 0.0f),
                UVVert(0.0f, 1.0f, 0.0f)};
    // Both faces hide their third edge, 2-0 and 0-2, so they can pair into one quad. The first
    // face has material id 5; the second has id 0.
    m.faces = {MakeFace(0, 1, 2, firstGroups, 1, 1, 0, 5), MakeFace(2, 3, 0, secondGroups, 1, 1, 0, 0)};
    m.tvFace.resize(2);
    m.tvFace[0].setTVerts(0, 1, 2);
    m.tvFace[1].setTVerts(2, 3, 0);
    m.setWeights({0.0f, 255.9f, 17.5f, -0.9f});
}

// A harness whose single three-texture multi-material is shared by every sector. A second
// material, even one with the same name and textures, is refused.
struct SectorScene : ExporterHarness {
    mem::Material* mtl;
    SectorScene() {
        mtl = scene.AddMultiMaterial("main", {"a.tga", "b.tga", "c.tga"});
        exp.mainMtl = mtl;
        exp.textureCount = 3;
    }
    // The props string becomes the node's user properties, which is where the visibility list of a
    // sector is read from.
    mem::Node* AddSquare(const std::string& name, const std::string& props = "") {
        mem::Node* node = scene.AddMeshNode(name, props);
        node->material = mtl;
        Square(node->MakeMesh());
        AddSector(node);
        return node;
    }
    // Fails the test on a nonzero return, printing the reported error line. It then decodes
    // everything the stream holds as one sector block.
    Block Export() {
        EXPECT_EQ(exp.ExportSectors(), 0) << ErrorLine();
        const fixtures::Bytes written = StreamBytes();
        ByteReader r(written);
        return Decode(r);
    }
};

// Expected corner words of the face records, compared as written.
const uint32_t kA = 0x816A3B10u, kB = 0xBFF7AEBEu;

}  // namespace

TEST(GeometrySectors, SquareAsTwoTrianglesOrOneQuad) {
    // The same square is exported twice, once as two triangle records and once as one quad record.
    for (int quadOn : {0, 1}) {
        SectorScene s;
        s.exp.SetQuadOptimization(quadOn);
        mem::Node* node = s.AddSquare("road");
        // Vertices come out translated and in 16.16 fixed point. For example, x 10 gives 655360
        // (10 × 65536) and z -2.5 gives -163840.
        node->transform.SetTrans(Point3(10.0f, 0.0f, -2.5f));
        const Block b = s.Export();
        ASSERT_EQ(b.sectors.size(), 1u);
        const Sector& sec = b.sectors[0];
        EXPECT_EQ(sec.vertices, (std::vector<int32_t>{655360, 0, -163840, 720896, 0, -163840,
                                                      720896, 65536, -163840, 655360, 65536, -163840}));
        EXPECT_EQ(sec.normals, (std::vector<int32_t>{0, 0, 65536, 0, 0, 65536, 0, 0, 65536, 0, 0, 65536}));
        // 1.41421 × 65536 = 92681.9. The expected 92681 shows the fraction is dropped rather than
        // rounded.
        EXPECT_EQ(sec.size, 92681);  // extents 1, 1, 0: sqrt(2)
        // The weights 255.9, 17.5 and -0.9 are cut toward zero: 255, 17 and 0.
        EXPECT_EQ(sec.luminosity, (std::vector<unsigned>{0, 255, 17, 0}));
        EXPECT_EQ(sec.box, (std::vector<int32_t>{655360, 0, -163840, 720896, 65536, -163840}));
        ASSERT_NE(s.exp.groupLists[1], nullptr);
        // The entry pairs a sector index with a record number. With quads on, the second triangle
        // belongs to record 0, the only record.
        EXPECT_EQ(*s.exp.groupLists[1], (GroupFaceList{{0, quadOn ? 0 : 1}}));
        if (!quadOn) {
            EXPECT_EQ(std::vector<int32_t>({sec.records, sec.triangles, sec.quads}), (std::vector<int32_t>{2, 2, 0}));
            ASSERT_EQ(sec.faces.size(), 2u);
            const FaceRecord& t0 = sec.faces[0];
            EXPECT_EQ(t0.marker, "T");
            EXPECT_EQ(t0.indices, (std::vector<int32_t>{0, 1, 2}));
            EXPECT_EQ(t0.normal, (std::vector<int32_t>{0, 0, 65536}));
            // Consistent with the material id taken modulo the texture count: 5 mod 3 = 2.
            EXPECT_EQ(t0.texture, 2);  // material id 5 of 3 textures
            // Mapping coordinate 1.0 is written as 255 and 0.0 as 0.
            EXPECT_EQ(t0.mapping, (std::vector<int32_t>{0, 0, 255, 0, 255, 255}));
            EXPECT_EQ(t0.corners, (std::vector<uint32_t>{kA, kB, kA}));
            EXPECT_EQ(t0.attributes, (std::vector<unsigned>{0, 9, 4, 0, 0}));
            const FaceRecord& t1 = sec.faces[1];
            EXPECT_EQ(t1.indices, (std::vector<int32_t>{2, 3, 0}));
            EXPECT_EQ(t1.normal, (std::vector<int32_t>{0, 0, 3 * 65536}));  // z 1, group 24 adds 2
            EXPECT_EQ(t1.texture, 0);
            EXPECT_EQ(t1.mapping, (std::vector<int32_t>{255, 255, 0, 255, 0, 0}));
        } else {
            EXPECT_EQ(std::vector<int32_t>({sec.records, sec.triangles, sec.quads}), (std::vector<int32_t>{1, 0, 1}));
            ASSERT_EQ(sec.faces.size(), 1u);
            const FaceRecord& q = sec.faces[0];
            // Written at the second triangle (2, 3, 0), whose corner a is on the shared edge 0-2
            // and b is not: a, b, c, then the partner's far corner 1.
            EXPECT_EQ(q.marker, "S");
            EXPECT_EQ(q.indices, (std::vector<int32_t>{2, 3, 0, 1}));
            EXPECT_EQ(q.normal, (std::vector<int32_t>{0, 0, 3 * 65536}));
            EXPECT_EQ(q.texture, 0);
            EXPECT_EQ(q.mapping, (std::vector<int32_t>{255, 255, 0, 255, 0, 0, 255, 0}));
            EXPECT_EQ(q.corners, (std::vector<uint32_t>{kA, kB, kA, kA}));
            // The quad's attribute bytes differ from those of either triangle.
            EXPECT_EQ(q.attributes, (std::vector<unsigned>{0, 33, 0, 0, 0}));
        }
    }
}

TEST(GeometrySectors, RecordNumbersCountRecordsAndHalvesNeverCrossSectors) {
    SectorScene s;
    s.exp.SetQuadOptimization(1);
    // Sector 0: the square, then a triangle of group 31 (record 1), then a lone half whose
    // partner never comes.
    mem::Node* first = s.AddSquare("s0");
    // MakeMesh is used here to reach the mesh that AddSquare already built, so the faces are
    // appended after the square's two.
    Mesh& m = first->MakeMesh();
    m.faces.push_back(MakeFace(1, 2, 3, Groups({32, 31})));
    m.faces.push_back(MakeFace(3, 1, 0, Groups({32}), 1, 0, 1));  // hidden edge 1-0
    // Gives the two appended faces texture faces, left at their default values.
    m.tvFace.resize(4);
    // Sector 1 holds the other half of that edge (1-0): it must wait, not pair.
    mem::Node* second = s.AddSquare("s1");
    Mesh& m2 = second->MakeMesh();
    // Sector 1's only face hides edge 0-1, the same vertex numbers as the waiting half in sector
    // 0. It gets no record because halves are matched only within one sector.
    m2.faces = {MakeFace(0, 1, 2, Groups({32, 31}), 0, 1, 1)};
    m2.tvFace.resize(1);
    const Block b = s.Export();
    EXPECT_EQ(std::vector<int32_t>({b.sectors[0].records, b.sectors[0].triangles, b.sectors[0].quads}),
              (std::vector<int32_t>{2, 1, 1}));
    EXPECT_EQ(std::vector<int32_t>({b.sectors[1].records, b.sectors[1].triangles, b.sectors[1].quads}),
              (std::vector<int32_t>{0, 0, 0}));
    ASSERT_NE(s.exp.groupLists[8], nullptr);
    EXPECT_EQ(*s.exp.groupLists[8], (GroupFaceList{{0, 1}}));
    // The waiting halves of both sectors have been dropped by the end of the export.
    EXPECT_TRUE(s.exp.pendingQuads.empty());
}

TEST(GeometrySectors, HalvesOfNoAreaPairOnlyWithAFarCorner) {
    // A half of no area may complete a quadrilateral whose waiting half has a far corner, or
    // wait for ever; a waiting half of no area gives no fourth corner and is refused.
    const DWORD g = Groups({32});
    {
        SectorScene s;
        s.exp.SetQuadOptimization(1);
        mem::Node* node = s.AddSquare("flat");
        Mesh& m = node->MakeMesh();
        m.faces = {
            MakeFace(0, 1, 3, g, 1, 0, 1),  // waits on edge 1-3
            MakeFace(3, 1, 1, g, 0, 1, 1),  // no area, pairs with the one before
            MakeFace(1, 2, 1, g, 0, 1, 1),  // no area, waits on edge 1-2 for ever: no record
        };
        m.tvFace.resize(m.faces.size());
        // Each face maps its corners to the mapping vertices of the same numbers.
        for (std::size_t f = 0; f < m.faces.size(); ++f)
            m.tvFace[f].setTVerts(m.faces[f].v[0], m.faces[f].v[1], m.faces[f].v[2]);
        const Block b = s.Export();
        const Sector& sec = b.sectors[0];
        EXPECT_EQ(std::vector<int32_t>({sec.records, sec.triangles, sec.quads}), (std::vector<int32_t>{1, 0, 1}));
        ASSERT_EQ(sec.faces.size(), 1u);
        // The far corner 0 of the waiting half is its only corner off edge 1-3, and it appears in
        // the record.
        EXPECT_EQ(sec.faces[0].indices, (std::vector<int32_t>{3, 0, 1, 1}));
    }
    {
        SectorScene s;
        s.exp.SetQuadOptimization(1);
        mem::Node* node = s.AddSquare("flat");
        Mesh& m = node->MakeMesh();
        m.faces = {
            MakeFace(2, 0, 2, g, 0, 1, 1),  // no area, waits on edge 0-2
            MakeFace(0, 2, 3, g, 0, 1, 1),  // its partner would have no fourth corner
        };
        m.tvFace.resize(m.faces.size());
        // The refusal returns 1 and still leaves no half waiting.
        EXPECT_EQ(s.exp.ExportSectors(), 1);
        // The face of no area is named, not the face that completed it.
        EXPECT_EQ(s.ErrorLine(), "Face 0 of object flat is neither triangular nor quadrilateral");
        EXPECT_TRUE(s.exp.pendingQuads.empty());
    }
}

TEST(GeometrySectors, ConvertedMeshCopyIsDeletedOnEveryWayOut) {
    // The count of converted copies alive before the loop. Both the successful and the failing
    // export must bring it back to this value.
    const int before = mem::ConvertibleObject::LiveCopies();
    for (bool fail : {false, true}) {
        SectorScene s;
        s.exp.SetQuadOptimization(1);
        mem::Node* node = s.scene.AddNode("shape");
        auto* shape = new mem::ConvertibleObject();
        // The node takes ownership of the shape through reset.
        node->object.reset(shape);
        node->material = s.mtl;
        Square(shape->mesh);
        shape->mesh.faces.push_back(MakeFace(3, 1, 0, Groups({32}), 1, 0, 1));  // left waiting
        shape->mesh.tvFace.resize(3);
        // A weight of 300 is out of the 0 to 255 range, so the export fails after the mesh has
        // been converted.
        if (fail) shape->mesh.setWeights({0.0f, 0.0f, 300.0f, 0.0f});
        s.AddSector(node);
        EXPECT_EQ(s.exp.ExportSectors(), fail ? 1 : 0) << s.ErrorLine();
        EXPECT_EQ(mem::ConvertibleObject::LiveCopies(), before);
        EXPECT_TRUE(s.exp.pendingQuads.empty());
    }
}

TEST(GeometrySectors, BoundingBoxSize) {
    struct Case {
        std::vector<Point3> verts;
        int32_t size;
        std::vector<int32_t> box;
    };
    const Case cases[] = {
        {{Point3(1.5f, -2.0f, 3.25f)}, 0, {98304, -131072, 212992, 98304, -131072, 212992}},
        {{Point3(0.0f, 0.0f, 0.0f), Point3(3.9f, 4.2f, 0.5f)}, 327680,
         {0, 0, 0, track::ToFixed1616(3.9f), track::ToFixed1616(4.2f), 32768}},
        // Extents whose squares pass 32 bits still give the diagonal.
        {{Point3(-30000.0f, -30000.0f, -30000.0f), Point3(30000.0f, 30000.0f, 30000.0f)},
         track::ToFixed1616(std::sqrt(3.0 * 60000.0 * 60000.0)),
         {track::ToFixed1616(-30000.0), track::ToFixed1616(-30000.0), track::ToFixed1616(-30000.0),
          track::ToFixed1616(30000.0), track::ToFixed1616(30000.0), track::ToFixed1616(30000.0)}},
    };
    for (const Case& c : cases) {
        SectorScene s;
        mem::Node* node = s.scene.AddMeshNode("box");
        node->material = s.mtl;
        Mesh& m = node->MakeMesh();
        m.verts = c.verts;
        // One mapping vertex and weights of 1 let a mesh with no faces past the mapping and
        // luminosity checks.
        m.tVerts = {UVVert(0.0f, 0.0f, 0.0f)};
        m.setWeights(std::vector<float>(c.verts.size(), 1.0f));
        s.AddSector(node);
        const Block b = s.Export();
        EXPECT_EQ(b.sectors[0].size, c.size);
        EXPECT_EQ(b.sectors[0].box, c.box);
        // Vertices that belong to no face get zero normals.
        EXPECT_EQ(b.sectors[0].normals, std::vector<int32_t>(3 * c.verts.size(), 0));
    }
}

TEST(GeometrySectors, VisibilityLists) {
    struct Case {
        const char* props;  // of sector "C", index 2 of A, B, C, D
        std::vector<int32_t> list;
        const char* error;
    };
    const Case cases[] = {
        {"", {0}, ""},
        {" \t\r\n", {0}, ""},
        {"ALL", {3, 0, 1, 3}, ""},
        {"ALL B", {3, 0, 1, 3}, ""},
        {"DECOR A B", {-1}, ""},
        {"A D", {2, 0, 3}, ""},
        {"B B", {2, 1, 1}, ""},
        {"\tD\r\n", {1, 3}, ""},
        {"A ALL", {}, "Unable to find sector ALL defined in objectC visibility list"},
        {"A DECOR", {}, "Unable to find sector DECOR defined in objectC visibility list"},
        {"Z", {}, "Unable to find sector Z defined in objectC visibility list"},
        {"a", {}, "Unable to find sector a defined in objectC visibility list"},
        {"B C", {}, "Sector C is defined in his own visibility list"},
    };
    for (const Case& c : cases) {
        SectorScene s;
        // Only C, index 2, gets the props, so the other sectors keep the empty list {0}.
        for (const char* name : {"A", "B", "C", "D"}) s.AddSquare(name, std::string(name) == "C" ? c.props : "");
        if (*c.error) {
            EXPECT_EQ(s.exp.ExportSectors(), 1);
            EXPECT_EQ(s.ErrorLine(), c.error);
            continue;
        }
        const Block b = s.Export();
        // Worked cases: "ALL" lists the three other sectors and omits C itself, and ignores
        // anything after it. "DECOR" gives -1 alone. Named sectors keep their order and
        // duplicates. Surrounding whitespace is ignored.
        EXPECT_EQ(b.visibility[2], c.list) << c.props;
        // A sector with empty props gets the list {0}.
        EXPECT_EQ(b.visibility[0], std::vector<int32_t>{0});
    }
}

TEST(GeometrySectors, LuminosityFromWeights) {
    // A NaN weight is refused like any value out of range.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::vector<float> weights;  // empty: no weight channel
        std::vector<unsigned> bytes;
        const char* error;
    };
    const Case cases[] = {
        {{255.9f, -0.9f, 0.0f, 128.5f}, {255, 0, 0, 128}, ""},
        {{0.0f, 0.0f, 256.0f, 0.0f}, {}, "Luminosity value (defined by weight value) on vertex 2 of object L must range from 0 to 255"},
        {{0.0f, -1.0f, 0.0f, 0.0f}, {}, "Luminosity value (defined by weight value) on vertex 1 of object L must range from 0 to 255"},
        {{0.0f, 0.0f, 0.0f, nan}, {}, "Luminosity value (defined by weight value) on vertex 3 of object L must range from 0 to 255"},
        {{0.0f, 0.0f, 0.0f, 4294967300.0f}, {}, "Luminosity value (defined by weight value) on vertex 3 of object L must range from 0 to 255"},
        {{}, {}, "Object L luminosity value (defined by weight value) has not been edited"},
    };
    for (const Case& c : cases) {
        SectorScene s;
        mem::Node* node = s.scene.AddMeshNode("L");
        node->material = s.mtl;
        Square(node->MakeMesh());
        // A mesh rebuilt from only vertices, mapping and faces carries no weight channel.
        Mesh fresh;
        if (c.weights.empty()) {
            Mesh& m = node->MakeMesh();
            fresh.verts = m.verts;
            fresh.tVerts = m.tVerts;
            fresh.faces = m.faces;
            fresh.tvFace = m.tvFace;
            m = fresh;
        } else {
            node->MakeMesh().setWeights(c.weights);
        }
        s.AddSector(node);
        if (*c.error) {
            EXPECT_EQ(s.exp.ExportSectors(), 1);
            EXPECT_EQ(s.ErrorLine(), c.error);
        } else {
            EXPECT_EQ(s.Export().sectors[0].luminosity, c.bytes);
        }
    }
}

TEST(GeometrySectors, RefusalsInTheirOrder) {
    enum Fault {
        NoMesh, OtherMaterial, NoMapping, NoVertex, NoGroup32, TwoHidden, BigSmallerEnd, BigEnd,
        VertexBeyond, NoTextureFace, HiddenBeforeVertex, HiddenBeforeTextureFace, BadMapping, Group32BeforeHidden, LuminosityBeforeVisibility
    };
    struct Case {
        Fault fault;
        const char* message;
    };
    const Case cases[] = {
        {NoMesh, "Unable to find object B mesh"},
        {OtherMaterial, "Object B material differs from other objects materials"},
        {NoMapping, "Object B has no mapping coordinates"},
        {NoVertex, "Object B has no vertices"},
        {NoGroup32, "ID_SMOOTHING 32 is not selected on face 1 of object B"},
        {TwoHidden, "Face 1 of object B is neither triangular nor quadrilateral"},
        {BigSmallerEnd, "Face 0 of object B is neither triangular nor quadrilateral"},
        {BigEnd, "Face 0 of object B is neither triangular nor quadrilateral"},
        {VertexBeyond, "Face 1 of object B uses a vertex that does not exist"},
        {NoTextureFace, "Face 1 of object B has no mapping coordinates on it"},
        {HiddenBeforeVertex, "Face 1 of object B is neither triangular nor quadrilateral"},
        {HiddenBeforeTextureFace, "Face 1 of object B is neither triangular nor quadrilateral"},
        {BadMapping, "Wrong mapping coordinates on vertex (x= 1.000000, y= 1.000000, z= 0.000000) of object B"},
        {Group32BeforeHidden, "ID_SMOOTHING 32 is not selected on face 0 of object B"},
        {LuminosityBeforeVisibility, "Object B luminosity value (defined by weight value) has not been edited"},
    };
    for (const Case& c : cases) {
        SectorScene s;
        s.exp.SetQuadOptimization(1);
        s.AddSquare("A");
        // B names A in its visibility list, so a bad visibility list can be set up later in
        // LuminosityBeforeVisibility.
        mem::Node* b = s.AddSquare("B", "A");
        Mesh& m = b->MakeMesh();
        switch (c.fault) {
        case NoMesh: b->object.reset(new mem::UnconvertibleObject()); break;
        case OtherMaterial: b->material = s.scene.AddMultiMaterial("main", {"a.tga", "b.tga", "c.tga"}); break;
        // Vertices are cleared too, yet the mapping message comes first.
        case NoMapping: m.tVerts.clear(); m.verts.clear(); break;
        // With no vertices, faces are cleared as well, so no face check is reached before the
        // vertex check.
        case NoVertex: m.verts.clear(); m.faces.clear(); break;
        case NoGroup32: m.faces[1].setSmGroup(Groups({1, 31})); break;
        case TwoHidden: m.faces[1].setEdgeVisFlags(0, 1, 0); break;
        case BigSmallerEnd:
            m.verts.resize(40001);
            m.faces[0].setVerts(32768, 40000, 1);
            m.faces[0].setEdgeVisFlags(0, 1, 1);
            break;
        case BigEnd:
            m.verts.resize(70001);
            m.faces[0].setVerts(1, 70000, 2);
            m.faces[0].setEdgeVisFlags(0, 1, 1);
            break;
        case VertexBeyond: m.faces[1].setVerts(2, 3, 4); break;
        case NoTextureFace: m.tvFace.resize(1); break;
        // Face 1 has two hidden edges and a vertex 4 that does not exist. The hidden-edge message
        // wins.
        case HiddenBeforeVertex:
            m.faces[1].setVerts(2, 3, 4);
            m.faces[1].setEdgeVisFlags(0, 0, 1);
            break;
        case HiddenBeforeTextureFace:
            m.tvFace.resize(1);
            m.faces[1].setEdgeVisFlags(1, 0, 0);
            break;
        // Vertex 2, at (1, 1, 0), now takes mapping vertex 0 in face 0 and mapping vertex 2 in
        // face 1, and both of those were changed.
        case BadMapping: m.tVerts[0].x = 1.5f; m.tvFace[1].setTVerts(2, 3, 0); m.tvFace[0].setTVerts(1, 2, 0);
            m.tVerts[2].y = -0.5f; break;
        case Group32BeforeHidden:
            // Face 0 loses group 32 and hides all three edges. The group message comes first.
            m.faces[0].setSmGroup(0);
            m.faces[0].setEdgeVisFlags(0, 0, 0);
            break;
        case LuminosityBeforeVisibility:
            // An unknown sector name in the visibility list, together with no weight channel: the
            // luminosity message is reported, not the visibility one.
            b->userProps = "nowhere";
            m = Mesh();
            Square(m);
            {
                Mesh bare;
                bare.verts = m.verts;
                bare.tVerts = m.tVerts;
                bare.faces = m.faces;
                bare.tvFace = m.tvFace;
                m = bare;
            }
            break;
        }
        EXPECT_EQ(s.exp.ExportSectors(), 1);
        EXPECT_EQ(s.ErrorLine(), c.message);
        // A refusal at any point leaves no half face waiting.
        EXPECT_TRUE(s.exp.pendingQuads.empty());
    }
}

TEST(GeometrySectors, ProgressPerSector) {
    for (int count : {1, 4}) {
        SectorScene s;
        for (int i = 0; i < count; ++i) s.AddSquare("S" + std::to_string(i));
        s.Export();
        std::vector<int> shown;
        for (const auto& e : s.scene.progress) shown.push_back(e.percent);
        // Each sector reports one value, and the last per-sector value is 50, followed by 55. With
        // four sectors the values step by 9: 23, 32, 41, 50.
        const std::vector<int> expected = count == 1 ? std::vector<int>{50, 55} : std::vector<int>{23, 32, 41, 50, 55};
        EXPECT_EQ(shown, expected);
    }
}

TEST(GeometrySectors, WholeSectionNamesTheTrackThenTablesThenSectors) {
    SectorScene s;
    s.exp.baseName = "my_Track2";
    const std::string tga = s.dir.file("road.tga");
    // A single 256-pixel-edge texture, so the material has one texture.
    fixtures::WriteSquareTga(tga, 256);
    s.mtl = s.scene.AddMultiMaterial("main", {tga});
    s.AddSquare("A");
    ASSERT_EQ(s.exp.ExportTrackGeometry(), 0) << s.ErrorLine();
    const fixtures::Bytes written = s.StreamBytes();
    ByteReader r(written);
    // The section opens with the base name plus ".rte", sixteen int32 ones, and the base name in
    // capitals.
    EXPECT_EQ(r.trackString(), "my_Track2.rte");
    EXPECT_EQ(r.i32s(16), std::vector<int32_t>(16, 1));
    EXPECT_EQ(r.trackString(), "MY_TRACK2");
    EXPECT_EQ(r.i32(), 1);
    // Skips the bytes between the name part and the sector block. Their count holds for this one
    // 256-edge texture.
    r.skip(4 + 56 + 131072);
    const Block b = Decode(r);
    ASSERT_EQ(b.sectors.size(), 1u);
    // Material id 5 of the first face gives index 0 when there is only one texture.
    EXPECT_EQ(b.sectors[0].faces[0].texture, 0);  // one texture: every face gets index 0

    // A base name too long for the track's name string stops the section at once.
    SectorScene t;
    // A 252-character base name is refused before any sector is exported.
    t.exp.baseName = CStr(std::string(252, 'n'));
    t.AddSquare("A");
    EXPECT_EQ(t.exp.ExportTrackGeometry(), 1);
    EXPECT_FALSE(t.ErrorLine().empty());
}
