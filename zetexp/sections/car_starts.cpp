// Car start positions of one driving direction: where the eight cars start, from the car
// position nodes marked with the direction's keyword.
#include "geometry/scene_access.h"
#include "messages.h"
#include "sections/section_io.h"
#include "trackstream.h"
#include "zetexp.h"

namespace {
// Cars on the grid of one direction.
const int32_t kCarCount = 8;
// A car position object holds at least vertices 0 and 7 (its two ends) and a face.
const int kMinimumVertices = 8;
const int kMinimumFaces = 1;
}  // namespace

int ZetExp::ExportCarStartPositions(const char* mode) {
    FILE* out = tmpFile.get();
    // The count comes first, whatever the walk then finds.
    track::WriteInt32(out, kCarCount);

    int32_t written = 0;
    for (auto it = carPositionNodes.begin(); it != carPositionNodes.end() && written < kCarCount;) {
        INode* node = *it;
        CStr props;
        node->GetUserPropBuffer(props);
        int at = 0;
        const CStr word = TakeFirstWord(props, at);
        if (!sections::IsDirection(word))
            return Fail("Mode (defined in user properties) for object %s%s",
                        sections::NodeName(node), messages::kMustBeNormalOrReverse);
        if (word != mode) {
            ++it;
            continue;
        }

        const Matrix3 tm = node->GetObjTMAfterWSM(exportTime);
        geometry::NodeMesh nodeMesh(*this, node);
        if (nodeMesh.ReportIfMissing()) return 1;
        nodeMesh.BuildNormals(tm);
        Mesh& mesh = nodeMesh.GetMesh();
        if (mesh.getNumVerts() < kMinimumVertices || mesh.getNumFaces() < kMinimumFaces)
            return Fail("Object %s has not enough vertices or faces to define a car starting "
                        "position", sections::NodeName(node));

        // The car stands midway between vertices 0 and 7, facing along face 0's normal.
        const Point3 p0 = tm * mesh.getVert(0);
        const Point3 p7 = tm * mesh.getVert(7);
        const Point3 position = (p0 + p7) / 2.0f;
        // Checked as it is written: ends beyond the range may have a midpoint within it, and
        // the sum of finite ends may overflow.
        if (nodeMesh.ReportIfNotHeld(position)) return 1;
        const Point3 normal = mesh.getFaceNormal(0);
        track::WriteFixed(out, position.x);
        track::WriteFixed(out, position.y);
        track::WriteFixed(out, position.z);
        track::WriteFixed(out, normal.x);
        track::WriteFixed(out, normal.y);
        track::WriteFixed(out, normal.z);
        for (int i = 0; i < 3; ++i) track::WriteInt32(out, 0);

        // Used: the other direction's call walks only what is left.
        it = carPositionNodes.erase(it);
        ++written;
    }
    if (written != kCarCount)
        return Fail("Car starting positions number exported in %s mode differs from %d", mode,
                    kCarCount);
    return 0;
}
