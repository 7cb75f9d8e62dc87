// Reading the scene: a node's triangle mesh, user-property words, sectors by name.
#include "geometry/scene_access.h"
#include "geometry_util.h"

using fixtures::ExporterHarness;

namespace {
// One node of each kind that the mesh lookup tells apart, in this order: a triangle mesh, an
// object that converts into a copy, one that does not convert, and a node without an object.
struct NodeKinds {
    mem::Node* mesh;
    mem::Node* convertible;
    mem::Node* unconvertible;
    mem::Node* empty;
};

NodeKinds AddNodeKinds(mem::Scene& scene) {
    const NodeKinds nodes{scene.AddMeshNode("mesh"), scene.AddNode("convertible"),
                          scene.AddNode("unconvertible"), scene.AddNode("no object")};
    nodes.convertible->object.reset(new mem::ConvertibleObject());
    nodes.unconvertible->object.reset(new mem::UnconvertibleObject());
    return nodes;
}
}  // namespace

TEST(GeometrySceneAccess, TriObjectOfEachKindOfNode) {
    ExporterHarness x;
    const auto [meshNode, convertible, unconvertible, empty] = AddNodeKinds(x.scene);

    int flag = 7;
    EXPECT_EQ(x.exp.GetTriObject(meshNode, 0, flag), meshNode->object.get());
    EXPECT_EQ(flag, 0);

    const int before = mem::ConvertibleObject::LiveCopies();
    TriObject* copy = x.exp.GetTriObject(convertible, 0, flag);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(static_cast<Object*>(copy), convertible->object.get());
    EXPECT_EQ(flag, 1);
    delete copy;
    EXPECT_EQ(mem::ConvertibleObject::LiveCopies(), before);

    flag = 7;
    EXPECT_EQ(x.exp.GetTriObject(unconvertible, 0, flag), nullptr);
    EXPECT_EQ(flag, 0);
    flag = 7;
    EXPECT_EQ(x.exp.GetTriObject(empty, 0, flag), nullptr);
    EXPECT_EQ(flag, 0);
}

// The node mesh helper owns a converted copy only: the copy goes with the helper, the node's own
// mesh object stays (a wrong delete would be a double free when the scene goes). A node without
// a mesh is reported by name.
TEST(GeometrySceneAccess, NodeMeshDeletesOnlyAConvertedCopy) {
    ExporterHarness x;
    const auto [meshNode, convertible, unconvertible, empty] = AddNodeKinds(x.scene);

    struct Case {
        mem::Node* node;
        bool found;
        int copiesWhileHeld;
    };
    const Case cases[] = {{meshNode, true, 0}, {convertible, true, 1}, {unconvertible, false, 0},
                          {empty, false, 0}};
    for (const Case& c : cases) {
        const int before = mem::ConvertibleObject::LiveCopies();
        {
            geometry::NodeMesh nodeMesh(x.exp, c.node);
            EXPECT_EQ(nodeMesh.Found(), c.found) << c.node->GetName();
            EXPECT_EQ(nodeMesh.ReportIfMissing(), c.found ? 0 : 1) << c.node->GetName();
            const std::string report =
                c.found ? "" : "Unable to find object " + std::string(c.node->GetName()) + " mesh";
            EXPECT_EQ(x.ErrorLine(), report);
            EXPECT_EQ(mem::ConvertibleObject::LiveCopies(), before + c.copiesWhileHeld)
                << c.node->GetName();
        }
        EXPECT_EQ(mem::ConvertibleObject::LiveCopies(), before) << c.node->GetName();
    }
    geometry::NodeMesh own(x.exp, meshNode);
    ASSERT_TRUE(own.Found());
    EXPECT_EQ(&own.GetMesh(), &static_cast<TriObject*>(meshNode->object.get())->GetMesh());
}

TEST(GeometrySceneAccess, TakeFirstWordSplitsOnEverySeparator) {
    struct Case {
        const char* text;
        std::vector<std::string> words;
        const char* restAfterFirst;
    };
    const Case cases[] = {
        {"", {}, ""},
        {" \t\r\n ", {}, ""},
        {" NORMAL  2\t", {"NORMAL", "2"}, "2\t"},
        {"a\r\nb\tc", {"a", "b", "c"}, "b\tc"},
        {"sector1\nsector2", {"sector1", "sector2"}, "sector2"},
        // Bytes of 128 and more and DEL split a word.
        {"caf\xE9" "bar", {"caf", "bar"}, "bar"},
        {"x\x7Fy\xFFz", {"x", "y", "z"}, "y\xFFz"},
        {"\x01\x1F!~", {"!~"}, ""},
    };
    ExporterHarness x;
    for (const Case& c : cases) {
        const CStr text(c.text);
        int at = 0;
        std::vector<std::string> got;
        CStr word = x.exp.TakeFirstWord(text, at);
        EXPECT_EQ(std::string(text.data() + at), c.restAfterFirst) << "text: " << c.text;
        while (!word.isNull()) {
            got.push_back(word.data());
            word = x.exp.TakeFirstWord(text, at);
        }
        EXPECT_EQ(got, c.words) << "text: " << c.text;
        EXPECT_EQ(at, text.Length()) << "text: " << c.text;
        // Once at the end, the text gives no more words and the position stays.
        EXPECT_TRUE(x.exp.TakeFirstWord(text, at).isNull());
        EXPECT_EQ(at, text.Length());
    }
}

// A visibility list as long as a user-property text may hold: every word comes out, in order,
// whatever separator precedes it.
TEST(GeometrySceneAccess, TakeFirstWordSplitsALongListInOrder) {
    const char* const separators[] = {" ", "\r\n", "\t", "  ", "\xB0"};
    const int count = 80000;
    std::string all;
    for (int i = 0; i < count; ++i) all += separators[i % 5] + ("s" + std::to_string(i));
    ExporterHarness x;
    const CStr text(all);
    int at = 0;
    int taken = 0;
    for (CStr word = x.exp.TakeFirstWord(text, at); !word.isNull(); word = x.exp.TakeFirstWord(text, at)) {
        ASSERT_EQ(std::string(word.data()), "s" + std::to_string(taken));
        ++taken;
    }
    EXPECT_EQ(taken, count);
}

TEST(GeometrySceneAccess, FindSectorIndexMatchesWholeNamesFirstWins) {
    ExporterHarness x;
    for (const char* name : {"road", "bridge", "road", "my sector"})
        x.AddSector(x.scene.AddMeshNode(name));
    EXPECT_EQ(x.exp.FindSectorIndex("road"), 0);
    EXPECT_EQ(x.exp.FindSectorIndex("bridge"), 1);
    EXPECT_EQ(x.exp.FindSectorIndex("bridg"), -1);
    EXPECT_EQ(x.exp.FindSectorIndex("bridge2"), -1);
    EXPECT_EQ(x.exp.FindSectorIndex("Road"), -1);
    EXPECT_EQ(x.exp.FindSectorIndex("my"), -1);
    EXPECT_EQ(x.exp.FindSectorIndex(""), -1);
}
