// The sector block of the geometry section: every chosen sector with its vertices, face
// records, vertex normals, bounding-box size, luminosity and bounding box, then one visibility
// list per sector.
#include <cmath>
#include <vector>

#include "geometry/scene_access.h"
#include "messages.h"
#include "trackstream.h"
#include "zetexp.h"

namespace {
const char kMaterialDiffers[] = " material differs from other objects materials";
const char kNoMapping[] = " has no mapping coordinates";
// A mesh of mapping coordinates but no vertex has no position to start its bounding box from.
const char kNoVertex[] = " has no vertices";
const char kNoGroup32[] = "ID_SMOOTHING 32 is not selected on face %d of object ";
const char kFaceOfObject[] = "Face %d of object ";
const char kNotTriOrQuadEnd[] = " is neither triangular nor quadrilateral";
// A face that names a vertex, or lacks the texture face, that the mesh does not have.
const char kMissingVertex[] = " uses a vertex that does not exist";
const char kMissingTextureFace[] = " has no mapping coordinates on it";
const char kUnknownSector[] = "Unable to find sector ";
const char kUnknownSectorMid[] = " defined in object";
const char kUnknownSectorEnd[] = " visibility list";
const char kSector[] = "Sector ";
const char kOwnList[] = " is defined in his own visibility list";
const char kNoLuminosity[] = " luminosity value (defined by weight value) has not been edited";
const char kBadLuminosity[] =
    "Luminosity value (defined by weight value) on vertex %d of object ";
const char kBadLuminosityEnd[] = " must range from 0 to 255";

// Whatever way a sector is left: half-quads still waiting refer into its mesh, so they go
// before a converted mesh copy is deleted.
struct DropPendingQuadsOnExit {
    ZetExp& exporter;
    ~DropPendingQuadsOnExit() { exporter.DropPendingQuads(); }
};

CStr FaceMessage(const char* format, int face, const char* name, const char* end) {
    CStr message;
    message.printf(format, face);
    return message + name + end;
}

// A sector record is gathered in two buffers and written in two pieces: the head (vertex count,
// vertices and the three record counts) and the body (face records, vertex normals, size,
// luminosity and box). The counts precede the records they count, so they go into the head
// once the faces are done. The buffers serve sector after sector.
struct SectorBuffers {
    track::Buffer head;
    track::Buffer body;
};

// Writes one sector's record; 1 after a report (nothing of the sector reaches the stream then).
int ExportSector(ZetExp& e, int index, INode* node, SectorBuffers& buffers) {
    track::Buffer& head = buffers.head;
    track::Buffer& body = buffers.body;
    head.Clear();
    body.Clear();
    const char* name = node->GetName();
    const Matrix3 tm = node->GetObjTMAfterWSM(e.exportTime);

    geometry::NodeMesh nodeMesh(e, node);
    if (nodeMesh.ReportIfMissing()) return 1;
    // Declared after the mesh, so it runs first on the way out.
    const DropPendingQuadsOnExit dropQuads{e};

    nodeMesh.BuildNormals(tm);
    Mesh& mesh = nodeMesh.GetMesh();

    if (node->GetMtl() != e.mainMtl) {
        e.ReportError((CStr(messages::kObject) + name + kMaterialDiffers).data());
        return 1;
    }
    const int nT = mesh.getNumTVerts();
    const int nV = mesh.getNumVerts();
    if (nT == 0) {
        e.ReportError((CStr(messages::kObject) + name + kNoMapping).data());
        return 1;
    }
    if (nV == 0) {
        e.ReportError((CStr(messages::kObject) + name + kNoVertex).data());
        return 1;
    }

    // Vertices in world space; the bounding box takes them unscaled.
    head.Int32(nV);
    Point3 boxMin, boxMax;
    e.InitBoundingBox(tm * mesh.getVert(0), boxMin, boxMax);
    for (int j = 0; j < nV; ++j) {
        Point3 p = tm * mesh.getVert(j);
        if (nodeMesh.ReportIfNotFinite(p)) return 1;
        e.ExtendBoundingBox(p, boxMin, boxMax);
        p *= 65536.0f;
        head.Int32(track::TruncToInt32(p.x));
        head.Int32(track::TruncToInt32(p.y));
        head.Int32(track::TruncToInt32(p.z));
    }

    int32_t records = 0, triangles = 0, quads = 0;

    const DWORD vertexCount = static_cast<DWORD>(nV);
    for (int j = 0; j < mesh.getNumFaces(); ++j) {
        Face& face = mesh.faces[static_cast<std::size_t>(j)];
        if (!e.HasSmoothingGroup(face, 32)) {
            e.ReportError(FaceMessage(kNoGroup32, j, name, "").data());
            return 1;
        }
        const int32_t key = e.FindQuadEdge(face);
        if (key < 0) {
            e.ReportError(FaceMessage(kFaceOfObject, j, name, kNotTriOrQuadEnd).data());
            return 1;
        }
        if (face.v[0] >= vertexCount || face.v[1] >= vertexCount || face.v[2] >= vertexCount) {
            e.ReportError(FaceMessage(kFaceOfObject, j, name, kMissingVertex).data());
            return 1;
        }
        if (static_cast<std::size_t>(j) >= mesh.tvFace.size()) {
            e.ReportError(FaceMessage(kFaceOfObject, j, name, kMissingTextureFace).data());
            return 1;
        }
        TVFace& tvFace = mesh.tvFace[static_cast<std::size_t>(j)];

        if (key == 0) {
            if (e.WriteFaceRecord(body, node, mesh, j, face.v, tvFace.t, 3)) return 1;
            ++triangles;
        } else {
            const std::unique_ptr<PendingQuad> partner = e.PairHalfQuad(face, tvFace, key);
            if (!partner) continue;  // waits for its partner; nothing written yet
            // A waiting half of no area gives the quadrilateral no fourth corner: the line names
            // that half, an earlier face of this mesh.
            if (!ZetExp::HasFarCorner(partner->GetFace(), key)) {
                const int flat = static_cast<int>(&partner->GetFace() - mesh.faces.data());
                e.ReportError(FaceMessage(kFaceOfObject, flat, name, kNotTriOrQuadEnd).data());
                return 1;
            }
            DWORD vertices[4], tvIndices[4];
            e.QuadCorners(face, tvFace, partner->GetFace(), partner->GetTVFace(), key, vertices,
                          tvIndices);
            if (e.WriteFaceRecord(body, node, mesh, j, vertices, tvIndices, 4)) return 1;
            ++quads;
        }
        // A record is written: its index among the sector's records, counted from 0, goes into
        // the face list of its smoothing group.
        e.AddFaceToGroupList(index, records, face);
        ++records;
    }

    head.Int32(records);
    head.Int32(triangles);
    head.Int32(quads);

    for (int j = 0; j < nV; ++j) e.WriteVertexNormal(body, mesh.getRVert(j));
    e.WriteBoundingBoxSize(body, boxMin, boxMax);
    if (e.WriteLuminosity(body, node, mesh)) return 1;
    e.WriteBoundingBox(body, boxMin, boxMax);
    head.WriteTo(e.tmpFile.get());
    body.WriteTo(e.tmpFile.get());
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
        if (sector < 0) {
            e.ReportError((CStr(kUnknownSector) + word + kUnknownSectorMid + node->GetName() +
                           kUnknownSectorEnd).data());
            return 1;
        }
        if (sector == index) {
            e.ReportError((CStr(kSector) + word + kOwnList).data());
            return 1;
        }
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
    if (!weights) {
        ReportError((CStr(messages::kObject) + node->GetName() + kNoLuminosity).data());
        return 1;
    }
    for (int j = 0; j < mesh.getNumVerts(); ++j) {
        // Truncated toward zero, the weight must lie in 0 to 255; a weight that is not a
        // number lies nowhere and is refused.
        const double truncated = std::trunc(static_cast<double>(weights[j]));
        if (!(truncated >= 0.0 && truncated <= 255.0)) {
            ReportError(FaceMessage(kBadLuminosity, j, node->GetName(), kBadLuminosityEnd).data());
            return 1;
        }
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
