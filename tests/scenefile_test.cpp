// The headless host's scene file: what it builds, and the one line it gives for each fault.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "fixtures.h"
#include "memscene.h"
#include "scenefile.h"

namespace fs = std::filesystem;

namespace {

// Parses under the file name "s.json" with "/base" as the folder for relative paths, into a scene
// and choices that are thrown away afterwards. The choices are copied out only when the caller
// passes somewhere to put them. The result is the refusal line, or empty when the text was
// accepted.
std::string Parse(const std::string& text, scenefile::Choices* out = nullptr) {
    mem::Scene scene;
    scenefile::Choices choices;
    const std::string error = scenefile::Parse(text, "s.json", "/base", scene, choices);
    if (out) *out = choices;
    return error;
}

// A one-node scene around a mesh body, for the error table.
std::string WithMesh(const std::string& mesh) {
    // The caller's text becomes the whole value of "mesh", braces included, so a case can hand in
    // a wrong type such as a number as easily as an object.
    return R"({"nodes": [{"name": "S1", "object": "mesh", "mesh": )" + mesh + "}]}";
}

// Each case pairs an input text with the exact line expected back: the file name, then the place
// in the scene, then what is wrong. Places use "node 'A'" once a node has a name and "nodes[0]"
// before it has one.
TEST(SceneFileTest, EachFaultIsOneLineNamingFileAndPlace) {
    // Three vertices, so indices 0 to 2 are valid and 3 is the first one out of range in the cases
    // below.
    const std::string tri = R"("vertices": [[0,0,0],[1,0,0],[0,1,0]])";
    // One row of the table: the scene text and the single refusal line it must give.
    struct Case {
        std::string text;
        std::string line;
    } cases[] = {
        {"{\"nodes\": [", "s.json: not a valid JSON text: parse error at line 1, column 12: syntax error "
                         "while parsing value - unexpected end of input; expected '[', '{', or a literal"},
        {"[]", "s.json: the scene: must be an object, not a list"},
        {R"({"node": []})", "s.json: unknown field \"node\""},
        {R"({"nodes": {}})", "s.json: nodes: must be a list, not an object"},
        {R"({"nodes": [{"object": "none"}]})", "s.json: nodes[0]: missing field \"name\""},
        {R"({"nodes": [{"name": 3, "object": "none"}]})", "s.json: nodes[0].name: must be a text, not a number"},
        {R"({"nodes": [{"name": "A"}]})", "s.json: node 'A': missing field \"object\""},
        {R"({"nodes": [{"name": "A", "object": "nurbs"}]})",
         "s.json: node 'A'.object: unknown object kind \"nurbs\" (mesh, convertible, unconvertible, light, "
         "camera, helper or none)"},
        {R"({"nodes": [{"name": "A", "object": "none", "colour": 1}]})", "s.json: node 'A': unknown field \"colour\""},
        {R"({"nodes": [{"name": "A", "object": "mesh"}]})", "s.json: node 'A': an object \"mesh\" needs a \"mesh\""},
        {R"({"nodes": [{"name": "A", "object": "light", "mesh": {}}]})",
         "s.json: node 'A': an object \"light\" has no \"mesh\""},
        {R"({"nodes": [{"name": "A", "object": "none", "parent": "B"}]})",
         "s.json: node 'A'.parent: no earlier node is named 'B'"},
        {R"({"nodes": [{"name": "B", "object": "none"}, {"name": "B", "object": "none"},
                       {"name": "A", "object": "none", "parent": "B"}]})",
         "s.json: node 'A'.parent: 'B' names several nodes"},
        {R"({"nodes": [{"name": "A", "object": "none", "material": "M"}]})",
         "s.json: node 'A'.material: unknown material 'M'"},
        {R"({"nodes": [{"name": "A", "object": "none", "hidden": 1}]})",
         "s.json: node 'A'.hidden: must be true or false, not a number"},
        {R"({"nodes": [{"name": "A", "object": "none", "transform": [[1,0,0],[0,1,0],[0,0,1]]}]})",
         "s.json: node 'A'.transform: must hold 4 rows of 3 numbers"},
        {R"({"nodes": [{"name": "A", "object": "none", "transform": [[1,0,0],[0,1,0],[0,0,1],[0,"x",0]]}]})",
         "s.json: node 'A'.transform[3][1]: must be a number, not a text"},
        {WithMesh("{" + tri + "}"), "s.json: node 'S1'.mesh: missing field \"faces\""},
        // Mesh and face fields: a known one of the wrong type, an unknown one whatever its value.
        {WithMesh(R"({"vertices": 5, "faces": []})"), "s.json: node 'S1'.mesh.vertices: must be a list, not a number"},
        {WithMesh(R"({"faces": {}, "vertices": []})"), "s.json: node 'S1'.mesh.faces: must be a list, not an object"},
        {WithMesh(R"({"normals": []})"), "s.json: node 'S1'.mesh: unknown field \"normals\""},
        {WithMesh(R"({"normals": "up"})"), "s.json: node 'S1'.mesh: unknown field \"normals\""},
        {WithMesh("{" + tri + R"(, "faces": [{"vertices": [0,1,2], "colour": "red"}]})"),
         "s.json: node 'S1'.mesh.faces[0]: unknown field \"colour\""},
        {WithMesh("{" + tri + R"(, "faces": [{"colour": [1], "vertices": [0,1,2]}]})"),
         "s.json: node 'S1'.mesh.faces[0]: unknown field \"colour\""},
        {WithMesh("{" + tri + R"(, "faces": [{"vertices": [0,1,2], "edges": {}}]})"),
         "s.json: node 'S1'.mesh.faces[0].edges: must be a list, not an object"},
        {WithMesh("{" + tri + R"(, "faces": [{"vertices": [0,1,2], "materialId": "x"}]})"),
         "s.json: node 'S1'.mesh.faces[0].materialId: must be a whole number, not a text"},
        {WithMesh("{" + tri + R"(, "faces": [{"vertices": [0,1,3]}]})"),
         "s.json: node 'S1'.mesh.faces[0].vertices[2]: index 3 is out of range (the mesh has 3 vertices)"},
        {WithMesh("{" + tri + R"(, "faces": [{"vertices": [0,1]}]})"),
         "s.json: node 'S1'.mesh.faces[0].vertices: must hold 3 indices"},
        {WithMesh("{" + tri + R"(, "faces": [{"vertices": [0,1,-1]}]})"),
         "s.json: node 'S1'.mesh.faces[0].vertices[2]: -1 is out of range (0 to 4294967295)"},
        {WithMesh("{" + tri + R"(, "faces": [{"vertices": [0,1,2], "smoothing": [33]}]})"),
         "s.json: node 'S1'.mesh.faces[0].smoothing[0]: 33 is out of range (1 to 32)"},
        {WithMesh("{" + tri + R"(, "faces": [{"vertices": [0,1,2], "smoothing": [1, 0]}]})"),
         "s.json: node 'S1'.mesh.faces[0].smoothing[1]: 0 is out of range (1 to 32)"},
        {WithMesh("{" + tri + R"(, "faces": [{"vertices": [0,1,2], "smoothing": [1.5]}]})"),
         "s.json: node 'S1'.mesh.faces[0].smoothing[0]: must be a whole number, not 1.5"},
        {WithMesh("{" + tri + R"(, "faces": [{"vertices": [0,1,2], "edges": [1,2,0]}]})"),
         "s.json: node 'S1'.mesh.faces[0].edges[1]: 2 is out of range (0 to 1)"},
        {WithMesh("{" + tri + R"(, "faces": [{"vertices": [0,1,2], "materialId": 65536}]})"),
         "s.json: node 'S1'.mesh.faces[0].materialId: 65536 is out of range (0 to 65535)"},
        {WithMesh("{" + tri + R"(, "faces": [{"vertices": [0,1,2]}], "textureVertices": [[0,0]]})"),
         "s.json: node 'S1'.mesh: has \"textureVertices\" but no \"textureFaces\""},
        {WithMesh("{" + tri + R"(, "faces": [{"vertices": [0,1,2]}], "textureVertices": [[0,0]],
                                  "textureFaces": [[0,0,1]]})"),
         "s.json: node 'S1'.mesh.textureFaces[0][2]: index 1 is out of range (the mesh has 1 texture vertices)"},
        {WithMesh("{" + tri + R"(, "faces": [{"vertices": [0,1,2]}], "textureVertices": [[0,0]],
                                  "textureFaces": []})"),
         "s.json: node 'S1'.mesh.textureFaces: must hold one entry per face (1), not 0"},
        {WithMesh("{" + tri + R"(, "faces": [], "textureVertices": [[0]], "textureFaces": []})"),
         "s.json: node 'S1'.mesh.textureVertices[0]: must hold 2 numbers, not 1"},
        {WithMesh("{" + tri + R"(, "faces": [], "weights": [1, 2]})"),
         "s.json: node 'S1'.mesh.weights: must hold one weight per vertex (3), not 2"},
        {R"({"materials": [{"name": "M", "type": "phong"}]})",
         "s.json: material 'M'.type: unknown material type \"phong\" (multi, standard or other)"},
        {R"({"materials": [{"name": "M", "type": "multi", "submaterials": ["X"]}]})",
         "s.json: material 'M'.submaterials[0]: unknown material 'X'"},
        {R"({"materials": [{"name": "M", "type": "standard", "submaterials": []}]})",
         "s.json: material 'M': only a multi material has submaterials"},
        {R"({"materials": [{"name": "M", "type": "other"}, {"name": "M", "type": "other"}]})",
         "s.json: material 'M': is defined twice"},
        {R"({"materials": [{"name": "M", "type": "standard", "diffuse": {"type": "bitmap"}}]})",
         "s.json: material 'M'.diffuse: missing field \"path\""},
        {R"({"materials": [{"name": "M", "type": "standard", "diffuse": {"type": "noise"}}]})",
         "s.json: material 'M'.diffuse.type: unknown map type \"noise\" (bitmap or other)"},
        {R"({"export": {"sector": []}})", "s.json: export: unknown field \"sector\""},
        {R"({"export": {"sectors": ["A", 2]}})", "s.json: export.sectors[1]: must be a text, not a number"},
        {R"({"export": {"quadOptimization": "on"}})",
         "s.json: export.quadOptimization: must be true or false, not a text"},
        {R"({"export": {"output": ""}})", "s.json: export.output: must not be empty"},
        // Control characters of a name are quoted as escapes: the refusal stays one line.
        {R"({"nodes": [{"name": "A\nB\r\t\u0001", "object": "none", "parent": "C\u0000"}]})",
         R"(s.json: node 'A\nB\r\t\x01'.parent: no earlier node is named 'C\x00')"},
    };
    // The input text is streamed into the failure message, so a failing case shows which text it
    // was.
    for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.line) << c.text;
}

// A scene that uses every kind of object, material, map and export choice, checked against what
// the parse builds and chooses.
TEST(SceneFileTest, BuildsTheSceneItDescribes) {
    const std::string text = R"({
      "materials": [
        {"name": "Track", "type": "multi", "submaterials": ["Road", null, "Glass"]},
        {"name": "Road", "type": "standard", "diffuse": {"type": "bitmap", "path": "tex/road.tga"}},
        {"name": "Glass", "type": "other", "diffuse": {"type": "other"}}
      ],
      "nodes": [
        {"name": "Sector01", "object": "mesh", "material": "Track", "userProps": "ALL",
         "transform": [[0,1,0], [-1,0,0], [0,0,1], [10,20,30]],
         "mesh": {"vertices": [[0,0,0], [1,0,0], [1,1,0], [0,1,0]],
                  "faces": [{"vertices": [0,1,2], "smoothing": [32, 1, 23], "edges": [1,1,0], "materialId": 2},
                            {"vertices": [2,3,0]}],
                  "textureVertices": [[0,0], [1,0], [1,1,0.5], [0,1]],
                  "textureFaces": [[0,1,2], [2,3,0]],
                  "weights": [0, 255.5, 128, 64]}},
        {"name": "Gantry", "object": "convertible", "parent": "Sector01", "hidden": true,
         "mesh": {"vertices": [[0,0,0], [1,0,0], [0,0,1]], "faces": [{"vertices": [0,1,2]}]}},
        {"name": "Lamp", "object": "light"},
        {"name": "Empty", "object": "none"}
      ],
      "export": {"output": "out/t.zet", "sectors": ["Sector01"], "background": "/abs/bg.tga",
                 "sky": "", "quadOptimization": true, "checkpointsEnabled": false}
    })";
    // A scene and choices of its own rather than the helper's, since the test inspects both after
    // parsing.
    mem::Scene scene;
    scenefile::Choices choices;
    // An empty line means accepted; the asserts below read the scene, so nothing after this point
    // runs on a refusal.
    ASSERT_EQ(scenefile::Parse(text, "s.json", "/base", scene, choices), "");

    // Only nodes without a parent hang under the root, in file order: Sector01, Lamp and Empty.
    // Gantry is a child of Sector01.
    INode* root = scene.GetRootNode();
    ASSERT_EQ(root->NumberOfChildren(), 3);
    auto* sector = static_cast<mem::Node*>(root->GetChildNode(0));
    EXPECT_STREQ(sector->GetName(), "Sector01");
    EXPECT_STREQ(root->GetChildNode(1)->GetName(), "Lamp");
    // An object of kind "none" leaves the node with a null object.
    EXPECT_EQ(root->GetChildNode(2)->EvalWorldState(0).obj, nullptr);
    EXPECT_EQ(root->GetChildNode(1)->EvalWorldState(0).obj->SuperClassID(),
              static_cast<SClass_ID>(LIGHT_CLASS_ID));

    // Transform rows: x axis, y axis, z axis, translation.
    const Matrix3 tm = sector->GetObjTMAfterWSM(0);
    // Worked through: 1*(0,1,0) + 2*(-1,0,0) + 3*(0,0,1) + (10,20,30) = (-2,1,3) + (10,20,30) =
    // (8,21,33).
    EXPECT_EQ(tm * Point3(1.0f, 2.0f, 3.0f), Point3(8.0f, 21.0f, 33.0f));
    CStr props;
    sector->GetUserPropBuffer(props);
    // The "userProps" text lands unchanged in the node's user property buffer.
    EXPECT_EQ(props, CStr("ALL"));

    Object* obj = sector->EvalWorldState(0).obj;
    ASSERT_NE(obj, nullptr);
    // A "mesh" object is built as a TriObject, so the cast on the next line relies on this assert.
    ASSERT_EQ(obj->ClassID(), Class_ID(TRIOBJ_CLASS_ID, 0));
    Mesh& mesh = static_cast<TriObject*>(obj)->GetMesh();
    ASSERT_EQ(mesh.getNumFaces(), 2);
    const Face& f0 = mesh.faces[0];
    EXPECT_EQ(f0.getVert(2), 2u);
    // Smoothing group n sets bit n-1, so [32, 1, 23] gives bits 31, 0 and 22.
    EXPECT_EQ(f0.getSmGroup(), (1u << 31) | 1u | (1u << 22));
    // "edges" [1,1,0] makes edges 0 and 1 visible and edge 2 hidden.
    EXPECT_EQ(f0.getEdgeVis(0), 1);
    EXPECT_EQ(f0.getEdgeVis(2), 0);
    EXPECT_EQ(f0.getMatID(), 2);
    // A face without the optional fields has the host's defaults: no group, edges visible, id 0.
    EXPECT_EQ(mesh.faces[1].getSmGroup(), 0u);
    // 7 is the three low edge-visibility bits set and nothing else.
    EXPECT_EQ(mesh.faces[1].flags, 7u);
    ASSERT_EQ(mesh.getNumTVerts(), 4);
    // The third texture vertex was given three numbers, and the third is kept as the point's z;
    // texture vertices with two numbers get a z of 0.
    EXPECT_EQ(mesh.tVerts[2], Point3(1.0f, 1.0f, 0.5f));
    // The second texture face was [2,3,0], so its first corner is texture vertex 2.
    EXPECT_EQ(mesh.tvFace[1].getTVert(0), 2u);
    // Weights are stored as per-vertex float data, and a fractional value such as 255.5 is kept as
    // it was given.
    ASSERT_TRUE(mesh.vDataSupport(VDATA_WEIGHT));
    EXPECT_EQ(mesh.vertexFloat(VDATA_WEIGHT)[1], 255.5f);

    // The child: hidden, converts to a new mesh copy, not under the root.
    auto* gantry = static_cast<mem::Node*>(sector->GetChildNode(0));
    ASSERT_NE(gantry, nullptr);
    EXPECT_STREQ(gantry->GetName(), "Gantry");
    // The node's hidden flag comes from "hidden": true.
    EXPECT_TRUE(gantry->hidden);
    Object* conv = gantry->EvalWorldState(0).obj;
    // A "convertible" node's object claims it can turn into a TriObject.
    ASSERT_TRUE(conv->CanConvertToType(Class_ID(TRIOBJ_CLASS_ID, 0)));
    Object* copy = conv->ConvertToType(0, Class_ID(TRIOBJ_CLASS_ID, 0));
    // The conversion returns a different object, which the caller owns and deletes below. The
    // node's object is left as it was.
    ASSERT_NE(copy, conv);
    EXPECT_EQ(static_cast<TriObject*>(copy)->GetMesh().getNumVerts(), 3);
    delete copy;

    // Materials: the multi's submaterials in order, a missing one null, the bitmap's path
    // taken from the scene file's folder.
    Mtl* track = sector->GetMtl();
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetName(), CStr("Track"));
    EXPECT_EQ(track->ClassID(), Class_ID(MULTI_CLASS_ID, 0));
    ASSERT_EQ(track->NumSubMtls(), 3);
    // A null entry in "submaterials" keeps its slot as a null submaterial, so indices 0 and 2
    // still line up with Road and Glass.
    EXPECT_EQ(track->GetSubMtl(1), nullptr);
    Mtl* road = track->GetSubMtl(0);
    EXPECT_EQ(road->ClassID(), Class_ID(DMTL_CLASS_ID, 0));
    Texmap* map = road->GetSubTexmap(ID_DI);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->ClassID(), Class_ID(BMTEX_CLASS_ID, 0));
    // "tex/road.tga" is joined to the "/base" folder given to Parse. The two sides are compared as
    // paths rather than as strings.
    EXPECT_EQ(fs::path(static_cast<BitmapTex*>(map)->GetMapName()), fs::path("/base/tex/road.tga"));
    Mtl* glass = track->GetSubMtl(2);
    // Material type "other" builds neither a standard nor a multi material, and map type "other"
    // builds no bitmap.
    EXPECT_NE(glass->ClassID(), Class_ID(DMTL_CLASS_ID, 0));
    EXPECT_NE(glass->ClassID(), Class_ID(MULTI_CLASS_ID, 0));
    EXPECT_NE(glass->GetSubTexmap(ID_DI)->ClassID(), Class_ID(BMTEX_CLASS_ID, 0));

    // Choices: relative paths from the scene file's folder, absolute ones kept, an empty one
    // kept empty (the chooser is then cancelled); absent ones stay absent.
    EXPECT_EQ(fs::path(*choices.output), fs::path("/base/out/t.zet"));
    // An absolute path is kept as written, so a plain string compare is enough here.
    EXPECT_EQ(*choices.background, "/abs/bg.tga");
    // An empty sky path stays present but empty. It is not turned into a folder path.
    EXPECT_EQ(*choices.sky, "");
    // Each choice is optional: one not named under "export" stays unset.
    EXPECT_FALSE(choices.lensFlare);
    EXPECT_EQ(*choices.sectors, std::vector<std::string>{"Sector01"});
    EXPECT_FALSE(choices.carPositions);
    // Booleans from "export" are stored as given.
    EXPECT_TRUE(*choices.quadOptimization);
    EXPECT_FALSE(*choices.checkpointsEnabled);
    EXPECT_FALSE(choices.animatedTextures);

    // What the dialog offers: geometric direct children of the root only.
    EXPECT_EQ(scenefile::NamesNotOffered(scene, {"Sector01", "Gantry", "Lamp", "Empty", "Nobody"}),
              (std::vector<std::string>{"Gantry", "Lamp", "Empty", "Nobody"}));
    // The list holds a name once per object of that name: a second Sector01 offers it twice.
    EXPECT_EQ(scenefile::NamesNotOffered(scene, {"Sector01", "Sector01"}),
              std::vector<std::string>{"Sector01"});
    // A second mesh node named Sector01 under the root, so the name now matches two offered
    // objects.
    scene.AddMeshNode("Sector01");
    // Each offered object answers one request: two objects cover two requests, while a third
    // request is left over and returned.
    EXPECT_TRUE(scenefile::NamesNotOffered(scene, {"Sector01", "Sector01"}).empty());
    EXPECT_EQ(scenefile::NamesNotOffered(scene, {"Sector01", "Sector01", "Sector01"}),
              std::vector<std::string>{"Sector01"});
}

// Load reads a file by path, names that path in each refusal, and resolves relative paths from the
// file's own folder.
TEST(SceneFileTest, LoadNamesTheFileAndResolvesPathsFromItsFolder) {
    const fixtures::TempDir scratch;
    const fs::path dir(scratch.path());
    mem::Scene scene;
    scenefile::Choices choices;
    // A path in the fresh scratch folder that was never written.
    const std::string missing = (dir / "absent.json").string();
    // The refusal names the path exactly as it was passed in.
    EXPECT_EQ(scenefile::Load(missing, scene, choices), missing + ": cannot open the scene file");

    const fs::path file = dir / "scene.json";
    {
        std::ofstream out(file);
        out << R"({"export": {"background": "bg.tga"}})";
    }
    ASSERT_EQ(scenefile::Load(file.string(), scene, choices), "");
    // "bg.tga" is resolved against the folder that holds scene.json, not against "/base" or the
    // working directory.
    EXPECT_EQ(fs::path(*choices.background), dir / "bg.tga");

    {
        // Opening the file again truncates it, replacing the earlier text.
        std::ofstream out(file);
        out << R"({"export": {"background": 5}})";
    }
    // The same choices object is reused. The refusal starts with the full file path and then gives
    // the place and the problem.
    EXPECT_EQ(scenefile::Load(file.string(), scene, choices),
              file.string() + ": export.background: must be a text, not a number");
}

// Every cut of a valid scene file is refused with a line or read whole: never a crash.
TEST(SceneFileTest, EveryTruncationIsRefusedCleanly) {
    // A small scene that still reaches materials, submaterials, every mesh field and an export
    // list, so the cuts below end inside each of them.
    const std::string text = R"({"materials": [{"name": "M", "type": "multi", "submaterials": [null]}],
      "nodes": [{"name": "A", "object": "mesh", "material": "M",
                 "mesh": {"vertices": [[0,0,0],[1,0,0],[0,1,0]], "faces": [{"vertices": [0,1,2]}],
                          "textureVertices": [[0,0]], "textureFaces": [[0,0,0]], "weights": [1,2,3]}}],
      "export": {"sectors": ["A"]}})";
    // Every length from 0 (the empty text) up to one short of the whole, so each cut is
    // incomplete.
    for (std::size_t n = 0; n < text.size(); ++n) {
        const std::string error = Parse(text.substr(0, n));
        // rfind with position 0 only matches at the start, so this checks that the line begins
        // with the file name.
        EXPECT_EQ(error.rfind("s.json: ", 0), 0u) << n;
        // A refusal must stay on one line, whatever the cut point.
        EXPECT_EQ(error.find('\n'), std::string::npos) << n;
    }
    // The uncut text is accepted, so the refusals above come from the cuts alone.
    EXPECT_EQ(Parse(text), "");
}

// The file is read in one pass: fields may come in any order, and a value that a check needs
// may come after the value it checks (the node's name after its mesh, the vertices after the
// faces, the materials after the nodes). Each order builds the same scene, and a fault is
// refused with the same line whatever the order.
TEST(SceneFileTest, FieldsInAnyOrderBuildTheSameSceneAndTheSameRefusals) {
    // T is a multi whose only submaterial R is defined after it, so names are resolved after the
    // whole list has been read.
    const std::string materials =
        R"("materials": [{"name": "T", "type": "multi", "submaterials": ["R"]},
                         {"name": "R", "type": "standard", "diffuse": {"type": "bitmap", "path": "r.tga"}}])";
    // Four vertices, so face indices 0 to 3 are valid.
    const std::string vertices = R"("vertices": [[0,0,0], [1,0,0], [1,1,0], [0,1,0]])";
    // The second face lists "materialId" and "edges" before "vertices", so fields inside a face
    // are also out of order.
    const std::string faces = R"("faces": [{"vertices": [0,1,2], "smoothing": [32], "edges": [1,1,0]},
                                          {"materialId": 1, "edges": [0,1,1], "vertices": [2,3,0]}])";
    // The last texture vertex carries a third number, checked below as z.
    const std::string texture = R"("textureVertices": [[0,0], [1,0], [1,1], [0,1,0.5]])";
    const std::string textureFaces = R"("textureFaces": [[0,1,2], [2,3,0]])";
    const std::string weights = R"("weights": [1, 2, 3, 4])";
    // Places "name" after the mesh inside the node. "first" goes before "nodes" and "last" after
    // it, so callers include the ", " themselves.
    auto scene = [&](const std::string& first, const std::string& mesh, const std::string& last) {
        return "{" + first + R"("nodes": [{"object": "mesh", "material": "T", "mesh": {)" + mesh +
               R"(}, "name": "S1"}])" + last + "}";
    };
    // Each field comes before anything that refers to it.
    const std::string inOrder = vertices + ", " + faces + ", " + texture + ", " + textureFaces + ", " + weights;
    // Each reference comes before what it refers to: weights before vertices, texture faces before
    // their texture vertices and before the faces they must match in count.
    const std::string reversed = weights + ", " + textureFaces + ", " + texture + ", " + faces + ", " + vertices;

    // Reaches the first root child's object directly and casts it, which holds only while that
    // child is a mesh node.
    auto meshOf = [](mem::Scene& s) -> Mesh& {
        return static_cast<TriObject*>(static_cast<mem::Node*>(s.GetRootNode()->GetChildNode(0))->object.get())
            ->GetMesh();
    };
    mem::Scene expected, reordered;
    scenefile::Choices choices;
    // Materials before the nodes and mesh fields in order: the reference scene.
    ASSERT_EQ(scenefile::Parse(scene(materials + ", ", inOrder, ""), "s.json", "/base", expected, choices), "");
    // Materials after the nodes and mesh fields reversed. It must give the same scene.
    ASSERT_EQ(scenefile::Parse(scene("", reversed, ", " + materials), "s.json", "/base", reordered, choices), "");
    const Mesh& a = meshOf(expected);
    Mesh& b = meshOf(reordered);
    ASSERT_EQ(b.getNumVerts(), 4);
    ASSERT_EQ(b.getNumFaces(), 2);
    // Field by field, the reversed scene must equal the ordered one.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b.verts[i], a.verts[i]) << i;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(b.faces[i].v[2], a.faces[i].v[2]) << i;
        EXPECT_EQ(b.faces[i].flags, a.faces[i].flags) << i;
        EXPECT_EQ(b.faces[i].smGroup, a.faces[i].smGroup) << i;
        EXPECT_EQ(b.tvFace[i].t[1], a.tvFace[i].t[1]) << i;
    }
    // The fourth texture vertex [0,1,0.5], read after the texture faces that use it.
    EXPECT_EQ(b.tVerts[3], Point3(0.0f, 1.0f, 0.5f));
    // The weights were read before the vertices, yet the fourth weight is still 4.
    EXPECT_EQ(b.vertexFloat(VDATA_WEIGHT)[3], 4.0f);
    // The node's material T was named before T was defined, and it still resolves.
    Mtl* track = static_cast<mem::Node*>(reordered.GetRootNode()->GetChildNode(0))->GetMtl();
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetName(), CStr("T"));
    EXPECT_EQ(track->GetSubMtl(0)->GetName(), CStr("R"));

    // Refusals that depend on a value read later in the file, each with the line it must give.
    const struct {
        std::string text;
        std::string line;
    } cases[] = {
        // The place names the node although its name comes after the mesh.
        {scene(materials + ", ", vertices + R"(, "faces": [{"vertices": [0,1,2], "smoothing": [0]}])", ""),
         "s.json: node 'S1'.mesh.faces[0].smoothing[0]: 0 is out of range (1 to 32)"},
        {scene(materials + ", ", R"("faces": [{"vertices": [0,1,4]}], )" + vertices, ""),
         "s.json: node 'S1'.mesh.faces[0].vertices[2]: index 4 is out of range (the mesh has 4 vertices)"},
        {scene(materials + ", ", R"("textureFaces": [[0,1,2]], )" + faces + ", " + texture + ", " + vertices, ""),
         "s.json: node 'S1'.mesh.textureFaces: must hold one entry per face (2), not 1"},
        // The length of the texture faces and the weights is checked before their elements.
        {scene(materials + ", ", inOrder.substr(0, inOrder.find(R"("textureFaces")")) +
                                     R"("textureFaces": [[0,1,2], [2,3,0], 5])",
               ""),
         "s.json: node 'S1'.mesh.textureFaces: must hold one entry per face (2), not 3"},
        {scene(materials + ", ", R"("textureFaces": [[0,1,2], [2,3,"x"]], )" + texture + ", " + faces + ", " + vertices,
               ""),
         "s.json: node 'S1'.mesh.textureFaces[1][2]: must be a whole number, not a text"},
        {scene(materials + ", ", R"("weights": [1, true, 3], )" + faces + ", " + vertices, ""),
         "s.json: node 'S1'.mesh.weights: must hold one weight per vertex (4), not 3"},
        {scene(materials + ", ", R"("weights": [1, true, 3, 4], )" + faces + ", " + vertices, ""),
         "s.json: node 'S1'.mesh.weights[1]: must be a number, not true or false"},
        {scene("", inOrder, R"(, "materials": [])"), "s.json: node 'S1'.material: unknown material 'T'"},
        // A fault of the JSON text wins over a refusal met before it.
        {R"({"node": [], "nodes": [)",
         "s.json: not a valid JSON text: parse error at line 1, column 24: syntax error while parsing value - "
         "unexpected end of input; expected '[', '{', or a literal"},
        // The last of two fields of one name counts.
        {scene(materials + ", ", R"("vertices": [[0,0,0]], )" + inOrder, ""), ""},
    };
    // Every case goes through the same helper, with the case text shown on failure.
    for (const auto& c : cases) EXPECT_EQ(Parse(c.text), c.line) << c.text;
}

#ifndef _WIN32
// Only a regular file is opened: a pipe without a writer would wait for one, a device may
// never end, a folder holds no text.
TEST(SceneFileTest, LoadRefusesWhatIsNoRegularFileWithoutOpeningIt) {
    // A scratch folder that holds the pipe made below.
    const fixtures::TempDir scratch;
    const std::string fifo = scratch.file("pipe.json");
    // mkfifo makes a named pipe with no writer, so opening it to read would wait for one.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A pipe, a folder and a device: each is refused by its type with the same line.
    for (const std::string& path : {fifo, scratch.path(), std::string("/dev/zero")}) {
        // A fresh scene and choices for each path, so nothing carries over between them.
        mem::Scene scene;
        scenefile::Choices choices;
        // The refusal names the path as given.
        EXPECT_EQ(scenefile::Load(path, scene, choices), path + ": not a regular file");
    }
}
#endif

}  // namespace

namespace {

// The example scene keeps every scene convention the exporter relies on, so that it exports
// as it stands; a change to its generator that breaks one shows here with the place.
TEST(SceneFileTest, ExampleSceneKeepsTheSceneConventions) {
    // The example scene is loaded from the source tree, at a path built from ZETEXP_SOURCE_DIR.
    mem::Scene scene;
    scenefile::Choices choices;
    const std::string file = std::string(ZETEXP_SOURCE_DIR) + "/examples/oval/oval.json";
    // The example must load without a refusal before any of its conventions are checked.
    ASSERT_EQ(scenefile::Load(file, scene, choices), "");
    // All three lists must be present, since each is dereferenced below.
    ASSERT_TRUE(choices.sectors && choices.carPositions && choices.checkpoints);
    // Every name in each list must match an object the dialog offers, with none left over.
    EXPECT_TRUE(scenefile::NamesNotOffered(scene, *choices.sectors).empty());
    EXPECT_TRUE(scenefile::NamesNotOffered(scene, *choices.carPositions).empty());
    EXPECT_TRUE(scenefile::NamesNotOffered(scene, *choices.checkpoints).empty());
    // The example holds 16 car positions and 8 checkpoints.
    ASSERT_EQ(choices.carPositions->size(), 16u);
    ASSERT_EQ(choices.checkpoints->size(), 8u);

    // Root children indexed by name. Nested nodes are not included, and a repeated name keeps the
    // last node with it.
    std::map<std::string, mem::Node*> byName;
    INode* root = scene.GetRootNode();
    for (int i = 0; i < root->NumberOfChildren(); ++i) {
        auto* node = static_cast<mem::Node*>(root->GetChildNode(i));
        byName[node->name] = node;
    }
    // Casts without checking, so it only holds for nodes built from a "mesh" object.
    auto meshOf = [](mem::Node* node) -> Mesh& { return static_cast<TriObject*>(node->object.get())->GetMesh(); };

    // The first sector's material is taken as the track material that every sector must share.
    Mtl* track = byName[choices.sectors->front()]->GetMtl();
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->ClassID(), Class_ID(MULTI_CLASS_ID, 0));
    // Each submaterial must have a diffuse map, and that map's file name must be at most 32
    // characters long.
    for (int i = 0; i < track->NumSubMtls(); ++i) {
        Texmap* map = track->GetSubMtl(i)->GetSubTexmap(ID_DI);
        ASSERT_NE(map, nullptr);
        EXPECT_LE(fs::path(static_cast<BitmapTex*>(map)->GetMapName()).filename().string().size(), 32u);
    }

    // Collects every animated-texture group used on any sector face.
    DWORD animatedGroups = 0;
    for (const std::string& name : *choices.sectors) {
        mem::Node* node = byName[name];
        SCOPED_TRACE(name);
        // Every sector must carry the same material pointer as the first.
        EXPECT_EQ(node->GetMtl(), track);
        Mesh& mesh = meshOf(node);
        // Key example: vertices 3 and 7 give (3 << 16) | 7 = 0x30007. The smaller index comes
        // first, so both faces that share an edge get the same key. The key holds for indices
        // below 65536.
        std::map<DWORD, int> hiddenEdges;  // key of each hidden edge -> faces that hide it
        for (const Face& f : mesh.faces) {
            // Every sector face carries smoothing group 32, that is bit 31.
            EXPECT_TRUE(f.getSmGroup() & (1u << 31));
            // Bits 22 to 30 are groups 23 to 31. Bit 31 (group 32) is left out because every face
            // has it.
            animatedGroups |= f.getSmGroup() & 0x7FC00000u;  // groups 23..31
            // A face's material id must name an existing submaterial of the track.
            EXPECT_LT(f.getMatID(), track->NumSubMtls());
            int hidden = 0;
            for (int e = 0; e < 3; ++e) {
                if (f.getEdgeVis(e)) continue;
                ++hidden;
                // Edge e runs from vertex e to vertex (e+1) % 3.
                const DWORD a = f.getVert(e), b = f.getVert((e + 1) % 3);
                ++hiddenEdges[(std::min(a, b) << 16) | std::max(a, b)];
            }
            // Each face hides exactly one edge.
            EXPECT_EQ(hidden, 1);
        }
        // Each hidden edge is hidden by exactly two faces: a shared diagonal between a pair of
        // triangles.
        for (const auto& edge : hiddenEdges) EXPECT_EQ(edge.second, 2) << "edge key " << edge.first;
        for (const Point3& uv : mesh.tVerts) {
            // Texture coordinates stay within 0 to 1 on both axes.
            EXPECT_TRUE(uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1);
        }
        ASSERT_TRUE(mesh.vDataSupport(VDATA_WEIGHT));
        for (int v = 0; v < mesh.getNumVerts(); ++v) {
            const float w = mesh.vertexFloat(VDATA_WEIGHT)[v];
            // Weights stay at 0 or above and below 256.
            EXPECT_TRUE(w >= 0 && w < 256);
        }
    }
    // Two animated-texture groups are used; the .ita file made with the example counts two.
    EXPECT_EQ(animatedGroups, (1u << 22) | (1u << 23));

    // modes[1] counts REVERSE nodes and modes[0] counts everything else. The check on the user
    // properties below is what makes those others NORMAL.
    int modes[2] = {0, 0};
    for (const std::string& name : *choices.carPositions) {
        mem::Node* node = byName[name];
        // Each car position is a mesh with 8 vertices and 12 faces.
        EXPECT_EQ(meshOf(node).getNumVerts(), 8) << name;
        EXPECT_EQ(meshOf(node).getNumFaces(), 12) << name;
        ++modes[node->userProps == "REVERSE" ? 1 : 0];
        EXPECT_TRUE(node->userProps == "NORMAL" || node->userProps == "REVERSE") << name;
    }
    // Half of the 16 car positions face each way.
    EXPECT_EQ(modes[0], 8);
    EXPECT_EQ(modes[1], 8);

    // The set drops duplicates, so eight checkpoints giving eight distinct entries means that each
    // pair below occurs exactly once.
    std::set<std::string> pairs;
    for (const std::string& name : *choices.checkpoints) {
        mem::Node* node = byName[name];
        // Each checkpoint is a mesh with 4 vertices and 2 faces.
        EXPECT_EQ(meshOf(node).getNumVerts(), 4) << name;
        EXPECT_EQ(meshOf(node).getNumFaces(), 2) << name;
        pairs.insert(node->userProps);
    }
    // The user properties give each checkpoint a direction and an index from 0 to 3, and every
    // pairing of the two occurs.
    EXPECT_EQ(pairs, (std::set<std::string>{"NORMAL 0", "NORMAL 1", "NORMAL 2", "NORMAL 3", "REVERSE 0",
                                             "REVERSE 1", "REVERSE 2", "REVERSE 3"}));
}

}  // namespace
