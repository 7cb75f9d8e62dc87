// An in-memory scene that implements the host's scene interfaces: nodes, the object kinds the
// exporter meets (triangle meshes, geometry that converts to a new mesh copy, geometry that
// cannot become a mesh, lights, cameras, helpers, no object), materials and bitmaps, and the
// host interface with its directories and progress bar. The tests build scenes with it in
// code; the headless host builds it from a scene file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hostsdk.h"

namespace mem {

// A triangle mesh object owned by its node.
class MeshObject : public TriObject {};

// Geometry that is not a triangle mesh but converts to one: every conversion makes a new
// TriObject copy of its mesh, which the caller deletes. Counts live copies, for leak checks.
class ConvertibleObject : public Object {
public:
    Mesh mesh;
    SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(0x11, 0); }
    int CanConvertToType(Class_ID cls) override { return cls == Class_ID(TRIOBJ_CLASS_ID, 0); }
    Object* ConvertToType(TimeValue t, Class_ID cls) override;
    static int LiveCopies();
};

// Geometry that cannot become a triangle mesh.
class UnconvertibleObject : public Object {
public:
    SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(0x12, 0); }
    int CanConvertToType(Class_ID) override { return 0; }
    Object* ConvertToType(TimeValue, Class_ID) override { return nullptr; }
};

// A non-geometric object: light, camera, helper (its super class says which).
class OtherObject : public Object {
public:
    explicit OtherObject(SClass_ID superClass) : super(superClass) {}
    SClass_ID SuperClassID() override { return super; }
    Class_ID ClassID() override { return Class_ID(0x13, super); }
    int CanConvertToType(Class_ID) override { return 0; }
    Object* ConvertToType(TimeValue, Class_ID) override { return nullptr; }

private:
    SClass_ID super;
};

class Bitmap : public BitmapTex {
public:
    explicit Bitmap(std::string path) : mapName(std::move(path)) {}
    SClass_ID SuperClassID() override { return 0xC10; }
    Class_ID ClassID() override { return Class_ID(BMTEX_CLASS_ID, 0); }
    CStr GetName() override { return CStr("Map"); }
    const char* GetMapName() override { return mapName.c_str(); }
    std::string mapName;
};

// A texture map of another class than bitmap.
class OtherTexmap : public Texmap {
public:
    SClass_ID SuperClassID() override { return 0xC10; }
    Class_ID ClassID() override { return Class_ID(0x1234, 0); }
    CStr GetName() override { return CStr("Other map"); }
};

// A material of any class: standard (DMTL_CLASS_ID) with a diffuse map, multi/sub-object
// (MULTI_CLASS_ID) with submaterials (null entries stand for missing ones), or another class.
class Material : public Mtl {
public:
    Material(std::string n, Class_ID cls) : name(std::move(n)), classId(cls) {}
    SClass_ID SuperClassID() override { return 0xC00; }
    Class_ID ClassID() override { return classId; }
    CStr GetName() override { return CStr(name); }
    int NumSubMtls() override { return static_cast<int>(subs.size()); }
    Mtl* GetSubMtl(int i) override {
        return i >= 0 && i < NumSubMtls() ? subs[static_cast<std::size_t>(i)] : nullptr;
    }
    int NumSubTexmaps() override { return 2; }
    Texmap* GetSubTexmap(int i) override { return i == ID_DI ? diffuse : nullptr; }

    std::string name;
    Class_ID classId;
    std::vector<Mtl*> subs;     // not owned: the scene owns every material
    Texmap* diffuse = nullptr;  // not owned: the scene owns every map
};

class Node : public INode {
public:
    explicit Node(std::string n) : name(std::move(n)) {}
    const char* GetName() override { return name.c_str(); }
    int NumberOfChildren() override { return static_cast<int>(children.size()); }
    INode* GetChildNode(int i) override;
    ObjectState EvalWorldState(TimeValue t, BOOL evalHidden = TRUE) override;
    Matrix3 GetObjTMAfterWSM(TimeValue t, Interval* valid = nullptr) override;
    Mtl* GetMtl() override { return material; }
    void GetUserPropBuffer(CStr& buffer) override { buffer = CStr(userProps); }

    // The node's own triangle mesh (makes a MeshObject when the node has no object yet).
    Mesh& MakeMesh();

    std::string name;
    std::string userProps;
    Matrix3 transform;                  // object to world
    bool hidden = false;
    std::unique_ptr<Object> object;     // null: a node without object
    Mtl* material = nullptr;            // not owned
    std::vector<Node*> children;        // not owned: the scene owns every node
    Node* parent = nullptr;
};

// A whole scene with its host interface.
class Scene : public Interface {
public:
    Scene();
    ~Scene() override;

    // Nodes: a new child of the given parent (the root when null).
    Node* AddNode(const std::string& name, Node* parent = nullptr);
    // A node with a triangle mesh, child of the root.
    Node* AddMeshNode(const std::string& name, const std::string& userProps = "");
    Material* AddMaterial(const std::string& name, Class_ID cls);
    Bitmap* AddBitmap(const std::string& path);
    Texmap* AddOtherTexmap();
    // A multi/sub-object material of standard submaterials with bitmap diffuse maps.
    Material* AddMultiMaterial(const std::string& name, const std::vector<std::string>& paths);

    // Interface.
    const char* GetDir(int which) override;
    HWND GetMAXHWnd() override { return mainWindow; }
    BOOL ProgressStart(const char* title, BOOL showBar, LPTHREAD_START_ROUTINE fn,
                       LPVOID arg) override;
    void ProgressUpdate(int percent, BOOL showPercent = TRUE, const char* title = nullptr) override;
    void ProgressEnd() override;
    INode* GetRootNode() override { return root; }

    // Settings of the host.
    std::string pluginConfigDir = ".";  // APP_PLUGCFG_DIR
    HWND mainWindow = nullptr;

    // What the progress bar showed, for tests and the terminal display.
    struct ProgressEvent {
        enum Kind { Start, Update, End } kind;
        int percent;
        std::string title;
    };
    std::vector<ProgressEvent> progress;
    bool progressShown = false;
    // Called on every progress event (the headless host draws the bar with it).
    void (*onProgress)(const ProgressEvent& event, void* context) = nullptr;
    void* onProgressContext = nullptr;

private:
    Node* root;
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<std::unique_ptr<Mtl>> materials;
    std::vector<std::unique_ptr<Texmap>> maps;
};

}  // namespace mem
