#include "scenefile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <map>
#include <utility>

#ifdef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <nlohmann/json.hpp>

#include "jsonreader.h"
#include "zettext.h"

namespace scenefile {

namespace {

using zettext::Printable;
using nlohmann::json;
using jsonread::Chars;
using jsonread::FastReader;

// A refusal of the file: where in it (empty for the whole file) and what is wrong.
struct Refusal {
    std::string where;
    std::string what;
};

[[noreturn]] void Refuse(const std::string& where, const std::string& what) {
    throw Refusal{where, what};
}

std::string Join(const std::string& where, const std::string& field) {
    if (where.empty()) return field;
    if (field.empty()) return where;
    if (field[0] == '[') return where + field;
    return where + "." + field;
}

std::string Item(const std::string& where, std::size_t i) {
    return where + "[" + std::to_string(i) + "]";
}

// The checks take the place of a value as its text, or as a function that makes the text:
// the mesh lists, read element by element, make it only for a refusal.
const std::string& Place(const std::string& where) { return where; }
std::string Place(const char* where) { return where; }
template <class MakePlace>
std::string Place(const MakePlace& where) {
    return where();
}

const char* TypeName(json::value_t type) {
    switch (type) {
        case json::value_t::null: return "null";
        case json::value_t::object: return "an object";
        case json::value_t::array: return "a list";
        case json::value_t::string: return "a text";
        case json::value_t::boolean: return "true or false";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float: return "a number";
        default: return "an unknown value";
    }
}

template <class W>
[[noreturn]] void WrongType(json::value_t type, const W& where, const char* expected) {
    Refuse(Place(where), std::string("must be ") + expected + ", not " + TypeName(type));
}

template <class W>
const json& Object(const json& v, const W& where) {
    if (!v.is_object()) WrongType(v.type(), where, "an object");
    return v;
}

template <class W>
const json& Array(const json& v, const W& where) {
    if (!v.is_array()) WrongType(v.type(), where, "a list");
    return v;
}

// The same checks of a container just opened, by its type alone.
template <class W>
void Object(json::value_t type, const W& where) {
    if (type != json::value_t::object) WrongType(type, where, "an object");
}

template <class W>
void Array(json::value_t type, const W& where) {
    if (type != json::value_t::array) WrongType(type, where, "a list");
}

template <class W>
std::string Text(const json& v, const W& where) {
    if (!v.is_string()) WrongType(v.type(), where, "a text");
    return v.get<std::string>();
}

template <class W>
bool Boolean(const json& v, const W& where) {
    if (!v.is_boolean()) WrongType(v.type(), where, "true or false");
    return v.get<bool>();
}

template <class W>
double Number(const json& v, const W& where) {
    if (!v.is_number()) WrongType(v.type(), where, "a number");
    return v.get<double>();
}

// A non-negative whole number within [lo, hi]. The library reads every non-negative whole
// number as unsigned: both ends are checked here too (0 is below a range that starts at 1).
template <class W>
long long Unsigned(unsigned long long u, const W& where, long long lo, long long hi) {
    if (u > static_cast<unsigned long long>(hi) || (lo > 0 && u < static_cast<unsigned long long>(lo))) {
        Refuse(Place(where), std::to_string(u) + " is out of range (" + std::to_string(lo) + " to " +
                                 std::to_string(hi) + ")");
    }
    return static_cast<long long>(u);
}

// A whole number within [lo, hi].
template <class W>
long long Integer(const json& v, const W& where, long long lo, long long hi) {
    if (v.is_number_unsigned()) return Unsigned(v.get<unsigned long long>(), where, lo, hi);
    if (v.is_number_float()) Refuse(Place(where), "must be a whole number, not " + v.dump());
    if (!v.is_number_integer()) WrongType(v.type(), where, "a whole number");
    const long long n = v.get<long long>();
    if (n < lo || n > hi) {
        Refuse(Place(where), std::to_string(n) + " is out of range (" + std::to_string(lo) + " to " +
                                 std::to_string(hi) + ")");
    }
    return n;
}

// Refuses any field of `obj` not named in `known`.
void OnlyFields(const json& obj, std::initializer_list<const char*> known, const std::string& where) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        bool found = false;
        for (const char* k : known) found = found || it.key() == k;
        if (!found) Refuse(where, "unknown field \"" + it.key() + "\"");
    }
}

const json* Optional(const json& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

const json& Required(const json& obj, const char* key, const std::string& where) {
    auto it = obj.find(key);
    if (it == obj.end()) Refuse(where, std::string("missing field \"") + key + "\"");
    return *it;
}

// A list of exactly n numbers.
std::vector<double> Numbers(const json& v, const std::string& where, std::size_t n) {
    Array(v, where);
    if (v.size() != n) {
        Refuse(where, "must hold " + std::to_string(n) + " numbers, not " + std::to_string(v.size()));
    }
    std::vector<double> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(Number(v[i], Item(where, i)));
    return out;
}

Point3 ToPoint(const std::vector<double>& p) { return Point3(p[0], p[1], p[2]); }

std::string Resolve(const std::string& path, const std::string& baseDir) {
    if (path.empty() || baseDir.empty()) return path;
    const std::filesystem::path p(path);
    if (p.is_absolute()) return path;
    return (std::filesystem::path(baseDir) / p).lexically_normal().string();
}

// An input iterator over Chars for the JSON reader; the end iterator has none.
class CharIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    explicit CharIterator(Chars* c = nullptr) : chars(c) {}
    char operator*() const { return chars->Get(); }
    CharIterator& operator++() {
        chars->Next();
        return *this;
    }
    bool operator==(const CharIterator& o) const { return AtEnd() == o.AtEnd(); }
    bool operator!=(const CharIterator& o) const { return !(*this == o); }

private:
    bool AtEnd() const { return !chars || chars->AtEnd(); }
    Chars* chars;
};

// The library's message for the first fault of a JSON text, without its "[json.exception...] "
// tag; empty when it finds none.
struct SyntaxMessage {
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(number_integer_t) { return true; }
    bool number_unsigned(number_unsigned_t) { return true; }
    bool number_float(number_float_t, const string_t&) { return true; }
    bool string(string_t&) { return true; }
    bool binary(binary_t&) { return true; }
    bool start_object(std::size_t) { return true; }
    bool start_array(std::size_t) { return true; }
    bool key(string_t&) { return true; }
    bool end_object() { return true; }
    bool end_array() { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        message = e.what();
        const std::size_t tag = message.find("] ");
        if (message.rfind("[json.exception.", 0) == 0 && tag != std::string::npos) message = message.substr(tag + 2);
        return false;
    }

    std::string message;
};

// The mesh lists of a node as they are read, checked and kept until the node is complete.
// A refusal inside the mesh waits too: the node's name, which the place names, may come later.
struct MeshDraft {
    enum List { kVertices, kFaces, kTextureVertices, kTextureFaces, kWeights, kLists };
    static constexpr const char* kNames[kLists] = {"vertices", "faces", "textureVertices", "textureFaces",
                                                   "weights"};
    bool has[kLists] = {false, false, false, false, false};
    std::vector<Point3> verts;
    std::vector<Face> faces;
    std::vector<Point3> tVerts;
    std::vector<TVFace> tvFaces;
    std::vector<float> weights;
    bool refused = false;
    Refusal refusal;  // its place within the mesh
    // The texture faces and the weights are refused for their length before any of their
    // elements: the first refused element waits for the length of its list.
    std::size_t length[kLists] = {0, 0, 0, 0, 0};
    bool elementRefused[kLists] = {false, false, false, false, false};
    Refusal elementRefusal[kLists];

    void Clear() {
        for (bool& h : has) h = false;
        verts.clear();
        faces.clear();
        tVerts.clear();
        tvFaces.clear();
        weights.clear();
        refused = false;
        for (bool& e : elementRefused) e = false;
    }
};

// Copies a list into the scene at its size: the draft keeps its room for the next mesh.
template <class T>
void Keep(std::vector<T>& into, const std::vector<T>& from) {
    into.reserve(from.size());
    into.assign(from.begin(), from.end());
}

// Reads a scene file as the JSON reader walks it, straight into the scene: the mesh lists
// element by element into the meshes, every other value (a material, a node's fields but its
// mesh, the export choices) whole and small, read when it is complete. Checks are made in the
// order of the whole-file reader they replace where the file's order allows it; a refusal is
// kept while the reader goes on to the end, so that a fault of the JSON text wins over it.
class Reader {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    Reader(const std::string& base, mem::Scene& s, Choices& c) : baseDir(base), scene(s), choices(c) {
        frames.push_back(Frame(Ctx::Top));
    }

    // The SAX interface of the JSON reader.
    bool null() { return Guard([&] { Value(json(nullptr)); }); }
    bool boolean(bool b) { return Guard([&] { Value(json(b)); }); }
    bool number_integer(number_integer_t n) { return Guard([&] { Value(json(n)); }); }
    bool number_unsigned(number_unsigned_t n) {
        // The numbers of the mesh lists, the bulk of a scene, go in without a value made for
        // them where nothing can be refused; the others take the whole way.
        if (refused) return true;
        Frame& top = frames.back();
        switch (top.ctx) {
            case Ctx::Point:
            case Ctx::Weights:
                MeshNumber(static_cast<double>(n));
                return true;
            case Ctx::Indices:
                if (top.count < 3) {
                    indices[top.count].isUnsigned = true;
                    indices[top.count].value = n;
                }
                ++top.count;
                return true;
            case Ctx::Smoothing:
                if (n < 1 || n > 32) break;
                ++top.count;
                face.setSmGroup(face.getSmGroup() | (1u << (n - 1)));
                return true;
            default:
                break;
        }
        return OtherUnsigned(n);
    }
    // The rest of the whole numbers, out of the way of the mesh lists' path.
    [[gnu::noinline]] bool OtherUnsigned(number_unsigned_t n) {
        const Frame& top = frames.back();
        if (top.ctx == Ctx::Face && top.list == kMaterialIdField) {
            return Guard([&] {
                face.setMatID(static_cast<WORD>(Unsigned(n, [&] { return FacePlace("materialId"); }, 0, 0xFFFF)));
            });
        }
        return Guard([&] { Value(json(n)); });
    }
    bool number_float(number_float_t d, const string_t&) {
        if (!refused && MeshNumber(d)) return true;
        return Guard([&] { Value(json(d)); });
    }
    bool string(string_t& s) { return Guard([&] { Value(json(std::move(s))); }); }
    bool start_object(std::size_t) { return Guard([&] { Open(true); }); }
    bool start_array(std::size_t) { return Guard([&] { Open(false); }); }
    bool key(string_t& k) { return Guard([&] { Key(k); }); }
    bool end_object() { return Guard([&] { Close(); }); }
    bool end_array() { return Guard([&] { Close(); }); }

    // The one line for the file, or "" when it was read whole.
    std::string Result(const std::string& fileName) const {
        if (refused) {
            return fileName + ": " + Printable((refusal.where.empty() ? "" : refusal.where + ": ") + refusal.what);
        }
        return "";
    }

private:
    // What an open container of the file is to the reader.
    enum class Ctx {
        Skip,       // content not needed: `count` containers open
        Dom,        // a small value kept whole (domStack)
        Top,        // before the scene's value
        Root,       // the scene
        Materials,  // its lists
        Nodes,
        Node,       // a node: its fields kept whole in nodeFields, its mesh in draft
        Mesh,
        Points,     // mesh.vertices or mesh.textureVertices (`list`)
        Point,      // one of them
        Faces,
        Face,
        Indices,    // a face's vertices or edges, a texture face (`list`)
        Smoothing,  // a face's smoothing groups
        TexFaces,
        Weights,
    };
    enum IndexList { kFaceVertices, kEdges, kTextureFace };
    enum FaceField { kVerticesField, kSmoothingField, kEdgesField, kMaterialIdField, kUnknownField };

    static int FaceFieldOf(const std::string& name) {
        switch (name.size()) {
            case 8: return Is(name, "vertices") ? kVerticesField : kUnknownField;
            case 9: return Is(name, "smoothing") ? kSmoothingField : kUnknownField;
            case 5: return Is(name, "edges") ? kEdgesField : kUnknownField;
            case 10: return Is(name, "materialId") ? kMaterialIdField : kUnknownField;
            default: return kUnknownField;
        }
    }

    struct Frame {
        explicit Frame(Ctx c, std::size_t n = 0) : ctx(c), count(n) {}
        Ctx ctx;
        std::size_t count;  // elements so far (lists), containers open (Skip)
        int list = 0;           // which list (mesh lists, Indices); which field (Mesh, Face)
        bool refused = false;   // an element was refused (TexFaces, Weights): only counted now
    };

    // A number of a point or a weight, as ValueIn takes it; false elsewhere.
    bool MeshNumber(double d) {
        Frame& top = frames.back();
        if (top.ctx == Ctx::Point) {
            if (top.count < 3) point[top.count] = d;
            ++top.count;
            return true;
        }
        if (top.ctx == Ctx::Weights) {
            if (!top.refused) draft.weights.push_back(static_cast<float>(d));
            ++top.count;
            return true;
        }
        return false;
    }

    template <class F>
    bool Guard(F&& f) {
        if (refused) return true;  // only the JSON text is still checked
        try {
            f();
        } catch (Refusal& r) {
            Refused(std::move(r));
        } catch (const std::exception& e) {
            Refused(Refusal{"", e.what()});
        }
        return true;
    }

    void Refused(Refusal&& r) {
        if (meshFrame == kNone) {
            refused = true;
            refusal = std::move(r);
            return;
        }
        // A refusal inside a mesh waits for its node; the rest of the mesh is passed over, but
        // for the length of a list whose length is checked first.
        std::size_t from = meshFrame;
        for (std::size_t i = meshFrame; i < frames.size(); ++i) {
            if (frames[i].ctx == Ctx::TexFaces || frames[i].ctx == Ctx::Weights) from = i + 1;
        }
        if (from == meshFrame) {
            draft.refused = true;
            draft.refusal = std::move(r);
            meshFrame = kNone;
        } else {
            Frame& list = frames[from - 1];
            list.refused = true;
            ++list.count;  // the refused element
            draft.elementRefused[list.list] = true;
            draft.elementRefusal[list.list] = std::move(r);
        }
        std::size_t open = 0;
        for (std::size_t i = from; i < frames.size(); ++i) {
            const Frame& f = frames[i];
            open += f.ctx == Ctx::Skip ? f.count : f.ctx == Ctx::Dom ? domStack.size() : 1;
        }
        frames.erase(frames.begin() + static_cast<std::ptrdiff_t>(from), frames.end());
        if (open > 0) frames.push_back(Frame(Ctx::Skip, open));
    }

    // ---- Events ------------------------------------------------------------------------------

    void Value(json&& v) {
        Frame& top = frames.back();
        if (top.ctx == Ctx::Skip) return;
        if (top.ctx == Ctx::Dom) {
            json& at = *domStack.back();
            if (at.is_array()) {
                at.push_back(std::move(v));
            } else {
                at[domKey] = std::move(v);
            }
            return;
        }
        ValueIn(top, std::move(v));
    }

    void Open(bool object) {
        Frame& top = frames.back();
        if (top.ctx == Ctx::Skip) {
            ++top.count;
            return;
        }
        if (top.ctx == Ctx::Dom) {
            json& at = *domStack.back();
            json child(object ? json::value_t::object : json::value_t::array);
            if (at.is_array()) {
                at.push_back(std::move(child));
                domStack.push_back(&at.back());
            } else {
                json& slot = at[domKey];
                slot = std::move(child);
                domStack.push_back(&slot);
            }
            return;
        }
        // The new container is passed over unless its parent makes it more; whatever the
        // parent then refuses, the container is counted open.
        frames.emplace_back(Ctx::Skip, 1);
        OpenIn(frames.size() - 2, object);
    }

    // The fields of a mesh and of a face are told by their number, resolved here once; their
    // name is kept only for the refusal of an unknown one.
    void Key(string_t& k) {
        Frame& top = frames.back();
        if (top.ctx == Ctx::Skip) return;
        if (top.ctx == Ctx::Dom) {
            domKey = k;
            return;
        }
        if (top.ctx == Ctx::Face) {
            top.list = FaceFieldOf(k);
            if (top.list != kUnknownField) return;
        } else if (top.ctx == Ctx::Mesh) {
            top.list = MeshDraft::kLists;
            for (int i = 0; i < MeshDraft::kLists; ++i) {
                if (Is(k, MeshDraft::kNames[i])) top.list = i;
            }
            if (top.list != MeshDraft::kLists) return;
        }
        lastKey = k;
    }

    static bool Is(const std::string& s, const char* name) {
        const std::size_t n = std::strlen(name);
        return s.size() == n && std::memcmp(s.data(), name, n) == 0;
    }

    void Close() {
        Frame& top = frames.back();
        if (top.ctx == Ctx::Skip) {
            if (--top.count == 0) frames.pop_back();
            return;
        }
        if (top.ctx == Ctx::Dom) {
            domStack.pop_back();
            if (!domStack.empty()) return;
            frames.pop_back();
            ValueIn(frames.back(), std::move(dom));
            return;
        }
        // Copied field by field, as in Become.
        Frame closed(top.ctx, top.count);
        closed.list = top.list;
        closed.refused = top.refused;
        frames.pop_back();
        if (closed.ctx == Ctx::Mesh) meshFrame = kNone;
        Closed(closed);
    }

    // Starts keeping the value just opened whole (replaces its Skip frame).
    void StartDom(bool object) {
        dom = json(object ? json::value_t::object : json::value_t::array);
        domStack.assign(1, &dom);
        frames.back().ctx = Ctx::Dom;
    }

    // Field by field: a frame made whole and copied costs a stall on every container.
    void Become(Ctx ctx) {
        Frame& f = frames.back();
        f.ctx = ctx;
        f.count = 0;
        f.list = 0;
        f.refused = false;
    }

    // ---- Values and containers by where they are ------------------------------------------

    // A whole value (a scalar, or a kept container now complete) inside `f`.
    void ValueIn(Frame& f, json&& v) {
        switch (f.ctx) {
            case Ctx::Top:
                Object(v, "the scene");
                break;
            case Ctx::Root:
                if (lastKey == "materials" || lastKey == "nodes") Array(v, lastKey);
                if (lastKey == "export") {
                    ReadExport(Object(v, "export"));
                    break;
                }
                Refuse("", "unknown field \"" + lastKey + "\"");
            case Ctx::Materials:
                ReadMaterial(Object(v, Item("materials", f.count)), f.count);
                ++f.count;
                break;
            case Ctx::Nodes:
                Object(v, Item("nodes", f.count));
                break;
            case Ctx::Node:
                nodeFields[lastKey] = std::move(v);
                break;
            case Ctx::Mesh:
                if (f.list == MeshDraft::kLists) Refuse("", "unknown field \"" + lastKey + "\"");
                Array(v, MeshDraft::kNames[f.list]);
                break;
            case Ctx::Points:
                Array(v, [&] { return Item(MeshDraft::kNames[f.list], f.count); });
                break;
            case Ctx::Point:
                if (f.count < 3) point[f.count] = v.is_number() ? v.get<double>() : 0.0;
                if (!v.is_number() && pointFault == kNone) {
                    pointFault = f.count;
                    pointFaultType = v.type();
                }
                ++f.count;
                break;
            case Ctx::Faces:
                Object(v, [&] { return Item("faces", f.count); });
                break;
            case Ctx::Face:
                FaceField(f, v);
                break;
            case Ctx::Indices:
                if (f.count < 3) {
                    indices[f.count].isUnsigned = false;
                    indices[f.count].other = std::move(v);
                }
                ++f.count;
                break;
            case Ctx::Smoothing: {
                const std::size_t k = f.count++;
                const long long group = Integer(v, [&] { return Item(FacePlace("smoothing"), k); }, 1, 32);
                face.setSmGroup(face.getSmGroup() | (1u << (group - 1)));
                break;
            }
            case Ctx::TexFaces:
                if (f.refused) {
                    ++f.count;
                    break;
                }
                Array(v, [&] { return Item("textureFaces", f.count); });
                break;
            case Ctx::Weights:
                if (!f.refused) draft.weights.push_back(static_cast<float>(Number(v, [&] { return Item("weights", f.count); })));
                ++f.count;
                break;
            case Ctx::Skip:
            case Ctx::Dom:
                break;
        }
    }

    // A container opened inside frames[at]; frames.back() is its Skip frame.
    void OpenIn(std::size_t at, bool object) {
        Frame& f = frames[at];
        const json::value_t type = object ? json::value_t::object : json::value_t::array;
        switch (f.ctx) {
            case Ctx::Top:
                Object(type, "the scene");
                Become(Ctx::Root);
                break;
            case Ctx::Root:
                if (lastKey == "materials" || lastKey == "nodes") {
                    Array(type, lastKey);
                    Become(lastKey == "nodes" ? Ctx::Nodes : Ctx::Materials);
                } else if (lastKey == "export") {
                    Object(type, "export");
                    StartDom(true);
                } else {
                    Refuse("", "unknown field \"" + lastKey + "\"");
                }
                break;
            case Ctx::Materials:
                Object(type, Item("materials", f.count));
                StartDom(true);
                break;
            case Ctx::Nodes:
                Object(type, Item("nodes", f.count));
                nodeFields = json::object();
                Become(Ctx::Node);
                break;
            case Ctx::Node:
                if (lastKey == "mesh") {
                    // The mesh itself is read into the draft; the fields keep a stand-in of
                    // its type (the last "mesh" of the node counts, as for any field).
                    nodeFields["mesh"] = json(type);
                    if (object) {
                        draft.Clear();
                        Become(Ctx::Mesh);
                        meshFrame = frames.size() - 1;
                    }
                } else if (IsNodeField(lastKey)) {
                    StartDom(object);
                } else {
                    nodeFields[lastKey] = nullptr;  // refused by its name alone
                }
                break;
            case Ctx::Mesh: {
                if (f.list == MeshDraft::kLists) Refuse("", "unknown field \"" + lastKey + "\"");
                Array(type, MeshDraft::kNames[f.list]);
                const int list = f.list;
                draft.has[list] = true;
                draft.elementRefused[list] = false;
                switch (list) {
                    case MeshDraft::kVertices:
                        draft.verts.clear();
                        Become(Ctx::Points);
                        break;
                    case MeshDraft::kTextureVertices:
                        draft.tVerts.clear();
                        Become(Ctx::Points);
                        break;
                    case MeshDraft::kFaces:
                        draft.faces.clear();
                        Become(Ctx::Faces);
                        break;
                    case MeshDraft::kTextureFaces:
                        draft.tvFaces.clear();
                        Become(Ctx::TexFaces);
                        break;
                    default:
                        draft.weights.clear();
                        Become(Ctx::Weights);
                        break;
                }
                frames.back().list = list;
                break;
            }
            case Ctx::Points:
                Array(type, [&] { return Item(MeshDraft::kNames[f.list], f.count); });
                pointFault = kNone;
                {
                    const int list = f.list;
                    Become(Ctx::Point);
                    frames.back().list = list;
                }
                break;
            case Ctx::Faces:
                Object(type, [&] { return Item("faces", f.count); });
                face = Face();
                faceIndex = f.count;
                faceHasVertices = false;
                Become(Ctx::Face);
                break;
            case Ctx::Face:
                FaceField(f, type, nullptr);
                if (f.list == kSmoothingField) {
                    Become(Ctx::Smoothing);
                } else {
                    const int list = f.list == kEdgesField ? kEdges : kFaceVertices;
                    Become(Ctx::Indices);
                    frames.back().list = list;
                }
                break;
            case Ctx::Point:
            case Ctx::Indices:
                // Refused when the list is complete, if its length is right.
                ValueIn(f, json(type));
                break;
            case Ctx::Smoothing:
            case Ctx::Weights:
                ValueIn(f, json(type));
                break;
            case Ctx::TexFaces:
                if (f.refused) {
                    ++f.count;
                    break;
                }
                Array(type, [&] { return Item("textureFaces", f.count); });
                texFaceIndex = f.count;
                Become(Ctx::Indices);
                frames.back().list = kTextureFace;
                break;
            case Ctx::Skip:
            case Ctx::Dom:
                break;
        }
    }

    // A container of ctx `closed` is complete; frames.back() is its parent.
    void Closed(const Frame& closed) {
        switch (closed.ctx) {
            case Ctx::Root:
                // Materials named by nodes read before the materials.
                for (const auto& [node, name, where] : laterMaterials) node->material = FindMaterial(name, where);
                break;
            case Ctx::Materials:
                LinkSubmaterials();
                break;
            case Ctx::Node:
                ReadNode(frames.back().count++);
                break;
            case Ctx::TexFaces:
            case Ctx::Weights:
                draft.length[closed.list] = closed.count;
                break;
            case Ctx::Mesh:
                try {
                    CheckMesh();
                } catch (Refusal& r) {
                    draft.refused = true;
                    draft.refusal = std::move(r);
                }
                break;
            case Ctx::Point:
                AddPoint(closed);
                ++frames.back().count;
                break;
            case Ctx::Face:
                if (!faceHasVertices) Refuse(Item("faces", faceIndex), "missing field \"vertices\"");
                draft.faces.push_back(face);
                ++frames.back().count;
                break;
            case Ctx::Indices:
                AddIndices(closed);
                if (closed.list == kTextureFace) ++frames.back().count;
                break;
            default:
                break;
        }
    }

    // ---- Meshes ------------------------------------------------------------------------------

    std::string FacePlace(const char* field) const { return Join(Item("faces", faceIndex), field); }

    void FaceField(const Frame& f, const json& v) { FaceField(f, v.type(), &v); }

    // A field of a face: a whole value `v`, or a container just opened (null `v`), of `type`.
    void FaceField(const Frame& f, json::value_t type, const json* v) {
        switch (f.list) {
            case kVerticesField:
                Array(type, [&] { return FacePlace("vertices"); });
                faceHasVertices = true;
                break;
            case kSmoothingField:
                Array(type, [&] { return FacePlace("smoothing"); });
                face.setSmGroup(0);
                break;
            case kEdgesField:
                Array(type, [&] { return FacePlace("edges"); });
                break;
            case kMaterialIdField:
                face.setMatID(static_cast<WORD>(Integer(v ? *v : json(type), [&] { return FacePlace("materialId"); }, 0, 0xFFFF)));
                break;
            default:
                Refuse(Item("faces", faceIndex), "unknown field \"" + lastKey + "\"");
        }
    }

    void AddPoint(const Frame& f) {
        const bool texture = f.list == MeshDraft::kTextureVertices;
        const char* const list = MeshDraft::kNames[f.list];
        std::vector<Point3>& into = texture ? draft.tVerts : draft.verts;
        // u, v and an optional third coordinate that the exporter does not use.
        const std::size_t n = texture && f.count != 3 ? 2 : 3;
        if (f.count != n) {
            Refuse(Item(list, into.size()), "must hold " + std::to_string(n) + " numbers, not " +
                                                std::to_string(f.count));
        }
        if (pointFault != kNone) WrongType(pointFaultType, Item(Item(list, into.size()), pointFault), "a number");
        into.push_back(Point3(point[0], point[1], n == 3 ? point[2] : 0.0));
    }

    // Three indices (below the count of what they index, when it is known yet) or edge flags.
    void AddIndices(const Frame& f) {
        const auto place = [&]() -> std::string {
            return f.list == kTextureFace ? Item("textureFaces", texFaceIndex)
                                          : FacePlace(f.list == kEdges ? "edges" : "vertices");
        };
        if (f.count != 3) Refuse(place(), f.list == kEdges ? "must hold 3 edge flags (0 or 1)" : "must hold 3 indices");
        if (f.list == kEdges) {
            int e[3];
            for (std::size_t i = 0; i < 3; ++i) {
                e[i] = static_cast<int>(indices[i].Get([&] { return Item(place(), i); }, 0, 1));
            }
            face.setEdgeVisFlags(e[0], e[1], e[2]);
            return;
        }
        const bool texture = f.list == kTextureFace;
        const int counted = texture ? MeshDraft::kTextureVertices : MeshDraft::kVertices;
        const std::size_t count = texture ? draft.tVerts.size() : draft.verts.size();
        DWORD v[3];
        for (std::size_t i = 0; i < 3; ++i) {
            const long long n = indices[i].Get([&] { return Item(place(), i); }, 0, 0xFFFFFFFFLL);
            if (draft.has[counted] && static_cast<unsigned long long>(n) >= count) {
                OutOfRange(Item(place(), i), static_cast<DWORD>(n), count, texture);
            }
            v[i] = static_cast<DWORD>(n);
        }
        if (texture) {
            TVFace t;
            t.setTVerts(v[0], v[1], v[2]);
            draft.tvFaces.push_back(t);
        } else {
            face.setVerts(v[0], v[1], v[2]);
        }
    }

    [[noreturn]] static void OutOfRange(const std::string& where, DWORD n, std::size_t count, bool texture) {
        Refuse(where, "index " + std::to_string(n) + " is out of range (the mesh has " + std::to_string(count) +
                          " " + (texture ? "texture vertices" : "vertices") + ")");
    }

    // What a mesh needs that its parts could not check alone, once it is complete.
    void CheckMesh() {
        if (!draft.has[MeshDraft::kVertices]) Refuse("", "missing field \"vertices\"");
        if (!draft.has[MeshDraft::kFaces]) Refuse("", "missing field \"faces\"");
        const std::size_t verts = draft.verts.size();
        for (std::size_t i = 0; i < draft.faces.size(); ++i) {
            for (int k = 0; k < 3; ++k) {
                const DWORD v = draft.faces[i].v[k];
                if (v >= verts) OutOfRange(Item(Join(Item("faces", i), "vertices"), static_cast<std::size_t>(k)), v, verts, false);
            }
        }
        if (draft.has[MeshDraft::kTextureFaces]) {
            const std::size_t length = draft.length[MeshDraft::kTextureFaces];
            if (length != draft.faces.size()) {
                Refuse("textureFaces", "must hold one entry per face (" + std::to_string(draft.faces.size()) +
                                           "), not " + std::to_string(length));
            }
            ElementRefused(MeshDraft::kTextureFaces);
            const std::size_t tverts = draft.tVerts.size();
            for (std::size_t i = 0; i < draft.tvFaces.size(); ++i) {
                for (int k = 0; k < 3; ++k) {
                    const DWORD t = draft.tvFaces[i].t[k];
                    if (t >= tverts) OutOfRange(Item(Item("textureFaces", i), static_cast<std::size_t>(k)), t, tverts, true);
                }
            }
        } else if (!draft.tVerts.empty()) {
            Refuse("", "has \"textureVertices\" but no \"textureFaces\"");
        }
        if (draft.has[MeshDraft::kWeights]) {
            const std::size_t length = draft.length[MeshDraft::kWeights];
            if (length != verts) {
                Refuse("weights", "must hold one weight per vertex (" + std::to_string(verts) + "), not " +
                                      std::to_string(length));
            }
            ElementRefused(MeshDraft::kWeights);
        }
    }

    void ElementRefused(int list) {
        if (draft.elementRefused[list]) throw draft.elementRefusal[list];
    }

    // The node's mesh from the draft, or the refusal met inside it, placed under the node.
    void TakeMesh(const json& m, const std::string& where, Mesh& mesh) {
        Object(m, where);
        if (draft.refused) Refuse(Join(where, draft.refusal.where), draft.refusal.what);
        Keep(mesh.verts, draft.verts);
        Keep(mesh.faces, draft.faces);
        Keep(mesh.tVerts, draft.tVerts);
        Keep(mesh.tvFace, draft.tvFaces);
        if (draft.has[MeshDraft::kWeights]) mesh.setWeights(draft.weights);
    }

    // ---- Materials -----------------------------------------------------------------------------

    // Materials are made as they come and linked when the list is complete, so that a
    // multi/sub-object material may name submaterials that the file defines after it.
    void ReadMaterial(const json& m, std::size_t i) {
        const std::string at = Item("materials", i);
        const std::string name = Text(Required(m, "name", at), Join(at, "name"));
        const std::string where = "material '" + name + "'";
        OnlyFields(m, {"name", "type", "submaterials", "diffuse"}, where);
        const std::string type = Text(Required(m, "type", where), Join(where, "type"));
        Class_ID cls;
        if (type == "multi") {
            cls = Class_ID(MULTI_CLASS_ID, 0);
        } else if (type == "standard") {
            cls = Class_ID(DMTL_CLASS_ID, 0);
        } else if (type == "other") {
            cls = Class_ID(0x1001, 0);
        } else {
            Refuse(Join(where, "type"), "unknown material type \"" + type + "\" (multi, standard or other)");
        }
        if (type != "multi" && Optional(m, "submaterials")) {
            Refuse(where, "only a multi material has submaterials");
        }
        if (type == "multi" && Optional(m, "diffuse")) {
            Refuse(where, "a multi material has no diffuse map");
        }
        if (materials.count(name)) Refuse(where, "is defined twice");
        mem::Material* made = scene.AddMaterial(name, cls);
        materials[name] = made;
        if (const json* d = Optional(m, "diffuse")) made->diffuse = ReadMap(*d, Join(where, "diffuse"));
        if (const json* subs = Optional(m, "submaterials")) submaterials.emplace_back(name, *subs);
    }

    void LinkSubmaterials() {
        for (const auto& [name, subs] : submaterials) {
            const std::string where = Join("material '" + name + "'", "submaterials");
            Array(subs, where);
            for (std::size_t k = 0; k < subs.size(); ++k) {
                const json& s = subs[k];
                if (s.is_null()) {
                    materials[name]->subs.push_back(nullptr);
                    continue;
                }
                materials[name]->subs.push_back(FindMaterial(Text(s, Item(where, k)), Item(where, k)));
            }
        }
        submaterials.clear();
        materialsRead = true;
    }

    Texmap* ReadMap(const json& d, const std::string& where) {
        Object(d, where);
        const std::string type = Text(Required(d, "type", where), Join(where, "type"));
        if (type == "bitmap") {
            OnlyFields(d, {"type", "path"}, where);
            const std::string path = Text(Required(d, "path", where), Join(where, "path"));
            return scene.AddBitmap(Resolve(path, baseDir));
        }
        if (type == "other") {
            OnlyFields(d, {"type"}, where);
            return scene.AddOtherTexmap();
        }
        Refuse(Join(where, "type"), "unknown map type \"" + type + "\" (bitmap or other)");
    }

    mem::Material* FindMaterial(const std::string& name, const std::string& where) {
        auto it = materials.find(name);
        if (it == materials.end()) Refuse(where, "unknown material '" + name + "'");
        return it->second;
    }

    // ---- Nodes ---------------------------------------------------------------------------------

    static bool IsNodeField(const std::string& key) {
        for (const char* k : {"name", "parent", "transform", "object", "userProps", "material", "hidden"}) {
            if (key == k) return true;
        }
        return false;
    }

    void ReadNode(std::size_t i) {
        const json& n = nodeFields;
        const std::string at = Item("nodes", i);
        const std::string name = Text(Required(n, "name", at), Join(at, "name"));
        const std::string where = "node '" + name + "'";
        OnlyFields(n, {"name", "parent", "transform", "object", "userProps", "material", "hidden", "mesh"}, where);

        mem::Node* parent = nullptr;
        if (const json* p = Optional(n, "parent"); p && !p->is_null()) {
            const std::string parentName = Text(*p, Join(where, "parent"));
            for (mem::Node* earlier : nodesSoFar) {
                if (earlier->name != parentName) continue;
                if (parent) Refuse(Join(where, "parent"), "'" + parentName + "' names several nodes");
                parent = earlier;
            }
            if (!parent) {
                Refuse(Join(where, "parent"), "no earlier node is named '" + parentName + "'");
            }
        }
        mem::Node* node = scene.AddNode(name, parent);
        nodesSoFar.push_back(node);

        if (const json* t = Optional(n, "transform")) {
            const std::string tw = Join(where, "transform");
            Array(*t, tw);
            if (t->size() != 4) Refuse(tw, "must hold 4 rows of 3 numbers");
            for (std::size_t r = 0; r < 4; ++r) {
                node->transform.SetRow(static_cast<int>(r), ToPoint(Numbers((*t)[r], Item(tw, r), 3)));
            }
        }
        if (const json* u = Optional(n, "userProps")) node->userProps = Text(*u, Join(where, "userProps"));
        if (const json* m = Optional(n, "material"); m && !m->is_null()) {
            const std::string mw = Join(where, "material");
            const std::string materialName = Text(*m, mw);
            if (materialsRead || materials.count(materialName)) {
                node->material = FindMaterial(materialName, mw);
            } else {
                laterMaterials.push_back({node, materialName, mw});
            }
        }
        if (const json* h = Optional(n, "hidden")) node->hidden = Boolean(*h, Join(where, "hidden"));

        const std::string kind = Text(Required(n, "object", where), Join(where, "object"));
        const json* mesh = Optional(n, "mesh");
        const bool geometric = kind == "mesh" || kind == "convertible";
        if (geometric && !mesh) Refuse(where, "an object \"" + kind + "\" needs a \"mesh\"");
        if (!geometric && mesh) Refuse(where, "an object \"" + kind + "\" has no \"mesh\"");
        if (kind == "mesh") {
            TakeMesh(*mesh, Join(where, "mesh"), node->MakeMesh());
        } else if (kind == "convertible") {
            auto* obj = new mem::ConvertibleObject();
            node->object.reset(obj);
            TakeMesh(*mesh, Join(where, "mesh"), obj->mesh);
        } else if (kind == "unconvertible") {
            node->object.reset(new mem::UnconvertibleObject());
        } else if (kind == "light") {
            node->object.reset(new mem::OtherObject(LIGHT_CLASS_ID));
        } else if (kind == "camera") {
            node->object.reset(new mem::OtherObject(CAMERA_CLASS_ID));
        } else if (kind == "helper") {
            node->object.reset(new mem::OtherObject(HELPER_CLASS_ID));
        } else if (kind != "none") {
            Refuse(Join(where, "object"), "unknown object kind \"" + kind +
                                              "\" (mesh, convertible, unconvertible, light, "
                                              "camera, helper or none)");
        }
        nodeFields = json();
    }

    // ---- Export choices ------------------------------------------------------------------------

    void ReadExport(const json& e) {
        OnlyFields(e, {"output", "sectors", "carPositions", "checkpoints", "background", "sky", "lensFlare",
                       "animatedTexturesFile", "animatedTextures", "quadOptimization", "checkpointsEnabled"},
                   "export");
        auto path = [&](const char* key, std::optional<std::string>& out) {
            if (const json* v = Optional(e, key)) out = Resolve(Text(*v, Join("export", key)), baseDir);
        };
        auto names = [&](const char* key, std::optional<std::vector<std::string>>& out) {
            const json* v = Optional(e, key);
            if (!v) return;
            const std::string where = Join("export", key);
            Array(*v, where);
            out.emplace();
            for (std::size_t i = 0; i < v->size(); ++i) out->push_back(Text((*v)[i], Item(where, i)));
        };
        auto flag = [&](const char* key, std::optional<bool>& out) {
            if (const json* v = Optional(e, key)) out = Boolean(*v, Join("export", key));
        };
        path("output", choices.output);
        names("sectors", choices.sectors);
        names("carPositions", choices.carPositions);
        names("checkpoints", choices.checkpoints);
        path("background", choices.background);
        path("sky", choices.sky);
        path("lensFlare", choices.lensFlare);
        path("animatedTexturesFile", choices.animTextureFile);
        flag("animatedTextures", choices.animatedTextures);
        flag("quadOptimization", choices.quadOptimization);
        flag("checkpointsEnabled", choices.checkpointsEnabled);
        if (choices.output && choices.output->empty()) Refuse("export.output", "must not be empty");
    }

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    std::string baseDir;
    mem::Scene& scene;
    Choices& choices;

    std::vector<Frame> frames;
    std::size_t meshFrame = kNone;  // the frame of the mesh being read
    json dom;                       // the value kept whole, and its open containers
    std::vector<json*> domStack;
    std::string domKey;
    // The last key read outside a value kept whole (but a known one of a mesh or a face): its
    // value comes next.
    std::string lastKey;

    std::map<std::string, mem::Material*> materials;
    std::vector<std::pair<std::string, json>> submaterials;  // of each multi material, by its name
    bool materialsRead = false;
    struct LaterMaterial {
        mem::Node* node;
        std::string name;
        std::string where;
    };
    std::vector<LaterMaterial> laterMaterials;

    json nodeFields;               // of the node being read
    std::vector<mem::Node*> nodesSoFar;  // in file order
    MeshDraft draft;
    double point[3] = {0, 0, 0};   // the point being read
    std::size_t pointFault = kNone;
    json::value_t pointFaultType = json::value_t::null;
    Face face;                     // the face being read
    std::size_t faceIndex = 0;
    bool faceHasVertices = false;
    std::size_t texFaceIndex = 0;
    // One of the first three values of an index or flag list: a non-negative whole number as
    // it is (nearly every one), any other value kept whole.
    struct Index {
        bool isUnsigned = true;
        unsigned long long value = 0;
        json other;
        template <class W>
        long long Get(const W& where, long long lo, long long hi) const {
            if (isUnsigned && value >= static_cast<unsigned long long>(lo) &&
                value <= static_cast<unsigned long long>(hi)) {
                return static_cast<long long>(value);
            }
            return isUnsigned ? Unsigned(value, where, lo, hi) : Integer(other, where, lo, hi);
        }
    };
    Index indices[3];

    bool refused = false;
    Refusal refusal;
};

std::string Read(Chars& chars, const std::string& fileName, const std::string& baseDir, mem::Scene& scene,
                 Choices& choices) {
    Reader reader(baseDir, scene, choices);
    const bool valid = FastReader<Reader>(chars, reader).Read();
    if (chars.ReadFailed()) return fileName + ": cannot read the scene file";
    if (valid) return reader.Result(fileName);
    // A fault of the JSON text wins over any refusal: the library tells it, from the start.
    SyntaxMessage syntax;
    if (chars.Rewind()) json::sax_parse(CharIterator(&chars), CharIterator(), &syntax);
    if (chars.ReadFailed()) return fileName + ": cannot read the scene file";
    if (syntax.message.empty()) syntax.message = "the file changed while it was read";
    return fileName + ": not a valid JSON text: " + Printable(syntax.message);
}

}  // namespace

std::string Parse(const std::string& text, const std::string& fileName, const std::string& baseDir,
                  mem::Scene& scene, Choices& choices) {
    Chars chars(text);
    return Read(chars, fileName, baseDir, scene, choices);
}

std::string Load(const std::string& path, mem::Scene& scene, Choices& choices) {
    // Checked before it is opened: opening a pipe without a writer would wait for one, and a
    // device may never end.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found || status.type() == std::filesystem::file_type::none) {
        return path + ": cannot open the scene file";
    }
    if (status.type() != std::filesystem::file_type::regular) return path + ": not a regular file";

    // Its length when opened bounds the read, however the file changes meanwhile.
    unsigned long long length = 0;
#ifdef _WIN32
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return path + ": cannot open the scene file";
    struct _stati64 st;
    const bool regular = _fstati64(_fileno(file), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
#else
    // Without waiting even if a pipe took the file's place since.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return path + ": cannot open the scene file";
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return path + ": cannot open the scene file";
    }
    struct stat st;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
#endif
    if (!regular) {
        std::fclose(file);
        return path + ": not a regular file";
    }
    length = static_cast<unsigned long long>(st.st_size);

    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder = ".";
    Chars chars(file, length);
    const std::string result = Read(chars, path, folder, scene, choices);
    std::fclose(file);
    return result;
}

std::vector<std::string> NamesNotOffered(mem::Scene& scene, const std::vector<std::string>& names) {
    std::vector<std::string> missing;
    INode* root = scene.GetRootNode();
    // The list holds one item per offered node: each answers one mention of its name.
    std::vector<bool> answered(static_cast<std::size_t>(root->NumberOfChildren()), false);
    for (const std::string& name : names) {
        bool offered = false;
        for (int i = 0; i < root->NumberOfChildren() && !offered; ++i) {
            INode* child = root->GetChildNode(i);
            if (answered[static_cast<std::size_t>(i)] || name != child->GetName()) continue;
            const ObjectState os = child->EvalWorldState(0, TRUE);
            offered = os.obj && os.obj->SuperClassID() == GEOMOBJECT_CLASS_ID;
            answered[static_cast<std::size_t>(i)] = offered;
        }
        if (!offered) missing.push_back(name);
    }
    return missing;
}

}  // namespace scenefile
