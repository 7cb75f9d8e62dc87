// Checkpoints: one record per pair of driving direction and checkpoint number, the four corners
// and the facing of the quadrilateral object marked with that pair.
#include "geometry/scene_access.h"
#include "messages.h"
#include "sections/section_io.h"
#include "trackstream.h"
#include "zetexp.h"

namespace {
const char* const kNumbers[4] = {"0", "1", "2", "3"};
// A checkpoint is a quadrilateral made of two triangles.
const int kQuadVertices = 4;
const int kQuadFaces = 2;

bool IsCheckpointNumber(const CStr& word) {
    for (const char* n : kNumbers)
        if (word == n) return true;
    return false;
}
}  // namespace

int ZetExp::ExportCheckpoint(const char* mode, const char* number) {
    for (auto it = checkpointNodes.begin(); it != checkpointNodes.end(); ++it) {
        INode* node = *it;
        CStr props;
        node->GetUserPropBuffer(props);
        int at = 0;
        const CStr word = TakeFirstWord(props, at);
        if (!sections::IsDirection(word))
            return Fail("Mode (defined in user properties) for checkpoint object %s%s",
                        sections::NodeName(node), messages::kMustBeNormalOrReverse);
        if (word != mode) continue;
        const CStr numberWord = TakeFirstWord(props, at);
        if (!IsCheckpointNumber(numberWord))
            return Fail("Number (defined in user properties) for checkpoint object %s must range "
                        "from 0 to 3", sections::NodeName(node));
        if (numberWord != number) continue;

        const Matrix3 tm = node->GetObjTMAfterWSM(exportTime);
        geometry::NodeMesh nodeMesh(*this, node);
        if (nodeMesh.ReportIfMissing()) return 1;
        nodeMesh.BuildNormals(tm);
        Mesh& mesh = nodeMesh.GetMesh();
        if (mesh.getNumVerts() != kQuadVertices || mesh.getNumFaces() != kQuadFaces)
            return Fail("Object %s is not quadrilateral and thus cannot define a checkpoint",
                        sections::NodeName(node));

        // Face 0 names three corners; the fourth is the vertex it leaves out (0 + 1 + 2 + 3 = 6).
        // That holds only for three different vertices of the four: any other face 0 would
        // name a corner twice or a vertex the object lacks.
        const Face& face = mesh.faces[0];
        const DWORD a = face.v[0], b = face.v[1], c = face.v[2];
        if (a >= kQuadVertices || b >= kQuadVertices || c >= kQuadVertices || a == b || b == c ||
            a == c)
            return Fail("Object %s has a first face that does not join three different of its four "
                        "vertices and thus cannot define a checkpoint", sections::NodeName(node));
        const DWORD corners[4] = {a, b, c, 6 - (a + b + c)};
        Point3 world[4];
        for (int k = 0; k < 4; ++k) {
            world[k] = tm * mesh.getVert(static_cast<int>(corners[k]));
            if (nodeMesh.ReportIfNotHeld(world[k])) return 1;
        }
        FILE* out = tmpFile.get();
        for (const Point3& p : world) {
            track::WriteFixed(out, p.x);
            track::WriteFixed(out, p.y);
            track::WriteFixed(out, p.z);
        }
        const Point3 normal = mesh.getFaceNormal(0);
        track::WriteFixed(out, normal.x);
        track::WriteFixed(out, normal.y);
        track::WriteFixed(out, normal.z);

        // Used: later calls walk only the checkpoints still to come.
        checkpointNodes.erase(it);
        return 0;
    }
    return Fail("Unable to find checkpoint %s in %s mode", number, mode);
}
