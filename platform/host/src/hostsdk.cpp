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

Point3 operator*(const Matrix3& m, const Point3& p) {
    const Point3& r0 = m.GetRow(0);
    const Point3& r1 = m.GetRow(1);
    const Point3& r2 = m.GetRow(2);
    const Point3& t = m.GetRow(3);
    return Point3(p.x * r0.x + p.y * r1.x + p.z * r2.x + t.x,
                  p.x * r0.y + p.y * r1.y + p.z * r2.y + t.y,
                  p.x * r0.z + p.y * r1.z + p.z * r2.z + t.z);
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
    rVerts.assign(nv, RVertex());

    // Per vertex, the groups of its faces in the order they were met: faces that share a
    // smoothing bit with a group join it (and widen its word); a face of smoothing word 0 is a
    // group of its own. A vertex's first group is held in place, and the few vertices with more
    // keep the others in a list of their own, so that a mesh costs no allocation per vertex.
    std::vector<RNormal> first(nv);
    std::vector<unsigned char> hasFirst(nv, 0);
    std::vector<std::size_t> moreOf(nv, 0);  // 1 + index into `more`; 0: none
    std::vector<std::vector<RNormal>> more;
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const Face& face = faces[f];
        bool valid = true;
        for (int k = 0; k < 3; ++k)
            if (face.v[k] >= nv) valid = false;
        if (!valid) continue;
        const Point3& a = verts[face.v[0]];
        const Point3& b = verts[face.v[1]];
        const Point3& c = verts[face.v[2]];
        const Point3 n = Normalised((b - a) ^ (c - a));
        faceNormals[f] = n;
        for (int k = 0; k < 3; ++k) {
            const DWORD v = face.v[k];
            RNormal rn;
            rn.normal = n;
            rn.smGroup = face.smGroup;
            if (!hasFirst[v]) {
                first[v] = rn;
                hasFirst[v] = 1;
                continue;
            }
            RNormal* target = nullptr;
            if (face.smGroup != 0) {
                if (first[v].smGroup & face.smGroup) {
                    target = &first[v];
                } else if (moreOf[v] != 0) {
                    for (RNormal& other : more[moreOf[v] - 1])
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
            if (moreOf[v] == 0) {
                more.emplace_back();
                moreOf[v] = more.size();
            }
            more[moreOf[v] - 1].push_back(rn);
        }
    }
    for (std::size_t v = 0; v < nv; ++v) {
        if (!hasFirst[v]) continue;
        RVertex& rv = rVerts[v];
        first[v].normal = Normalised(first[v].normal);
        if (moreOf[v] == 0) {
            rv.rFlags = 1;
            rv.rn = first[v];
            continue;
        }
        std::vector<RNormal>& others = more[moreOf[v] - 1];
        const std::size_t count = 1 + others.size() > 0xFF ? 0xFF : 1 + others.size();
        rv.rFlags = static_cast<DWORD>(count);
        rv.ern.reserve(count);
        rv.ern.push_back(first[v]);
        for (std::size_t i = 0; i + 1 < count; ++i) {
            others[i].normal = Normalised(others[i].normal);
            rv.ern.push_back(others[i]);
        }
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
