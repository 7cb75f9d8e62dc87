#include "scenefile.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "zettext.h"

namespace scenefile {

namespace {

using zettext::Printable;
using nlohmann::json;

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
    if (!field.empty() && field[0] == '[') return where + field;
    return where + "." + field;
}

std::string Item(const std::string& where, std::size_t i) {
    return where + "[" + std::to_string(i) + "]";
}

const char* TypeName(const json& v) {
    switch (v.type()) {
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

[[noreturn]] void WrongType(const json& v, const std::string& where, const char* expected) {
    Refuse(where, std::string("must be ") + expected + ", not " + TypeName(v));
}

const json& Object(const json& v, const std::string& where) {
    if (!v.is_object()) WrongType(v, where, "an object");
    return v;
}

const json& Array(const json& v, const std::string& where) {
    if (!v.is_array()) WrongType(v, where, "a list");
    return v;
}

std::string Text(const json& v, const std::string& where) {
    if (!v.is_string()) WrongType(v, where, "a text");
    return v.get<std::string>();
}

bool Boolean(const json& v, const std::string& where) {
    if (!v.is_boolean()) WrongType(v, where, "true or false");
    return v.get<bool>();
}

double Number(const json& v, const std::string& where) {
    if (!v.is_number()) WrongType(v, where, "a number");
    return v.get<double>();
}

// A whole number within [lo, hi].
long long Integer(const json& v, const std::string& where, long long lo, long long hi) {
    if (v.is_number_unsigned()) {
        // The library reads every non-negative whole number as unsigned: both ends are checked
        // here too (0 is below a range that starts at 1).
        const unsigned long long u = v.get<unsigned long long>();
        if (u > static_cast<unsigned long long>(hi) || (lo > 0 && u < static_cast<unsigned long long>(lo))) {
            Refuse(where, std::to_string(u) + " is out of range (" + std::to_string(lo) + " to " +
                              std::to_string(hi) + ")");
        }
        return static_cast<long long>(u);
    }
    if (v.is_number_float()) Refuse(where, "must be a whole number, not " + v.dump());
    if (!v.is_number_integer()) WrongType(v, where, "a whole number");
    const long long n = v.get<long long>();
    if (n < lo || n > hi) {
        Refuse(where, std::to_string(n) + " is out of range (" + std::to_string(lo) + " to " +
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

class Reader {
public:
    Reader(const std::string& base, mem::Scene& s, Choices& c) : baseDir(base), scene(s), choices(c) {}

    void Read(const json& doc) {
        Object(doc, "the scene");
        OnlyFields(doc, {"materials", "nodes", "export"}, "");
        if (const json* m = Optional(doc, "materials")) ReadMaterials(Array(*m, "materials"));
        if (const json* n = Optional(doc, "nodes")) ReadNodes(Array(*n, "nodes"));
        if (const json* e = Optional(doc, "export")) ReadExport(Object(*e, "export"));
    }

private:
    // Materials are made first and linked second, so that a multi/sub-object material may
    // name submaterials that the file defines after it.
    void ReadMaterials(const json& list) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string at = Item("materials", i);
            const json& m = Object(list[i], at);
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
                Refuse(Join(where, "type"), "unknown material type \"" + type +
                                                "\" (multi, standard or other)");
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
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            const json* subs = Optional(list[i], "submaterials");
            if (!subs) continue;
            const std::string name = list[i]["name"].get<std::string>();
            const std::string where = Join("material '" + name + "'", "submaterials");
            Array(*subs, where);
            for (std::size_t k = 0; k < subs->size(); ++k) {
                const json& s = (*subs)[k];
                if (s.is_null()) {
                    materials[name]->subs.push_back(nullptr);
                    continue;
                }
                materials[name]->subs.push_back(FindMaterial(Text(s, Item(where, k)), Item(where, k)));
            }
        }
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

    void ReadNodes(const json& list) {
        std::vector<mem::Node*> made;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string at = Item("nodes", i);
            const json& n = Object(list[i], at);
            const std::string name = Text(Required(n, "name", at), Join(at, "name"));
            const std::string where = "node '" + name + "'";
            OnlyFields(n, {"name", "parent", "transform", "object", "userProps", "material", "hidden",
                           "mesh"},
                       where);

            mem::Node* parent = nullptr;
            if (const json* p = Optional(n, "parent"); p && !p->is_null()) {
                const std::string parentName = Text(*p, Join(where, "parent"));
                for (mem::Node* earlier : made) {
                    if (earlier->name != parentName) continue;
                    if (parent) Refuse(Join(where, "parent"), "'" + parentName + "' names several nodes");
                    parent = earlier;
                }
                if (!parent) {
                    Refuse(Join(where, "parent"), "no earlier node is named '" + parentName + "'");
                }
            }
            mem::Node* node = scene.AddNode(name, parent);
            made.push_back(node);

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
                node->material = FindMaterial(Text(*m, Join(where, "material")), Join(where, "material"));
            }
            if (const json* h = Optional(n, "hidden")) node->hidden = Boolean(*h, Join(where, "hidden"));

            const std::string kind = Text(Required(n, "object", where), Join(where, "object"));
            const json* mesh = Optional(n, "mesh");
            const bool geometric = kind == "mesh" || kind == "convertible";
            if (geometric && !mesh) Refuse(where, "an object \"" + kind + "\" needs a \"mesh\"");
            if (!geometric && mesh) Refuse(where, "an object \"" + kind + "\" has no \"mesh\"");
            if (kind == "mesh") {
                ReadMesh(*mesh, Join(where, "mesh"), node->MakeMesh());
            } else if (kind == "convertible") {
                auto* obj = new mem::ConvertibleObject();
                node->object.reset(obj);
                ReadMesh(*mesh, Join(where, "mesh"), obj->mesh);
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
        }
    }

    void ReadMesh(const json& m, const std::string& where, Mesh& mesh) {
        Object(m, where);
        OnlyFields(m, {"vertices", "faces", "textureVertices", "textureFaces", "weights"}, where);

        const std::string vw = Join(where, "vertices");
        const json& verts = Array(Required(m, "vertices", where), vw);
        for (std::size_t i = 0; i < verts.size(); ++i) mesh.verts.push_back(ToPoint(Numbers(verts[i], Item(vw, i), 3)));

        const std::string fw = Join(where, "faces");
        const json& faces = Array(Required(m, "faces", where), fw);
        for (std::size_t i = 0; i < faces.size(); ++i) mesh.faces.push_back(ReadFace(faces[i], Item(fw, i), mesh.verts.size()));

        if (const json* tv = Optional(m, "textureVertices")) {
            const std::string tw = Join(where, "textureVertices");
            Array(*tv, tw);
            for (std::size_t i = 0; i < tv->size(); ++i) {
                const json& uv = (*tv)[i];
                // u, v and an optional third coordinate that the exporter does not use.
                const std::vector<double> c = Numbers(uv, Item(tw, i), uv.is_array() && uv.size() == 3 ? 3 : 2);
                mesh.tVerts.push_back(Point3(c[0], c[1], c.size() == 3 ? c[2] : 0.0));
            }
        }
        if (const json* tf = Optional(m, "textureFaces")) {
            const std::string tw = Join(where, "textureFaces");
            Array(*tf, tw);
            if (tf->size() != mesh.faces.size()) {
                Refuse(tw, "must hold one entry per face (" + std::to_string(mesh.faces.size()) + "), not " +
                               std::to_string(tf->size()));
            }
            for (std::size_t i = 0; i < tf->size(); ++i) {
                const DWORD* t = ThreeIndices((*tf)[i], Item(tw, i), mesh.tVerts.size(), "texture vertices");
                TVFace f;
                f.setTVerts(t[0], t[1], t[2]);
                mesh.tvFace.push_back(f);
            }
        } else if (!mesh.tVerts.empty()) {
            Refuse(where, "has \"textureVertices\" but no \"textureFaces\"");
        }
        if (const json* w = Optional(m, "weights")) {
            const std::string ww = Join(where, "weights");
            Array(*w, ww);
            if (w->size() != mesh.verts.size()) {
                Refuse(ww, "must hold one weight per vertex (" + std::to_string(mesh.verts.size()) + "), not " +
                               std::to_string(w->size()));
            }
            std::vector<float> weights;
            for (std::size_t i = 0; i < w->size(); ++i) weights.push_back(static_cast<float>(Number((*w)[i], Item(ww, i))));
            mesh.setWeights(weights);
        }
    }

    Face ReadFace(const json& f, const std::string& where, std::size_t vertexCount) {
        Object(f, where);
        OnlyFields(f, {"vertices", "smoothing", "edges", "materialId"}, where);
        Face face;
        const DWORD* v = ThreeIndices(Required(f, "vertices", where), Join(where, "vertices"), vertexCount, "vertices");
        face.setVerts(v[0], v[1], v[2]);
        if (const json* s = Optional(f, "smoothing")) {
            const std::string sw = Join(where, "smoothing");
            Array(*s, sw);
            DWORD groups = 0;
            for (std::size_t i = 0; i < s->size(); ++i) {
                groups |= 1u << (Integer((*s)[i], Item(sw, i), 1, 32) - 1);
            }
            face.setSmGroup(groups);
        }
        if (const json* e = Optional(f, "edges")) {
            const std::string ew = Join(where, "edges");
            Array(*e, ew);
            if (e->size() != 3) Refuse(ew, "must hold 3 edge flags (0 or 1)");
            face.setEdgeVisFlags(static_cast<int>(Integer((*e)[0], Item(ew, 0), 0, 1)),
                                 static_cast<int>(Integer((*e)[1], Item(ew, 1), 0, 1)),
                                 static_cast<int>(Integer((*e)[2], Item(ew, 2), 0, 1)));
        }
        if (const json* id = Optional(f, "materialId")) {
            face.setMatID(static_cast<WORD>(Integer(*id, Join(where, "materialId"), 0, 0xFFFF)));
        }
        return face;
    }

    // Three indices below `count`, into `indices`.
    const DWORD* ThreeIndices(const json& v, const std::string& where, std::size_t count, const char* what) {
        Array(v, where);
        if (v.size() != 3) Refuse(where, "must hold 3 indices");
        for (std::size_t i = 0; i < 3; ++i) {
            const long long n = Integer(v[i], Item(where, i), 0, 0xFFFFFFFFLL);
            if (static_cast<unsigned long long>(n) >= count) {
                Refuse(Item(where, i), "index " + std::to_string(n) + " is out of range (the mesh has " +
                                           std::to_string(count) + " " + what + ")");
            }
            indices[i] = static_cast<DWORD>(n);
        }
        return indices;
    }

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

    std::string baseDir;
    mem::Scene& scene;
    Choices& choices;
    std::map<std::string, mem::Material*> materials;
    DWORD indices[3] = {0, 0, 0};
};

}  // namespace

std::string Parse(const std::string& text, const std::string& fileName, const std::string& baseDir,
                  mem::Scene& scene, Choices& choices) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::exception& e) {
        std::string what = e.what();
        // Drop the library's "[json.exception.parse_error.101] " tag.
        const std::size_t tag = what.find("] ");
        if (what.rfind("[json.exception.", 0) == 0 && tag != std::string::npos) what = what.substr(tag + 2);
        return fileName + ": not a valid JSON text: " + Printable(what);
    }
    try {
        Reader(baseDir, scene, choices).Read(doc);
    } catch (const Refusal& r) {
        return fileName + ": " + Printable((r.where.empty() ? "" : r.where + ": ") + r.what);
    } catch (const std::exception& e) {
        return fileName + ": " + Printable(e.what());
    }
    return "";
}

std::string Load(const std::string& path, mem::Scene& scene, Choices& choices) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return path + ": cannot open the scene file";
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return path + ": cannot read the scene file";
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder = ".";
    return Parse(text.str(), path, folder, scene, choices);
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
