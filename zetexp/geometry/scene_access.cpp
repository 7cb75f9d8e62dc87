// How the writers read the scene: a node's triangle mesh (with the owner of a converted copy),
// the words of its user properties, and a sector by its node name.
#include "geometry/scene_access.h"

#include <string>

#include "messages.h"
#include "trackstream.h"

TriObject* ZetExp::GetTriObject(INode* node, TimeValue t, int& deleteIt) {
    deleteIt = 0;
    Object* obj = node ? node->EvalWorldState(t, TRUE).obj : nullptr;
    // A node that evaluates to no object has no mesh.
    if (!obj || !obj->CanConvertToType(Class_ID(TRIOBJ_CLASS_ID, 0))) return nullptr;
    Object* converted = obj->ConvertToType(t, Class_ID(TRIOBJ_CLASS_ID, 0));
    if (converted && converted != obj) deleteIt = 1;
    return static_cast<TriObject*>(converted);
}

namespace geometry {

NodeMesh::NodeMesh(ZetExp& owner, INode* meshNode) : exporter(owner), node(meshNode) {
    // In the body: the flag's own initialiser must not run after the call has set it.
    tri = exporter.GetTriObject(node, exporter.exportTime, deleteIt);
}

int NodeMesh::ReportIfMissing() {
    if (tri) return 0;
    return exporter.Fail("Unable to find object %s mesh", NameOf(node));
}

int NodeMesh::ReportIfNotHeld(const Point3& p) {
    if (track::FitsFixed1616(p.x) && track::FitsFixed1616(p.y) && track::FitsFixed1616(p.z))
        return 0;
    return exporter.Fail("Object %s%s", NameOf(node), messages::kVertexCoordinateNotHeld);
}

NodeMesh::~NodeMesh() {
    if (deleteIt) delete tri;
}

void NodeMesh::BuildNormals(const Matrix3& tm) {
    Mesh& mesh = GetMesh();
    mesh.buildNormals();
    exporter.ComputeWorldFaceNormals(mesh, tm);
    mesh.buildNormals();
}

}  // namespace geometry

namespace {
// A word is a run of the printable bytes 33 to 126; every other byte separates words (bytes
// of 128 and more included: they count as signed values below 33).
bool IsWordByte(char c) {
    const signed char s = static_cast<signed char>(c);
    return s >= 33 && s <= 126;
}
}  // namespace

// Reads from `at` on and moves `at`, so that a whole list of words is split in one pass over
// the text: nothing of the text is copied but the words themselves.
CStr ZetExp::TakeFirstWord(const CStr& text, int& at) {
    const char* s = text.data();
    int start = at;
    while (s[start] != '\0' && !IsWordByte(s[start])) ++start;
    int end = start;
    while (IsWordByte(s[end])) ++end;
    int next = end;
    while (s[next] != '\0' && !IsWordByte(s[next])) ++next;
    // What is left starts at the next word's first byte, or at the end when no word follows.
    at = next;
    return CStr(std::string(s + start, static_cast<std::size_t>(end - start)));
}

int ZetExp::FindSectorIndex(CStr word) {
    int index = 0;
    for (INode* node : sectorNodes) {
        if (CStr(node->GetName()) == word) return index;
        ++index;
    }
    return -1;
}
