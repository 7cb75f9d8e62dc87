// The sector block of the geometry section: every chosen sector with its vertices, face
// records, vertex normals, bounding-box size, luminosity and bounding box, then one visibility
// list per sector.
#include <cmath>
#include <vector>

#include "geometry/scene_access.h"
#include "trackstream.h"
#include "zetexp.h"

namespace {
// Whatever way a sector is left: half-quads still waiting refer into its mesh, so they go
// before a converted mesh copy is deleted.
struct DropPendingQuadsOnExit {
    ZetExp& exporter;
    ~DropPendingQuadsOnExit() { exporter.DropPendingQuads(); }
};

// A face that is neither a triangle nor half of a quadrilateral (or a half of no area).
int RefuseNotTriOrQuad(ZetExp& e, int face, const char* name) {
    return e.Fail("Face %d of object %s is neither triangular nor quadrilateral", face, name);
}

// A sector record is gathered in two buffers and written in two pieces: the head (vertex count,
// vertices and the three record counts) and the body (face records, vertex normals, size,
// luminosity and box). The counts precede the records they count, so they go into the head
// once the faces are done. The buffers serve sector after sector.
struct SectorBuffers {
    track::Buffer head;
    track::Buffer body;
};

// What the steps of one sector's record share. Each step returns 1 after a report.
struct Sector {
    ZetExp& e;
    int index;  // the sector's place among the chosen sectors, from 0
    INode* node;
    const char* name;
    Mesh& mesh;
    track::Buffer& head;
    track::Buffer& body;
    Point3 boxMin, boxMax;  // the vertices' bounding box in world space
    int32_t records = 0, triangles = 0, quads = 0;
};

// A mesh that cannot make a sector: another material than the first sector's, no mapping
// coordinates, or no vertex.
int CheckSectorMesh(Sector& s) {
    if (s.node->GetMtl() != s.e.mainMtl)
        return s.e.Fail("Object %s material differs from other objects materials", s.name);
    if (s.mesh.getNumTVerts() == 0) return s.e.Fail("Object %s has no mapping coordinates", s.name);
    // A mesh of mapping coordinates but no vertex has no position to start its box from.
    if (s.mesh.getNumVerts() == 0) return s.e.Fail("Object %s has no vertices", s.name);
    return 0;
}

// The vertex count and the vertices in world space, 16.16, into the head; the bounding box
// takes them unscaled.
int WriteVertices(Sector& s, geometry::NodeMesh& nodeMesh, const Matrix3& tm) {
    const int nV = s.mesh.getNumVerts();
    s.head.Int32(nV);
    s.e.InitBoundingBox(tm * s.mesh.getVert(0), s.boxMin, s.boxMax);
    for (int j = 0; j < nV; ++j) {
        Point3 p = tm * s.mesh.getVert(j);
        if (nodeMesh.ReportIfNotHeld(p)) return 1;
        s.e.ExtendBoundingBox(p, s.boxMin, s.boxMax);
        p *= 65536.0f;
        s.head.Int32(track::TruncToInt32(p.x));
        s.head.Int32(track::TruncToInt32(p.y));
        s.head.Int32(track::TruncToInt32(p.z));
    }
    return 0;
}

// Face j after its checks: a triangle record, or with quadrilateral optimisation a half that
// waits for its partner (nothing written yet) or completes a quadrilateral record. A written
// record's index among the sector's records, from 0, goes into its smoothing group's list.
int WriteFace(Sector& s, int j) {
    ZetExp& e = s.e;
    Mesh& mesh = s.mesh;
    Face& face = mesh.faces[static_cast<std::size_t>(j)];
    if (!e.HasSmoothingGroup(face, 32))
        return e.Fail("ID_SMOOTHING 32 is not selected on face %d of object %s", j, s.name);
    const int32_t key = e.FindQuadEdge(face);
    if (key < 0) return RefuseNotTriOrQuad(e, j, s.name);
    // A face that names a vertex, or lacks the texture face, that the mesh does not have.
    const DWORD nV = static_cast<DWORD>(mesh.getNumVerts());
    if (face.v[0] >= nV || face.v[1] >= nV || face.v[2] >= nV)
        return e.Fail("Face %d of object %s uses a vertex that does not exist", j, s.name);
    if (static_cast<std::size_t>(j) >= mesh.tvFace.size())
        return e.Fail("Face %d of object %s has no mapping coordinates on it", j, s.name);
    TVFace& tvFace = mesh.tvFace[static_cast<std::size_t>(j)];

    if (key == 0) {
        if (e.WriteFaceRecord(s.body, s.node, mesh, j, face.v, tvFace.t, 3)) return 1;
        ++s.triangles;
    } else {
        const std::unique_ptr<PendingQuad> partner = e.PairHalfQuad(face, tvFace, key);
        if (!partner) return 0;
        // A waiting half of no area gives the quadrilateral no fourth corner: the line names
        // that half, an earlier face of this mesh.
        if (!ZetExp::HasFarCorner(partner->GetFace(), key))
            return RefuseNotTriOrQuad(
                e, static_cast<int>(&partner->GetFace() - mesh.faces.data()), s.name);
        DWORD vertices[4], tvIndices[4];
        e.QuadCorners(face, tvFace, partner->GetFace(), partner->GetTVFace(), key, vertices,
                      tvIndices);
        if (e.WriteFaceRecord(s.body, s.node, mesh, j, vertices, tvIndices, 4)) return 1;
        ++s.quads;
    }
    e.AddFaceToGroupList(s.index, s.records, face);
    ++s.records;
    return 0;
}

// The record counts close the head; the vertex normals, the box's size, the luminosity and
// the box close the body.
int WriteSectorEnd(Sector& s) {
    s.head.Int32(s.records);
    s.head.Int32(s.triangles);
    s.head.Int32(s.quads);
    for (int j = 0; j < s.mesh.getNumVerts(); ++j)
        s.e.WriteVertexNormal(s.body, s.mesh.getRVert(j));
    s.e.WriteBoundingBoxSize(s.body, s.boxMin, s.boxMax);
    if (s.e.WriteLuminosity(s.body, s.node, s.mesh)) return 1;
    s.e.WriteBoundingBox(s.body, s.boxMin, s.boxMax);
    return 0;
}

// Writes one sector's record; 1 after a report (nothing of the sector reaches the stream then).
int ExportSector(ZetExp& e, int index, INode* node, SectorBuffers& buffers) {
    buffers.head.Clear();
    buffers.body.Clear();
    const char* name = NameOf(node);
    const Matrix3 tm = node->GetObjTMAfterWSM(e.exportTime);

    geometry::NodeMesh nodeMesh(e, node);
    if (nodeMesh.ReportIfMissing()) return 1;
    // Declared after the mesh, so it runs first on the way out.
    const DropPendingQuadsOnExit dropQuads{e};
    nodeMesh.BuildNormals(tm);

    Sector s{e, index, node, name, nodeMesh.GetMesh(), buffers.head, buffers.body, {}, {}};
    if (CheckSectorMesh(s) || WriteVertices(s, nodeMesh, tm)) return 1;
    for (int j = 0; j < s.mesh.getNumFaces(); ++j)
        if (WriteFace(s, j)) return 1;
    if (WriteSectorEnd(s)) return 1;
    buffers.head.WriteTo(e.tmpFile.get());
    buffers.body.WriteTo(e.tmpFile.get());
    return 0;
}

// One sector's visibility list from the first words of its user properties; 1 after a report.
int WriteVisibilityList(ZetExp& e, track::Buffer& out, int index, INode* node, int count) {
    CStr text;
    node->GetUserPropBuffer(text);
    int at = 0;
    CStr word = e.TakeFirstWord(text, at);
    if (word.isNull()) {
        out.Int32(0);
        return 0;
    }
    if (word == "DECOR") {
        out.Int32(-1);
        return 0;
    }
    if (word == "ALL") {
        out.Int32(count - 1);
        for (int k = 0; k < count; ++k)
            if (k != index) out.Int32(k);
        return 0;
    }
    // Every word names a sector, the first and all that follow; the count of words goes
    // before their sectors.
    std::vector<int32_t> sectors;
    do {
        const int sector = e.FindSectorIndex(word);
        // The object's name follows "object" without a space.
        if (sector < 0)
            return e.Fail("Unable to find sector %s defined in object%s visibility list",
                          word.data(), NameOf(node));
        if (sector == index)
            return e.Fail("Sector %s is defined in his own visibility list", word.data());
        sectors.push_back(sector);
        word = e.TakeFirstWord(text, at);
    } while (!word.isNull());
    out.Int32(static_cast<int32_t>(sectors.size()));
    for (int32_t sector : sectors) out.Int32(sector);
    return 0;
}
}  // namespace

int ZetExp::ExportSectors() {
    // The node list is the sector count's source: the two always agree.
    const std::vector<INode*> nodes(sectorNodes.begin(), sectorNodes.end());
    const int count = static_cast<int>(nodes.size());
    SectorBuffers buffers;
    buffers.head.Int32(1);
    buffers.head.Int32(count);
    buffers.head.WriteTo(tmpFile.get());
    for (int i = 0; i < count; ++i) {
        if (ExportSector(*this, i, nodes[static_cast<std::size_t>(i)], buffers)) return 1;
        ip->ProgressUpdate(15 + track::TruncToInt32(35.0 * (i + 1) / count), TRUE, nullptr);
    }
    // The visibility lists, with the sector count before them, go out in one piece.
    track::Buffer lists;
    lists.Int32(count);
    for (int i = 0; i < count; ++i)
        if (WriteVisibilityList(*this, lists, i, nodes[static_cast<std::size_t>(i)], count)) return 1;
    lists.WriteTo(tmpFile.get());
    ip->ProgressUpdate(55, TRUE, nullptr);
    return 0;
}

int ZetExp::WriteLuminosity(track::Buffer& out, INode* node, Mesh& mesh) {
    float* weights = mesh.vDataSupport(VDATA_WEIGHT) ? mesh.vertexFloat(VDATA_WEIGHT) : nullptr;
    if (!weights)
        return Fail("Object %s luminosity value (defined by weight value) has not been edited",
                    NameOf(node));
    for (int j = 0; j < mesh.getNumVerts(); ++j) {
        // Truncated toward zero, the weight must lie in 0 to 255; a weight that is not a
        // number lies nowhere and is refused.
        const double truncated = std::trunc(static_cast<double>(weights[j]));
        if (!(truncated >= 0.0 && truncated <= 255.0))
            return Fail("Luminosity value (defined by weight value) on vertex %d of object %s "
                        "must range from 0 to 255", j, NameOf(node));
        out.Byte(static_cast<unsigned>(track::TruncToInt32(truncated)));
    }
    return 0;
}

void ZetExp::InitBoundingBox(const Point3& p, Point3& min, Point3& max) {
    min = p;
    max = p;
}

void ZetExp::ExtendBoundingBox(const Point3& p, Point3& min, Point3& max) {
    for (int axis = 0; axis < 3; ++axis) {
        if (p[axis] < min[axis]) min[axis] = p[axis];
        else if (p[axis] > max[axis]) max[axis] = p[axis];
    }
}

// The box's diagonal from its extents cut to whole units, as 16.16. The squares are summed in
// 64 bits (each extent fits 32 bits, so three squares fit an unsigned 64-bit sum).
void ZetExp::WriteBoundingBoxSize(track::Buffer& out, Point3 min, Point3 max) {
    uint64_t sum = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const int64_t extent = track::TruncToInt32(max[axis] - min[axis]);
        sum += static_cast<uint64_t>(extent * extent);
    }
    out.Fixed(std::sqrt(static_cast<double>(sum)));
}

void ZetExp::WriteBoundingBox(track::Buffer& out, Point3 min, Point3 max) {
    out.Fixed(min.x);
    out.Fixed(min.y);
    out.Fixed(min.z);
    out.Fixed(max.x);
    out.Fixed(max.y);
    out.Fixed(max.z);
}
