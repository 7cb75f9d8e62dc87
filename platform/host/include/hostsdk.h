// Our stand-in of the modelling host's plug-in interface: the value types, scene classes and
// services that the exporter calls, under the names it calls them by. Written here from what
// the exporter expects of its host; the host's inner working is ours to choose.
//
// Abstract classes (Interface, INode, Object, Mtl, ...) are implemented by a host: the headless
// host in headless/ implements them over an in-memory scene. Value types and the mesh are
// concrete and live in the host library (zethost).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zetwin32.h"

// ---- Identifiers and constants -----------------------------------------------------------------
typedef int TimeValue;
typedef uint32_t SClass_ID;

#define SCENE_EXPORT_CLASS_ID 0xA20
#define GEOMOBJECT_CLASS_ID 0x10
#define LIGHT_CLASS_ID 0x30
#define CAMERA_CLASS_ID 0x20
#define HELPER_CLASS_ID 0x70
#define SHAPE_CLASS_ID 0x40
#define TRIOBJ_CLASS_ID 9
#define MULTI_CLASS_ID 0x200
#define DMTL_CLASS_ID 2
#define BMTEX_CLASS_ID 0x240
#define VDATA_WEIGHT 1
#define ID_DI 1
#define APP_PLUGCFG_DIR 9

// A class identifier: two 32-bit halves.
class Class_ID {
public:
    Class_ID() : a(0xFFFFFFFFu), b(0xFFFFFFFFu) {}
    Class_ID(uint32_t aa, uint32_t bb) : a(aa), b(bb) {}
    uint32_t PartA() const { return a; }
    uint32_t PartB() const { return b; }
    bool operator==(const Class_ID& o) const { return a == o.a && b == o.b; }
    bool operator!=(const Class_ID& o) const { return !(*this == o); }

private:
    uint32_t a, b;
};

// ---- CStr: the host's 8-bit string ---------------------------------------------------------------
// Equality is byte-exact: letter case counts. toUpper changes only the letters a to z.
class CStr {
public:
    CStr() = default;
    CStr(const char* s) : text(s ? s : "") {}
    CStr(const std::string& s) : text(s) {}

    CStr& operator=(const char* s);
    CStr& operator+=(const CStr& s);
    CStr& operator+=(const char* s);
    CStr operator+(const CStr& s) const;
    CStr operator+(const char* s) const;
    bool operator==(const CStr& s) const { return text == s.text; }
    bool operator!=(const CStr& s) const { return text != s.text; }
    bool operator==(const char* s) const { return text == (s ? s : ""); }
    bool operator!=(const char* s) const { return !(*this == s); }

    // The text up to its first zero byte, as the host's string always behaves.
    const char* data() const { return text.c_str(); }
    operator const char*() const { return text.c_str(); }
    int Length() const;
    bool isNull() const { return Length() == 0; }
    // New length n: cut, or extend with zero bytes.
    void Resize(int n);
    // At most nchars characters from start; an empty string when start is past the end.
    CStr Substr(int start, int nchars) const;
    // Index of the first or last occurrence of c, -1 when there is none.
    int first(char c) const;
    int last(char c) const;
    char& operator[](int i) { return text[static_cast<std::size_t>(i)]; }
    char operator[](int i) const { return text[static_cast<std::size_t>(i)]; }
    CStr& toUpper();
    // Replaces the text with the formatted one; returns its length.
    int printf(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

private:
    std::string text;
};
typedef CStr TSTR;

// ---- Geometry value types --------------------------------------------------------------------------
class Point3 {
public:
    float x = 0, y = 0, z = 0;
    Point3() = default;
    Point3(float xx, float yy, float zz) : x(xx), y(yy), z(zz) {}
    Point3(double xx, double yy, double zz)
        : x(static_cast<float>(xx)), y(static_cast<float>(yy)), z(static_cast<float>(zz)) {}
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    Point3 operator+(const Point3& p) const { return Point3(x + p.x, y + p.y, z + p.z); }
    Point3 operator-(const Point3& p) const { return Point3(x - p.x, y - p.y, z - p.z); }
    Point3 operator*(float f) const { return Point3(x * f, y * f, z * f); }
    Point3 operator/(float f) const { return Point3(x / f, y / f, z / f); }
    // Cross product.
    Point3 operator^(const Point3& b) const {
        return Point3(y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x);
    }
    Point3& operator+=(const Point3& p) { x += p.x; y += p.y; z += p.z; return *this; }
    Point3& operator*=(float f) { x *= f; y *= f; z *= f; return *this; }
    Point3& operator/=(float f) { x /= f; y /= f; z /= f; return *this; }
    bool operator==(const Point3& p) const { return x == p.x && y == p.y && z == p.z; }
};
typedef Point3 UVVert;

// A 4x3 transform: rows 0 to 2 are the axes, row 3 the translation. A point p maps to
// p.x * row0 + p.y * row1 + p.z * row2 + row3.
class Matrix3 {
public:
    Matrix3() { IdentityMatrix(); }
    void IdentityMatrix();
    void SetRow(int i, const Point3& p) { rows[i] = p; }
    const Point3& GetRow(int i) const { return rows[i]; }
    void SetTrans(const Point3& p) { rows[3] = p; }
    const Point3& GetTrans() const { return rows[3]; }

private:
    Point3 rows[4];
};
inline Point3 operator*(const Matrix3& m, const Point3& p) {
    const Point3& r0 = m.GetRow(0);
    const Point3& r1 = m.GetRow(1);
    const Point3& r2 = m.GetRow(2);
    const Point3& t = m.GetRow(3);
    return Point3(p.x * r0.x + p.y * r1.x + p.z * r2.x + t.x,
                  p.x * r0.y + p.y * r1.y + p.z * r2.y + t.y,
                  p.x * r0.z + p.y * r1.z + p.z * r2.z + t.z);
}

// Validity interval of an evaluation; the exporter passes none.
class Interval {};

// ---- Meshes -------------------------------------------------------------------------------------
class Face {
public:
    DWORD v[3] = {0, 0, 0};
    DWORD smGroup = 0;  // smoothing group n (1..32) is bit n - 1
    DWORD flags = 7;    // bits 0..2: edge n visible; bits 16..31: material id
    void setVerts(DWORD a, DWORD b, DWORD c) { v[0] = a; v[1] = b; v[2] = c; }
    DWORD getVert(int i) const { return v[i]; }
    int getEdgeVis(int edge) const { return (flags >> edge) & 1u; }
    void setEdgeVisFlags(int e0, int e1, int e2) {
        flags = (flags & ~7u) | (e0 ? 1u : 0u) | (e1 ? 2u : 0u) | (e2 ? 4u : 0u);
    }
    WORD getMatID() const { return static_cast<WORD>(flags >> 16); }
    void setMatID(WORD id) { flags = (flags & 0xFFFFu) | (static_cast<DWORD>(id) << 16); }
    DWORD getSmGroup() const { return smGroup; }
    void setSmGroup(DWORD g) { smGroup = g; }
};

class TVFace {
public:
    DWORD t[3] = {0, 0, 0};
    void setTVerts(DWORD a, DWORD b, DWORD c) { t[0] = a; t[1] = b; t[2] = c; }
    DWORD getTVert(int i) const { return t[i]; }
};

// One render normal of a vertex: the normal of the vertex's faces that share smoothing groups.
class RNormal {
public:
    Point3 normal;
    DWORD smGroup = 0;
    const Point3& getNormal() const { return normal; }
    DWORD getSmGroup() const { return smGroup; }
};

// Render vertex: the low 8 bits of rFlags count the vertex's normals; one normal is held in rn,
// several in ern (rn is then unused).
class RVertex {
public:
    DWORD rFlags = 0;
    RNormal rn;
    std::vector<RNormal> ern;
    int normalCount() const { return static_cast<int>(rFlags & 0xFFu); }
};

class Mesh {
public:
    std::vector<Point3> verts;
    std::vector<Face> faces;
    std::vector<UVVert> tVerts;
    std::vector<TVFace> tvFace;  // parallel to faces when the mesh is mapped

    int getNumVerts() const { return static_cast<int>(verts.size()); }
    int getNumFaces() const { return static_cast<int>(faces.size()); }
    int getNumTVerts() const { return static_cast<int>(tVerts.size()); }
    Point3& getVert(int i) { return verts[static_cast<std::size_t>(i)]; }

    // Face normals, one per face, valid after buildNormals.
    Point3& getFaceNormal(int i) { return faceNormals[static_cast<std::size_t>(i)]; }
    void setFaceNormal(int i, const Point3& n) { faceNormals[static_cast<std::size_t>(i)] = n; }
    // Render vertices, one per vertex, valid after buildNormals.
    RVertex& getRVert(int i) { return rVerts[static_cast<std::size_t>(i)]; }

    // Computes every face normal from the mesh's own vertices (unit length; zero for a face of
    // no area), then for each vertex one render normal per group of its faces that share a
    // smoothing group (a face with smoothing word 0 gets one of its own): the sum of those
    // faces' normals, normalised, with the union of their smoothing words.
    void buildNormals();

    // Per-vertex data channels. Only VDATA_WEIGHT exists: one float per vertex.
    BOOL vDataSupport(int channel) const { return channel == VDATA_WEIGHT && weightSupport; }
    float* vertexFloat(int channel) {
        return vDataSupport(channel) && !weights.empty() ? weights.data() : nullptr;
    }
    void setWeights(const std::vector<float>& w) { weights = w; weightSupport = true; }

private:
    std::vector<Point3> faceNormals;
    std::vector<RVertex> rVerts;
    std::vector<float> weights;
    bool weightSupport = false;
};

// ---- Scene classes ------------------------------------------------------------------------------
class Animatable {
public:
    virtual ~Animatable();
    virtual SClass_ID SuperClassID() = 0;
    virtual Class_ID ClassID() = 0;
};

class Object : public Animatable {
public:
    virtual int CanConvertToType(Class_ID cls) = 0;
    // A TriObject; one other than this object is new, and the caller deletes it.
    virtual Object* ConvertToType(TimeValue t, Class_ID cls) = 0;
};

// A triangle-mesh object. Converting it to a triangle mesh gives itself.
class TriObject : public Object {
public:
    Mesh mesh;
    Mesh& GetMesh() { return mesh; }
    SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(TRIOBJ_CLASS_ID, 0); }
    int CanConvertToType(Class_ID cls) override;
    Object* ConvertToType(TimeValue t, Class_ID cls) override;
};

class ObjectState {
public:
    ObjectState() = default;
    explicit ObjectState(Object* o) : obj(o) {}
    Object* obj = nullptr;
};

class Texmap;
class ISubMap {
public:
    virtual ~ISubMap();
    virtual int NumSubTexmaps() { return 0; }
    virtual Texmap* GetSubTexmap(int i) { (void)i; return nullptr; }
};

class MtlBase : public Animatable, public ISubMap {
public:
    virtual CStr GetName() = 0;
};

class Mtl : public MtlBase {
public:
    virtual int NumSubMtls() { return 0; }
    virtual Mtl* GetSubMtl(int i) { (void)i; return nullptr; }
};

class Texmap : public MtlBase {};

class BitmapTex : public Texmap {
public:
    // The bitmap's full path.
    virtual const char* GetMapName() = 0;
};

class INode {
public:
    virtual ~INode();
    virtual const char* GetName() = 0;
    virtual int NumberOfChildren() = 0;
    virtual INode* GetChildNode(int i) = 0;
    virtual ObjectState EvalWorldState(TimeValue t, BOOL evalHidden = TRUE) = 0;
    virtual Matrix3 GetObjTMAfterWSM(TimeValue t, Interval* valid = nullptr) = 0;
    virtual Mtl* GetMtl() = 0;
    virtual void GetUserPropBuffer(CStr& buffer) = 0;
};

// The host interface handed to an export.
class Interface {
public:
    virtual ~Interface();
    virtual const char* GetDir(int which) = 0;
    virtual HWND GetMAXHWnd() = 0;
    virtual BOOL ProgressStart(const char* title, BOOL showBar, LPTHREAD_START_ROUTINE fn,
                               LPVOID arg) = 0;
    virtual void ProgressUpdate(int percent, BOOL showPercent = TRUE,
                                const char* title = nullptr) = 0;
    virtual void ProgressEnd() = 0;
    virtual INode* GetRootNode() = 0;
};

// ---- Plug-in base classes -----------------------------------------------------------------------
class ExpInterface {
public:
    virtual ~ExpInterface();
};

// Class descriptor: names a plug-in class to the host and creates its objects. The host keeps
// a table of interfaces per descriptor (unused by the exporter, kept for the host's own use).
class ClassDesc {
public:
    virtual ~ClassDesc();
    virtual int IsPublic() = 0;
    virtual void* Create(BOOL loading = FALSE) = 0;
    virtual int BeginCreate(Interface* ip) { (void)ip; return 0; }
    virtual int EndCreate(Interface* ip) { (void)ip; return 0; }
    virtual const char* ClassName() = 0;
    virtual SClass_ID SuperClassID() = 0;
    virtual Class_ID ClassID() = 0;
    virtual const char* Category() = 0;
    virtual void* GetInterface(int id);
    virtual void AddInterface(int id, void* iface);

private:
    std::vector<std::pair<int, void*>> interfaces;
};

// Base of scene exporters.
class SceneExport {
public:
    SceneExport() = default;
    virtual ~SceneExport();
    virtual int ExtCount() = 0;
    virtual const char* Ext(int n) = 0;
    virtual const char* LongDesc() = 0;
    virtual const char* ShortDesc() = 0;
    virtual const char* AuthorName() = 0;
    virtual const char* CopyrightMessage() = 0;
    virtual const char* OtherMessage1() = 0;
    virtual const char* OtherMessage2() = 0;
    virtual unsigned int Version() = 0;
    virtual void ShowAbout(HWND owner) = 0;
    virtual int DoExport(const char* name, ExpInterface* ei, Interface* ip,
                         BOOL suppressPrompts = FALSE, DWORD options = 0) = 0;
    virtual BOOL SupportsOptions(int ext, DWORD options) { (void)ext; (void)options; return FALSE; }
};

// ---- Host utilities -------------------------------------------------------------------------------
// Centres a window on another one.
void CenterWindow(HWND window, HWND parent);
// Prepares the host's custom controls for a module's dialogs.
void InitCustomControls(HINSTANCE module);
// Reports a failed assertion at a source line and file.
void assert1(int line, const char* file);

// Host stand-in hooks, for hosts and tests: who hears about failed assertions and custom-control
// initialisations. The defaults print the assertion to standard error and count the calls.
typedef void (*AssertHandler)(int line, const char* file);
AssertHandler SetAssertHandler(AssertHandler handler);
int InitCustomControlsCount();

// The version word that plug-ins report to this host: release 4000, interface 8, revision 0.
#define VERSION_3DSMAX ((4000u << 16) | (8u << 8) | 0u)
