// The host stand-in's value types and mesh normals.
#include <gtest/gtest.h>

#include "hostsdk.h"

TEST(CStrTest, EditsAndSearches) {
    CStr s("road.Tga");
    EXPECT_EQ(s.Length(), 8);
    EXPECT_EQ(s.last('.'), 4);
    EXPECT_EQ(s.last('\\'), -1);
    EXPECT_EQ(CStr(s.Substr(5, 3)), CStr("Tga"));
    EXPECT_EQ(CStr(s.Substr(9, 3)), CStr(""));
    CStr u("ab\xe9z-1");
    u.toUpper();
    EXPECT_EQ(u, CStr("AB\xe9Z-1"));  // only a to z change
    EXPECT_NE(CStr("ALL"), CStr("all"));
    CStr f;
    f.printf("Face %d of object ", 12);
    EXPECT_EQ(f, CStr("Face 12 of object "));
    CStr r("abc");
    r.Resize(1);
    EXPECT_EQ(r, CStr("a"));
}

TEST(MatrixTest, TransformsWithTranslation) {
    Matrix3 m;
    m.SetRow(0, Point3(0.0f, 1.0f, 0.0f));
    m.SetRow(1, Point3(-1.0f, 0.0f, 0.0f));
    m.SetTrans(Point3(10.0f, 20.0f, 30.0f));
    const Point3 p = m * Point3(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(p, Point3(8.0f, 21.0f, 33.0f));
    EXPECT_EQ(Point3(1.0f, 0.0f, 0.0f) ^ Point3(0.0f, 1.0f, 0.0f), Point3(0.0f, 0.0f, 1.0f));
}

TEST(MeshTest, BuildNormalsGroupsFacesBySmoothingGroup) {
    // Two faces meeting at a right angle along the edge 0-1.
    Mesh mesh;
    mesh.verts = {Point3(0.0f, 0.0f, 0.0f), Point3(1.0f, 0.0f, 0.0f), Point3(0.0f, 1.0f, 0.0f),
                  Point3(0.0f, 0.0f, 1.0f)};
    mesh.faces.resize(2);
    mesh.faces[0].setVerts(0, 1, 2);  // normal +z
    mesh.faces[1].setVerts(1, 0, 3);  // normal +y
    mesh.faces[0].smGroup = 1u << 31;
    mesh.faces[1].smGroup = 1u << 31;
    mesh.buildNormals();
    EXPECT_EQ(mesh.getFaceNormal(0), Point3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(mesh.getFaceNormal(1), Point3(0.0f, 1.0f, 0.0f));
    // Shared group: one smoothed normal at vertex 0.
    EXPECT_EQ(mesh.getRVert(0).normalCount(), 1);
    EXPECT_NEAR(mesh.getRVert(0).rn.getNormal().y, 0.7071f, 1e-4);
    EXPECT_EQ(mesh.getRVert(2).normalCount(), 1);

    // No shared group (word 0 on one face): two normals at the shared vertices.
    mesh.faces[1].smGroup = 0;
    mesh.buildNormals();
    ASSERT_EQ(mesh.getRVert(0).normalCount(), 2);
    EXPECT_EQ(mesh.getRVert(0).ern[0].getNormal(), Point3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(mesh.getRVert(0).ern[1].getSmGroup(), 0u);
    // A vertex that no face uses has no normal.
    mesh.verts.push_back(Point3(5.0f, 5.0f, 5.0f));
    mesh.buildNormals();
    EXPECT_EQ(mesh.getRVert(4).normalCount(), 0);
}
