// Placeholder bodies, removed as the real ones are written.
#include "zetexp.h"

int ZetExp::ExportTrackGeometry() { return 0; }
int ZetExp::ExportTextures() { return 0; }
// Returns 0 whatever colour value it is given.
int ZetExp::ToRgb565(int) { return 0; }
int ZetExp::WriteSquareTexture(CStr, int) { return 0; }
int ZetExp::ExportSectors() { return 0; }
int ZetExp::WriteLuminosity(INode*, Mesh&) { return 0; }
// Leaves both output points untouched, so they keep whatever values the caller gave them.
void ZetExp::InitBoundingBox(const Point3&, Point3&, Point3&) {}
void ZetExp::ExtendBoundingBox(const Point3&, Point3&, Point3&) {}
void ZetExp::WriteBoundingBoxSize(Point3, Point3) {}
void ZetExp::WriteBoundingBox(Point3, Point3) {}
// Sets deleteIt to 0 before returning null, so a caller that checks deleteIt never deletes the
// null object.
TriObject* ZetExp::GetTriObject(INode*, TimeValue, int& deleteIt) { deleteIt = 0; return nullptr; }
CStr ZetExp::TakeFirstWord(CStr&) { return CStr(); }
// Gives -1 for every name: no sector index is ever found.
int ZetExp::FindSectorIndex(CStr) { return -1; }
int ZetExp::HasSmoothingGroup(const Face&, int) { return 0; }
void ZetExp::WriteFaceAttributes(const Face&) {}
void ZetExp::WriteFaceNormal(Point3, const Face&) {}
int ZetExp::WriteTriangleMapping(INode*, Mesh&, const TVFace&) { return 0; }
int ZetExp::WriteQuadMapping(INode*, Mesh&, const DWORD*) { return 0; }
void ZetExp::WriteVertexNormal(RVertex&) {}
void ZetExp::ComputeWorldFaceNormals(Mesh&, const Matrix3&) {}
// Returns 0 for every face, whatever its edges.
int32_t ZetExp::FindQuadEdge(const Face&) { return 0; }
// Returns an empty unique_ptr, so no half quad is ever paired and the caller gets nothing to own.
std::unique_ptr<PendingQuad> ZetExp::PairHalfQuad(Face&, TVFace&, int32_t) { return nullptr; }
void ZetExp::WriteQuadIndices(const Face&, const TVFace&, const Face&, const TVFace&, int32_t, DWORD*) {}
void ZetExp::DropPendingQuads() {}
void ZetExp::AddFaceToGroupList(int, int, const Face&) {}
void ZetExp::ReleaseGroupLists() {}
