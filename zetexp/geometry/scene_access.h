// What the writers share in reading the scene beyond the exporter's own operations.
#pragma once

#include "zetexp.h"

namespace geometry {

// The triangle mesh of a scene node at the export time, as a sector, a car position or a
// checkpoint is read. Owns the object when the conversion made a copy, so the copy is deleted
// on every way out of the writer; the node's own object is never deleted.
class NodeMesh {
public:
    // Asks the host for the node's triangle mesh (`ZetExp::GetTriObject`).
    NodeMesh(ZetExp& exporter, INode* node);
    ~NodeMesh();
    NodeMesh(const NodeMesh&) = delete;
    NodeMesh& operator=(const NodeMesh&) = delete;

    // False when the node has no triangle mesh; then only ReportIfMissing may be called.
    bool Found() const { return tri != nullptr; }
    // 1 after reporting "Unable to find object <name> mesh" when the node has no triangle mesh;
    // 0 otherwise.
    int ReportIfMissing();
    // 1 after reporting "Object <name> has a vertex coordinate that the track cannot hold
    // (not a finite number, or outside -32768 to 32767.99998)" when a coordinate of `p`, a
    // world position taken from the node's vertices exactly as the writer writes it, has no
    // 16.16 word of its own (track::FitsFixed1616); 0 otherwise. The position is checked
    // before anything of it is written, so that a refused object leaves no wrapped value.
    int ReportIfNotHeld(const Point3& p);
    Mesh& GetMesh() { return tri->GetMesh(); }
    // The mesh's normals as the writers read them: the host's normal build, the world-space
    // face normals from the node's object-to-world matrix `tm`, then the host's build again.
    // The second build computes every face normal and render normal anew from the mesh's own
    // vertices, in object space (unit length; zero for a face of no area): the world-space
    // normals of the middle step are overwritten, and a node that is rotated, scaled or
    // mirrored gets the normals of its untransformed mesh. The three steps stay, in this
    // order, because every track's normals are what they leave. Counts and normals are read
    // only afterwards.
    void BuildNormals(const Matrix3& tm);

private:
    ZetExp& exporter;
    INode* node;
    TriObject* tri = nullptr;
    int deleteIt = 0;
};

}  // namespace geometry
