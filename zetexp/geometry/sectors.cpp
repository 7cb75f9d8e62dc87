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

// Raw words that stand for each corner of a face record.
const uint32_t kCornerWordA = 0x816A3B10u;
const uint32_t kCornerWordB = 0xBFF7AEBEu;

// One raw word per corner of a face record: A for the first, B for the second, A for each
// further one (A B A for a triangle, A B A A for a quadrilateral).
void WriteCornerWords(FILE* out, int corners) {
    for (int k = 0; k < corners; ++k)
        track::WriteUInt32(out, k == 1 ? kCornerWordB : kCornerWordA);
}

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

// Writes one sector's record; 1 after a report.
int ExportSector(ZetExp& e, int index, INode* node) {
    FILE* out = e.tmpFile.get();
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
    track::WriteInt32(out, nV);
    Point3 boxMin, boxMax;
    e.InitBoundingBox(tm * mesh.getVert(0), boxMin, boxMax);
    for (int j = 0; j < nV; ++j) {
        Point3 p = tm * mesh.getVert(j);
        if (nodeMesh.ReportIfNotFinite(p)) return 1;
        e.ExtendBoundingBox(p, boxMin, boxMax);
        p *= 65536.0f;
        track::WriteInt32(out, track::TruncToInt32(p.x));
        track::WriteInt32(out, track::TruncToInt32(p.y));
        track::WriteInt32(out, track::TruncToInt32(p.z));
    }

    // The three counts are known only once the faces are done: placeholders, patched below.
    const long countsAt = std::ftell(out);
    track::WriteInt32(out, 0);
    track::WriteInt32(out, 0);
    track::WriteInt32(out, 0);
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
        const int32_t textureIndex =
            e.textureCount > 0 ? static_cast<int32_t>(face.getMatID() & 0xFFFFu) % e.textureCount : 0;

        if (key == 0) {
            e.WriteString("T");
            track::WriteInt32(out, 3);
            for (DWORD v : face.v) track::WriteInt32(out, static_cast<int32_t>(v));
            track::WriteInt32(out, 1);
            e.WriteFaceNormal(mesh.getFaceNormal(j), face);
            e.WriteString("TEXGOU");
            track::WriteInt32(out, textureIndex);
            if (e.WriteTriangleMapping(node, mesh, tvFace)) return 1;
            WriteCornerWords(out, 3);
            e.WriteFaceAttributes(face);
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
            e.WriteString("S");
            track::WriteInt32(out, 4);
            DWORD tvIndices[4];
            e.WriteQuadIndices(face, tvFace, partner->GetFace(), partner->GetTVFace(), key,
                               tvIndices);
            e.WriteFaceNormal(mesh.getFaceNormal(j), face);
            e.WriteString("TEXGOU");
            track::WriteInt32(out, textureIndex);
            if (e.WriteQuadMapping(node, mesh, tvIndices)) return 1;
            WriteCornerWords(out, 4);
            e.WriteFaceAttributes(face);
            ++quads;
        }
        // A record is written: its index among the sector's records, counted from 0, goes into
        // the face list of its smoothing group.
        e.AddFaceToGroupList(index, records, face);
        ++records;
    }

    std::fseek(out, countsAt, SEEK_SET);
    track::WriteInt32(out, records);
    track::WriteInt32(out, triangles);
    track::WriteInt32(out, quads);
    std::fseek(out, 0, SEEK_END);

    for (int j = 0; j < nV; ++j) e.WriteVertexNormal(mesh.getRVert(j));
    e.WriteBoundingBoxSize(boxMin, boxMax);
    if (e.WriteLuminosity(node, mesh)) return 1;
    e.WriteBoundingBox(boxMin, boxMax);
    return 0;
}

// Writes one sector's visibility list from the first words of its user properties.
int WriteVisibilityList(ZetExp& e, int index, INode* node, int count) {
    FILE* out = e.tmpFile.get();
    CStr text;
    node->GetUserPropBuffer(text);
    int at = 0;
    CStr word = e.TakeFirstWord(text, at);
    if (word.isNull()) {
        track::WriteInt32(out, 0);
        return 0;
    }
    if (word == "DECOR") {
        track::WriteInt32(out, -1);
        return 0;
    }
    if (word == "ALL") {
        track::WriteInt32(out, count - 1);
        for (int k = 0; k < count; ++k)
            if (k != index) track::WriteInt32(out, k);
        return 0;
    }
    // Every word names a sector, the first and all that follow; the count is patched after.
    const long countAt = std::ftell(out);
    track::WriteInt32(out, 0);
    int32_t words = 0;
    do {
        ++words;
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
        track::WriteInt32(out, sector);
        word = e.TakeFirstWord(text, at);
    } while (!word.isNull());
    std::fseek(out, countAt, SEEK_SET);
    track::WriteInt32(out, words);
    std::fseek(out, 0, SEEK_END);
    return 0;
}
}  // namespace

int ZetExp::ExportSectors() {
    FILE* out = tmpFile.get();
    // The node list is the sector count's source: the two always agree.
    const std::vector<INode*> nodes(sectorNodes.begin(), sectorNodes.end());
    const int count = static_cast<int>(nodes.size());
    track::WriteInt32(out, 1);
    track::WriteInt32(out, count);
    for (int i = 0; i < count; ++i) {
        if (ExportSector(*this, i, nodes[static_cast<std::size_t>(i)])) return 1;
        ip->ProgressUpdate(15 + track::TruncToInt32(35.0 * (i + 1) / count), TRUE, nullptr);
    }
    track::WriteInt32(out, count);
    for (int i = 0; i < count; ++i)
        if (WriteVisibilityList(*this, i, nodes[static_cast<std::size_t>(i)], count)) return 1;
    ip->ProgressUpdate(55, TRUE, nullptr);
    return 0;
}

int ZetExp::WriteLuminosity(INode* node, Mesh& mesh) {
    float* weights = mesh.vDataSupport(VDATA_WEIGHT) ? mesh.vertexFloat(VDATA_WEIGHT) : nullptr;
    if (!weights) {
        ReportError((CStr(messages::kObject) + node->GetName() + kNoLuminosity).data());
        return 1;
    }
    FILE* out = tmpFile.get();
    for (int j = 0; j < mesh.getNumVerts(); ++j) {
        // Truncated toward zero, the weight must lie in 0 to 255; a weight that is not a
        // number lies nowhere and is refused.
        const double truncated = std::trunc(static_cast<double>(weights[j]));
        if (!(truncated >= 0.0 && truncated <= 255.0)) {
            ReportError(FaceMessage(kBadLuminosity, j, node->GetName(), kBadLuminosityEnd).data());
            return 1;
        }
        track::WriteByte(out, static_cast<unsigned>(track::TruncToInt32(truncated)));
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
void ZetExp::WriteBoundingBoxSize(Point3 min, Point3 max) {
    uint64_t sum = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const int64_t extent = track::TruncToInt32(max[axis] - min[axis]);
        sum += static_cast<uint64_t>(extent * extent);
    }
    track::WriteFixed(tmpFile.get(), std::sqrt(static_cast<double>(sum)));
}

void ZetExp::WriteBoundingBox(Point3 min, Point3 max) {
    FILE* out = tmpFile.get();
    track::WriteFixed(out, min.x);
    track::WriteFixed(out, min.y);
    track::WriteFixed(out, min.z);
    track::WriteFixed(out, max.x);
    track::WriteFixed(out, max.y);
    track::WriteFixed(out, max.z);
}
