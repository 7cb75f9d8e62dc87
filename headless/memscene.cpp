/*
 * Implements the in-memory scene's out-of-line members. Conversions hand out TriObject copies that
 * are counted while they live. Nodes answer child lookups and world-state queries. The Scene owns
 * every node, material and map through unique pointers, and links them to each other with raw
 * pointers. The root is created first, and each progress call appends an event and forwards it to
 * the optional callback.
 */
#include "memscene.h"

namespace mem {

namespace {
// Each ConvertedCopy constructor raises this and its destructor lowers it, so it counts copies not
// yet deleted.
int liveCopies = 0;

// The copy that a conversion makes: a TriObject that counts itself while it lives.
class ConvertedCopy : public TriObject {
public:
    ConvertedCopy() { ++liveCopies; }
    ~ConvertedCopy() override { --liveCopies; }
};
}  // namespace

Object* ConvertibleObject::ConvertToType(TimeValue, Class_ID cls) {
    if (!CanConvertToType(cls)) return nullptr;
    // The caller deletes the copy, which lowers the count again.
    ConvertedCopy* copy = new ConvertedCopy();
    copy->mesh = mesh;
    return copy;
}

int ConvertibleObject::LiveCopies() { return liveCopies; }

INode* Node::GetChildNode(int i) {
    // Any index outside 0 to count-1, negative ones included, gives null.
    return i >= 0 && i < NumberOfChildren() ? children[static_cast<std::size_t>(i)] : nullptr;
}

ObjectState Node::EvalWorldState(TimeValue, BOOL evalHidden) {
    // A hidden node gives an empty state unless evalHidden asks for it.
    if (hidden && !evalHidden) return ObjectState();
    return ObjectState(object.get());
}

Matrix3 Node::GetObjTMAfterWSM(TimeValue, Interval*) { return transform; }

Mesh& Node::MakeMesh() {
    // A MeshObject is only made when the node has no object yet.
    if (!object) object.reset(new MeshObject());
    return static_cast<TriObject*>(object.get())->GetMesh();
}

Scene::Scene() {
    nodes.emplace_back(new Node("Scene Root"));
    // The root is the first node owned, so AddNode can fall back to it.
    root = nodes.back().get();
}

Scene::~Scene() = default;

Node* Scene::AddNode(const std::string& name, Node* parent) {
    // A null parent means the root, which is where AddMeshNode always places its node.
    if (!parent) parent = root;
    nodes.emplace_back(new Node(name));
    Node* node = nodes.back().get();
    node->parent = parent;
    parent->children.push_back(node);
    return node;
}

Node* Scene::AddMeshNode(const std::string& name, const std::string& userProps) {
    Node* node = AddNode(name);
    node->userProps = userProps;
    node->MakeMesh();
    return node;
}

Material* Scene::AddMaterial(const std::string& name, Class_ID cls) {
    Material* m = new Material(name, cls);
    materials.emplace_back(m);
    return m;
}

Bitmap* Scene::AddBitmap(const std::string& path) {
    Bitmap* b = new Bitmap(path);
    maps.emplace_back(b);
    return b;
}

Texmap* Scene::AddOtherTexmap() {
    maps.emplace_back(new OtherTexmap());
    return maps.back().get();
}

Material* Scene::AddMultiMaterial(const std::string& name, const std::vector<std::string>& paths) {
    Material* multi = AddMaterial(name, Class_ID(MULTI_CLASS_ID, 0));
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Submaterials are numbered from 1: for "M" with two paths, the names are "M sub 1" and "M
        // sub 2".
        Material* sub = AddMaterial(name + " sub " + std::to_string(i + 1), Class_ID(DMTL_CLASS_ID, 0));
        sub->diffuse = AddBitmap(paths[i]);
        multi->subs.push_back(sub);
    }
    return multi;
}

const char* Scene::GetDir(int which) {
    // Any other directory id gives an empty string.
    return which == APP_PLUGCFG_DIR ? pluginConfigDir.c_str() : "";
}

BOOL Scene::ProgressStart(const char* title, BOOL, LPTHREAD_START_ROUTINE, LPVOID) {
    progressShown = true;
    // A null title is recorded as empty text.
    progress.push_back({ProgressEvent::Start, 0, title ? title : ""});
    if (onProgress) onProgress(progress.back(), onProgressContext);
    return TRUE;
}

void Scene::ProgressUpdate(int percent, BOOL, const char* title) {
    progress.push_back({ProgressEvent::Update, percent, title ? title : ""});
    if (onProgress) onProgress(progress.back(), onProgressContext);
}

void Scene::ProgressEnd() {
    progressShown = false;
    progress.push_back({ProgressEvent::End, 0, ""});
    if (onProgress) onProgress(progress.back(), onProgressContext);
}

}  // namespace mem
