// The host library of our stand-in: strings, transforms, mesh normals, base classes and the
// host's small utilities.
#include "hostsdk.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// ---- CStr -------------------------------------------------------------------------------------
CStr& CStr::operator=(const char* s) {
    text = s ? s : "";
    return *this;
}
CStr& CStr::operator+=(const CStr& s) {
    text.append(s.data());
    return *this;
}
CStr& CStr::operator+=(const char* s) {
    if (s) text.append(s);
    return *this;
}
CStr CStr::operator+(const CStr& s) const {
    CStr r(*this);
    r += s;
    return r;
}
CStr CStr::operator+(const char* s) const {
    CStr r(*this);
    r += s;
    return r;
}
int CStr::Length() const { return static_cast<int>(std::strlen(text.c_str())); }
void CStr::Resize(int n) { text.resize(n > 0 ? static_cast<std::size_t>(n) : 0, '\0'); }
CStr CStr::Substr(int start, int nchars) const {
    const int len = Length();
    if (start < 0 || start >= len || nchars <= 0) return CStr();
    if (nchars > len - start) nchars = len - start;
    return CStr(std::string(text.c_str() + start, static_cast<std::size_t>(nchars)));
}
int CStr::first(char c) const {
    const char* p = std::strchr(text.c_str(), c);
    return p && c != '\0' ? static_cast<int>(p - text.c_str()) : -1;
}
int CStr::last(char c) const {
    const char* p = std::strrchr(text.c_str(), c);
    return p && c != '\0' ? static_cast<int>(p - text.c_str()) : -1;
}
CStr& CStr::toUpper() {
    for (char& ch : text)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return *this;
}
int CStr::printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) {
        va_end(args);
        text.clear();
        return 0;
    }
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(&out[0], out.size(), format, args);
    va_end(args);
    out.resize(static_cast<std::size_t>(n));
    text = out;
    return n;
}

// ---- Matrix3 ------------------------------------------------------------------------------------
void Matrix3::IdentityMatrix() {
    rows[0] = Point3(1.0f, 0.0f, 0.0f);
    rows[1] = Point3(0.0f, 1.0f, 0.0f);
    rows[2] = Point3(0.0f, 0.0f, 1.0f);
    rows[3] = Point3(0.0f, 0.0f, 0.0f);
}

// ---- Mesh normals ---------------------------------------------------------------------------------
namespace {
Point3 Normalised(const Point3& v) {
    const double len = std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y +
                                 static_cast<double>(v.z) * v.z);
    if (!(len > 0.0)) return Point3(0.0f, 0.0f, 0.0f);
    return Point3(v.x / len, v.y / len, v.z / len);
}
}  // namespace

void Mesh::buildNormals() {
    const std::size_t nv = verts.size();
    faceNormals.assign(faces.size(), Point3());
    rVerts.clear();
    rVerts.resize(nv);

    // Per vertex, the groups of its faces in the order they were met: faces that share a
    // smoothing bit with a group join it (and widen its word); a face of smoothing word 0 is a
    // group of its own. A vertex's groups are gathered in its render vertex itself: the first
    // in `rn` (a count of 1 in `rFlags` says it is there), the few more in `ern`, so that a
    // mesh costs no allocation but for the vertices of several groups.
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const Face& face = faces[f];
        if (face.v[0] >= nv || face.v[1] >= nv || face.v[2] >= nv) continue;
        const Point3& a = verts[face.v[0]];
        const Point3& b = verts[face.v[1]];
        const Point3& c = verts[face.v[2]];
        const Point3 n = Normalised((b - a) ^ (c - a));
        faceNormals[f] = n;
        for (int k = 0; k < 3; ++k) {
            RVertex& rv = rVerts[face.v[k]];
            if (rv.rFlags == 0) {
                rv.rFlags = 1;
                rv.rn.normal = n;
                rv.rn.smGroup = face.smGroup;
                continue;
            }
            RNormal* target = nullptr;
            if (face.smGroup != 0) {
                if (rv.rn.smGroup & face.smGroup) {
                    target = &rv.rn;
                } else {
                    for (RNormal& other : rv.ern)
                        if (other.smGroup & face.smGroup) {
                            target = &other;
                            break;
                        }
                }
            }
            if (target) {
                target->normal += n;
                target->smGroup |= face.smGroup;
                continue;
            }
            RNormal rn;
            rn.normal = n;
            rn.smGroup = face.smGroup;
            rv.ern.push_back(rn);
        }
    }
    // A vertex of one group keeps it in `rn`; one of several lists them all in `ern`, the
    // first group first, at most 255 of them, and leaves `rn` empty.
    for (RVertex& rv : rVerts) {
        if (rv.rFlags == 0) continue;
        rv.rn.normal = Normalised(rv.rn.normal);
        if (rv.ern.empty()) continue;
        const std::size_t count = 1 + rv.ern.size() > 0xFF ? 0xFF : 1 + rv.ern.size();
        rv.rFlags = static_cast<DWORD>(count);
        rv.ern.resize(count - 1);
        for (RNormal& other : rv.ern) other.normal = Normalised(other.normal);
        rv.ern.insert(rv.ern.begin(), rv.rn);
        rv.rn = RNormal();
    }
}

// ---- Base classes -----------------------------------------------------------------------------------
Animatable::~Animatable() = default;
ISubMap::~ISubMap() = default;
INode::~INode() = default;
Interface::~Interface() = default;
ExpInterface::~ExpInterface() = default;
SceneExport::~SceneExport() = default;
ClassDesc::~ClassDesc() = default;

void* ClassDesc::GetInterface(int id) {
    for (const auto& entry : interfaces)
        if (entry.first == id) return entry.second;
    return nullptr;
}
void ClassDesc::AddInterface(int id, void* iface) { interfaces.emplace_back(id, iface); }

int TriObject::CanConvertToType(Class_ID cls) { return cls == Class_ID(TRIOBJ_CLASS_ID, 0); }
Object* TriObject::ConvertToType(TimeValue, Class_ID cls) {
    return cls == Class_ID(TRIOBJ_CLASS_ID, 0) ? this : nullptr;
}

// ---- Utilities ------------------------------------------------------------------------------------
namespace {
void DefaultAssertHandler(int line, const char* file) {
    std::fprintf(stderr, "Assertion failed: file %s, line %d\n", file ? file : "?", line);
}
AssertHandler assertHandler = DefaultAssertHandler;
int customControlsCount = 0;
}  // namespace

void assert1(int line, const char* file) {
    if (assertHandler) assertHandler(line, file);
}
AssertHandler SetAssertHandler(AssertHandler handler) {
    AssertHandler previous = assertHandler;
    assertHandler = handler ? handler : DefaultAssertHandler;
    return previous;
}
void InitCustomControls(HINSTANCE) { ++customControlsCount; }
int InitCustomControlsCount() { return customControlsCount; }

void CenterWindow(HWND window, HWND parent) {
    RECT w{}, p{};
    if (!window || !GetWindowRect(window, &w)) return;
    if (!parent || !GetWindowRect(parent, &p)) return;
    const LONG x = p.left + ((p.right - p.left) - (w.right - w.left)) / 2;
    const LONG y = p.top + ((p.bottom - p.top) - (w.bottom - w.top)) / 2;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}
