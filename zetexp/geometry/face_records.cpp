// A sector's face records and their pieces: attributes coded from the smoothing groups, the face normal with its group code, mapping values, vertex normals, and
// the world-space face normals of a mesh.
#include <cmath>
#include <vector>

#include "trackstream.h"
#include "zetexp.h"

namespace {
// Bit of smoothing group 32: every sector face carries it, and it picks a vertex's normal.
const DWORD kGroup32 = 0x80000000u;

// Raw words that stand for each corner of a face record.
const uint32_t kCornerWordA = 0x816A3B10u;
const uint32_t kCornerWordB = 0xBFF7AEBEu;
}  // namespace

void ZetExp::WriteFaceAttributes(track::Buffer& out, const Face& face) {
    // Field 1: groups 15 to 22, the lowest one set, as 1 to 8.
    int32_t first = 0;
    for (int g = 15; g <= 22; ++g)
        if (HasSmoothingGroup(face, g)) {
            first = g - 14;
            break;
        }
    out.Int32(first);

    // Field 2: groups 9, 10, 11.
    int second = 9;
    if (HasSmoothingGroup(face, 9)) second = 33;
    else if (HasSmoothingGroup(face, 10)) second = 1;
    if (HasSmoothingGroup(face, 11)) second -= 1;
    out.Byte(static_cast<unsigned>(second));

    // Field 3: groups 12, 13, 14.
    int third;
    if (HasSmoothingGroup(face, 14)) {
        third = 170;
    } else {
        third = HasSmoothingGroup(face, 12) ? 4 : 0;
        if (HasSmoothingGroup(face, 13)) third += 1;
    }
    out.Byte(static_cast<unsigned>(third));

    // Field 4: groups 1 to 8, the lowest one set; 8 is coded 255.
    int fourth = 0;
    for (int g = 1; g <= 8; ++g)
        if (HasSmoothingGroup(face, g)) {
            fourth = g == 8 ? 255 : g;
            break;
        }
    out.Byte(static_cast<unsigned>(fourth));
    out.Byte(0);
}

void ZetExp::WriteFaceNormal(track::Buffer& out, Point3 normal, const Face& face) {
    // Groups 23 to 31 add the product of (g - 22) over the set groups to z, before scaling.
    double code = 0.0;
    for (int g = 23; g <= 31; ++g)
        if (HasSmoothingGroup(face, g)) code = code == 0.0 ? (g - 22) : code * (g - 22);
    out.Fixed(normal.x);
    out.Fixed(normal.y);
    out.Fixed(static_cast<double>(normal.z) + code);
}

namespace {
// A texel value of a coordinate in [0, 1]: c * 255 truncated, one more when the coordinate is
// not 0 and below a coordinate it is compared with.
int32_t MappingValue(float c, bool plusOne) {
    const double scaled = static_cast<double>(c) * 255.0;
    return track::TruncToInt32(plusOne ? scaled + 1.0 : scaled);
}

bool InUnitRange(float c) { return c >= 0.0f && c <= 1.0f; }
}  // namespace

// Checks the corners' texture-vertex indices and coordinates, in corner order. The message of
// a coordinate outside [0, 1] names the world position of the mesh vertex of the same index as
// the corner's texture vertex; when the mesh has no vertex of that index, the object's own
// origin (the node's matrix applied to 0, 0, 0) is named instead.
static int CheckMappingCorners(ZetExp& exp, INode* node, Mesh& mesh, const DWORD* tv, int corners) {
    const DWORD nT = static_cast<DWORD>(mesh.getNumTVerts());
    for (int i = 0; i < corners; ++i) {
        // A texture face that points past the mesh's texture vertices has no coordinates.
        if (tv[i] >= nT)
            return exp.Fail("Object %s uses a texture vertex that does not exist", NameOf(node));
        const UVVert& uv = mesh.tVerts[tv[i]];
        if (InUnitRange(uv.x) && InUnitRange(uv.y)) continue;
        Point3 local(0.0f, 0.0f, 0.0f);
        if (tv[i] < static_cast<DWORD>(mesh.getNumVerts())) local = mesh.getVert(static_cast<int>(tv[i]));
        const Point3 world = node->GetObjTMAfterWSM(exp.exportTime) * local;
        return exp.Fail("Wrong mapping coordinates on vertex (x= %f, y= %f, z= %f) of object %s",
                        static_cast<double>(world.x), static_cast<double>(world.y),
                        static_cast<double>(world.z), NameOf(node));
    }
    return 0;
}

// The mapping values of a face's corners after their check: u then v of each corner in turn.
// A coordinate is compared with the same coordinate of both other corners of a triangle, of
// the opposite corner only of a quadrilateral.
int ZetExp::WriteMapping(track::Buffer& out, INode* node, Mesh& mesh, const DWORD* tv,
                         int corners) {
    if (CheckMappingCorners(*this, node, mesh, tv, corners)) return 1;
    const int firstOther = corners == 3 ? 1 : 2;
    for (int i = 0; i < corners; ++i) {
        const UVVert& a = mesh.tVerts[tv[i]];
        bool belowU = false, belowV = false;
        for (int d = firstOther; d <= 2; ++d) {
            const int other = i + d < corners ? i + d : i + d - corners;
            const UVVert& o = mesh.tVerts[tv[other]];
            belowU = belowU || a.x < o.x;
            belowV = belowV || a.y < o.y;
        }
        out.Int32(MappingValue(a.x, a.x != 0.0f && belowU));
        out.Int32(MappingValue(a.y, a.y != 0.0f && belowV));
    }
    return 0;
}

// A triangle record ("T") and a quadrilateral record ("S") share one field order; only the
// triangle has the word 1 between its vertex indices and its normal. The mapping values of a
// triangle compare each corner with both others, those of a quadrilateral with the opposite
// corner. One raw word per corner ends the record before the
// attributes: A for the first, B for the second, A for each further one.
int ZetExp::WriteFaceRecord(track::Buffer& out, INode* node, Mesh& mesh, int faceIndex,
                            const DWORD* vertices, const DWORD* tvIndices, int corners) {
    const Face& face = mesh.faces[static_cast<std::size_t>(faceIndex)];
    const bool triangle = corners == 3;
    out.String(triangle ? "T" : "S");
    out.Int32(corners);
    for (int k = 0; k < corners; ++k) out.Int32(static_cast<int32_t>(vertices[k]));
    if (triangle) out.Int32(1);
    WriteFaceNormal(out, mesh.getFaceNormal(faceIndex), face);
    out.String("TEXGOU");
    out.Int32(textureCount > 0 ? static_cast<int32_t>(face.getMatID() & 0xFFFFu) % textureCount : 0);
    if (WriteMapping(out, node, mesh, tvIndices, corners)) return 1;
    for (int k = 0; k < corners; ++k) out.UInt32(k == 1 ? kCornerWordB : kCornerWordA);
    WriteFaceAttributes(out, face);
    return 0;
}

// One normal: the single one whatever its groups; of several, the last that carries group 32,
// or the last of all when none does; (0, 0, 0) for a vertex that no face uses.
void ZetExp::WriteVertexNormal(track::Buffer& out, RVertex& rv) {
    Point3 chosen(0.0f, 0.0f, 0.0f);
    const std::size_t count = rv.rFlags & 0xFFu;
    if (count == 1) {
        chosen = rv.rn.getNormal();
    } else if (count > 1) {
        const std::size_t n = count < rv.ern.size() ? count : rv.ern.size();
        bool found = false;
        for (std::size_t k = 0; k < n; ++k)
            if (rv.ern[k].getSmGroup() & kGroup32) {
                chosen = rv.ern[k].getNormal();
                found = true;
            }
        if (!found && n > 0) chosen = rv.ern[n - 1].getNormal();
    }
    out.Fixed(chosen.x);
    out.Fixed(chosen.y);
    out.Fixed(chosen.z);
}

// Each face's unit normal in world space. A face of no area, or one that names a vertex the
// mesh lacks, gets (0, 0, 0).
void ZetExp::ComputeWorldFaceNormals(Mesh& mesh, const Matrix3& tm) {
    const DWORD nV = static_cast<DWORD>(mesh.getNumVerts());
    // Each vertex is taken to world space once, however many faces share it.
    std::vector<Point3> world(nV);
    for (DWORD j = 0; j < nV; ++j) world[j] = tm * mesh.getVert(static_cast<int>(j));
    for (int i = 0; i < mesh.getNumFaces(); ++i) {
        const Face& f = mesh.faces[static_cast<std::size_t>(i)];
        Point3 n(0.0f, 0.0f, 0.0f);
        if (f.v[0] < nV && f.v[1] < nV && f.v[2] < nV) {
            const Point3& w0 = world[f.v[0]];
            n = (world[f.v[1]] - w0) ^ (world[f.v[2]] - w0);
            const double x = static_cast<double>(n.x), y = static_cast<double>(n.y),
                         z = static_cast<double>(n.z);
            const float length = static_cast<float>(std::sqrt(x * x + y * y + z * z));
            if (length > 0.0f) n /= length;
            else n = Point3(0.0f, 0.0f, 0.0f);
        }
        mesh.setFaceNormal(i, n);
    }
}
