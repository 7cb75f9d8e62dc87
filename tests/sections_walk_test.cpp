// Car start positions and checkpoints: the walks over the chosen nodes by user-property
// keywords, the records they write and the errors they report.
#include <gtest/gtest.h>

#include "sections_fixture.h"

using namespace sectest;


TEST(CarStartTest, EachDirectionTakesItsEightNodesInListOrder) {
    Rig rig;
    // Mixed order; words after the keyword are ignored.
    const std::vector<const char*> props = {"NORMAL", "REVERSE", " REVERSE extra words",
                                            "NORMAL\t2", "NORMAL", "REVERSE", "REVERSE",
                                            "NORMAL", "REVERSE", "NORMAL", "NORMAL",
                                            "REVERSE", "REVERSE", "NORMAL", "REVERSE", "NORMAL"};
    AddCars(rig, Cars(props));
    // The NORMAL call takes its eight nodes out of the list and leaves the eight REVERSE ones; the
    // REVERSE call then empties it.
    ASSERT_EQ(rig.exp.ExportCarStartPositions("NORMAL"), 0);
    EXPECT_EQ(rig.exp.carPositionNodes.size(), 8u);
    ASSERT_EQ(rig.exp.ExportCarStartPositions("REVERSE"), 0);
    EXPECT_TRUE(rig.exp.carPositionNodes.empty());

    Bytes expected;
    for (const char* mode : {"NORMAL", "REVERSE"}) {
        // Each direction's block is a count word of 8, then one 36-byte record per node in list
        // order.
        Put32(expected, 8);
        for (std::size_t i = 0; i < props.size(); ++i)
            if (std::string(props[i]).find(mode) != std::string::npos)
                PutBytes(expected, CarRecord(static_cast<int>(i)));
    }
    // 584 = 2 * (4 + 8 * 36).
    EXPECT_EQ(expected.size(), 2 * 292u);
    EXPECT_EQ(rig.StreamBytes(), expected);
    EXPECT_EQ(rig.ErrorLine(), "");
}

TEST(CarStartTest, WalkErrorsAndWhatTheyLeave) {
    const std::string modeError = "Mode (defined in user properties) for object ";
    struct Case {
        const char* name;
        std::vector<CarSpec> cars;
        int normalResult;   // result of the NORMAL call
        int reverseResult;  // result of the REVERSE call (made only when NORMAL passed)
        std::string message;
        std::vector<std::string> left;  // nodes left in the list after the last call
        std::size_t written;            // bytes in the stream afterwards
    };
    auto repeat = [](std::vector<CarSpec> head, const char* props, int n) {
        for (int i = 0; i < n; ++i) head.push_back(CarSpec{props});
        return head;
    };
    // car0 to car7 are NORMAL and car8 to car15 are REVERSE.
    std::vector<CarSpec> eightEach = repeat(repeat({}, "NORMAL", 8), "REVERSE", 8);
    std::vector<CarSpec> seven8 = eightEach;
    seven8[3].verts = 7;
    std::vector<CarSpec> noFace = eightEach;
    // car12 is the fifth REVERSE node, so only the REVERSE call meets it.
    noFace[12].faces = 0;
    std::vector<CarSpec> exact = eightEach;  // 8 vertices and 1 face are enough
    std::vector<CarSpec> noMeshOther = eightEach;
    noMeshOther[9].mesh = false;  // a REVERSE node: the NORMAL call does not look at its mesh
    // car8 holds SIDEWAYS between the two runs, and REVERSE runs from car9 to car16.
    std::vector<CarSpec> wrongLate = repeat(repeat({}, "NORMAL", 8), "SIDEWAYS", 1);
    wrongLate = repeat(wrongLate, "REVERSE", 8);
    std::vector<CarSpec> emptyFirst = repeat({CarSpec{""}}, "NORMAL", 8);
    // The ninth NORMAL node is car8, which the NORMAL call never reaches once it has eight.
    std::vector<CarSpec> nineSeven = repeat(repeat({}, "NORMAL", 9), "REVERSE", 7);

    // Each call writes its count word before walking, then a 36-byte record for each node that
    // passes. Taken nodes leave the list; the node that fails and all nodes behind it stay. For
    // nine NORMAL and seven REVERSE, the REVERSE call writes 4 + 7 * 36 before its count check
    // fails, and car8 is left. For the wrong late keyword, the REVERSE call fails at car8 at once,
    // so the stream holds 292 + 4.
    const std::vector<Case> cases = {
        {"8 vertices and 1 face", exact, 0, 0, "", {}, 584},
        {"nine NORMAL and seven REVERSE", nineSeven, 0, 1,
         "Car starting positions number exported in REVERSE mode differs from 8", {"car8"},
         4 + 8 * 36 + 4 + 7 * 36},
        {"wrong keyword behind the eighth NORMAL", wrongLate, 0, 1,
         modeError + "car8 must be NORMAL or REVERSE",
         {"car8", "car9", "car10", "car11", "car12", "car13", "car14", "car15", "car16"},
         292 + 4},
        {"empty keyword", emptyFirst, 1, 0, modeError + "car0 must be NORMAL or REVERSE",
         {"car0", "car1", "car2", "car3", "car4", "car5", "car6", "car7", "car8"}, 4},
        {"7 vertices", seven8, 1, 0,
         "Object car3 has not enough vertices or faces to define a car starting position",
         {"car3", "car4", "car5", "car6", "car7", "car8", "car9", "car10", "car11", "car12",
          "car13", "car14", "car15"},
         4 + 3 * 36},
        {"no face", noFace, 0, 1,
         "Object car12 has not enough vertices or faces to define a car starting position",
         {"car12", "car13", "car14", "car15"}, 292 + 4 + 4 * 36},
        {"other direction without mesh", noMeshOther, 0, 1, "Unable to find object car9 mesh",
         {"car9", "car10", "car11", "car12", "car13", "car14", "car15"}, 292 + 4 + 36},
    };
    // For the 7-vertex case, the NORMAL call writes 4 + 3 * 36 for car0 to car2, then stops at
    // car3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        AddCars(rig, c.cars);
        EXPECT_EQ(rig.exp.ExportCarStartPositions("NORMAL"), c.normalResult);
        // The REVERSE call is made only when NORMAL passed, the order the level section uses.
        if (c.normalResult == 0) {
            EXPECT_EQ(rig.exp.ExportCarStartPositions("REVERSE"), c.reverseResult);
        }
        EXPECT_EQ(rig.ErrorLine(), c.message);
        EXPECT_EQ(Names(rig.exp.carPositionNodes), c.left);
        EXPECT_EQ(rig.StreamBytes().size(), c.written);
    }
}

TEST(CarStartTest, ConvertedMeshCopiesAreDeletedOnEveryWayOut) {
    // With 7 vertices the first node already fails. Both ways out must leave no converted mesh
    // copy alive.
    for (int verts : {8, 7}) {
        SCOPED_TRACE(verts);
        Rig rig;
        for (int i = 0; i < 8; ++i) {
            mem::Node* node = rig.scene.AddNode("car" + std::to_string(i));
            node->userProps = "NORMAL";
            auto* object = new mem::ConvertibleObject();
            object->mesh.verts = CarVerts(verts);
            // One face (0, 1, 2), the face CarVerts lays in the xy plane.
            object->mesh.faces.resize(1);
            object->mesh.faces[0].setVerts(0, 1, 2);
            node->object.reset(object);
            rig.exp.carPositionNodes.push_back(node);
        }
        EXPECT_EQ(rig.exp.ExportCarStartPositions("NORMAL"), verts == 8 ? 0 : 1);
        EXPECT_EQ(mem::ConvertibleObject::LiveCopies(), 0);
    }
}

TEST(CarStartTest, FaceNamingMissingVertexReadsNothingOutsideTheMesh) {
    Rig rig;
    std::vector<CarSpec> cars(8, CarSpec{"NORMAL"});
    AddCars(rig, cars);
    // Face 0's third vertex is pointed far beyond the node's 8 vertices.
    for (INode* n : rig.exp.carPositionNodes)
        static_cast<mem::MeshObject*>(static_cast<mem::Node*>(n)->object.get())
            ->mesh.faces[0]
            .setVerts(0, 1, 4000000000u);
    // The host gives such a face no normal; the record is written with what it gives.
    EXPECT_EQ(rig.exp.ExportCarStartPositions("NORMAL"), 0);
    // A full block is still written: 4 + 8 * 36.
    EXPECT_EQ(rig.StreamBytes().size(), 292u);
}

// Positions and corners go through the node's whole object-to-world matrix, axes included:
// here x maps to 2y, y to -x, and the node stands at (5, 6, 7).
Matrix3 TurnedAndMoved() {
    // Each row is where an axis goes, with points as rows, so (1, 0, 0) becomes (0, 2, 0).
    Matrix3 tm;
    tm.SetRow(0, Point3(0.0f, 2.0f, 0.0f));
    tm.SetRow(1, Point3(-1.0f, 0.0f, 0.0f));
    tm.SetRow(2, Point3(0.0f, 0.0f, 1.0f));
    tm.SetTrans(Point3(5.0f, 6.0f, 7.0f));
    return tm;
}

TEST(CarStartTest, PositionIsTheWorldMidpointOfVerticesZeroAndSeven) {
    Rig rig;
    AddCars(rig, std::vector<CarSpec>(8, CarSpec{"NORMAL"}));
    for (INode* n : rig.exp.carPositionNodes) static_cast<mem::Node*>(n)->transform = TurnedAndMoved();
    ASSERT_EQ(rig.exp.ExportCarStartPositions("NORMAL"), 0);
    // Vertex 0 (0, 0, 0) lands on (5, 6, 7), vertex 7 (2, 4, 6) on (1, 10, 13).
    Bytes expected;
    PutFixed(expected, 3.0);
    PutFixed(expected, 8.0);
    PutFixed(expected, 10.0);
    const Bytes stream = rig.StreamBytes();
    ASSERT_EQ(stream.size(), 292u);
    // Bytes 4 to 16 are the first record's position, behind the count word.
    EXPECT_EQ(Bytes(stream.begin() + 4, stream.begin() + 16), expected);
}

// ---- Checkpoints ---------------------------------------------------------------------------


TEST(CheckpointTest, CornersFollowFaceZeroThenTheVertexItLeavesOut) {
    Rig rig;
    CpSpec turned{"REVERSE 1"};
    // cp1's face 0 is (3, 1, 0), so the corner it leaves out is 2.
    turned.faces = {{3, 1, 0}, {1, 2, 3}};
    AddCheckpoints(rig, {CpSpec{"NORMAL 0 and more words"}, turned});
    // REVERSE 1 finds cp1 though cp0 stands first, and the two calls run in a different order from
    // the list.
    ASSERT_EQ(rig.exp.ExportCheckpoint("REVERSE", "1"), 0);
    ASSERT_EQ(rig.exp.ExportCheckpoint("NORMAL", "0"), 0);
    Bytes expected = CpRecord(1, {3, 1, 0, 2}, -1.0);  // face 3, 1, 0 turns clockwise: -z
    // NORMAL 0's extra words are ignored; face (0, 1, 2) leaves out corner 3.
    PutBytes(expected, CpRecord(0, {0, 1, 2, 3}));
    EXPECT_EQ(rig.StreamBytes(), expected);
    // Each call takes its node out of the list.
    EXPECT_TRUE(rig.exp.checkpointNodes.empty());
}

TEST(CheckpointTest, CornersAreWorldPositions) {
    Rig rig;
    AddCheckpoints(rig, {CpSpec{"NORMAL 0"}});
    static_cast<mem::Node*>(rig.exp.checkpointNodes.front())->transform = TurnedAndMoved();
    ASSERT_EQ(rig.exp.ExportCheckpoint("NORMAL", "0"), 0);
    // The unit square's corners 0, 1, 2 (face 0), then 3.
    Bytes expected;
    // (1, 0, 0) goes to (0, 2, 0) + (5, 6, 7) = (5, 8, 7), and (1, 1, 0) goes to (-1, 2, 0) + (5,
    // 6, 7) = (4, 8, 7).
    for (const Point3& p : {Point3(5.0f, 6.0f, 7.0f), Point3(5.0f, 8.0f, 7.0f),
                            Point3(4.0f, 8.0f, 7.0f), Point3(4.0f, 6.0f, 7.0f)}) {
        PutFixed(expected, p.x);
        PutFixed(expected, p.y);
        PutFixed(expected, p.z);
    }
    const Bytes stream = rig.StreamBytes();
    // A record is 15 fixed values of 4 bytes each: three per corner for four corners, then the
    // three of the normal.
    ASSERT_EQ(stream.size(), 60u);
    EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 48), expected);
}

TEST(CheckpointTest, WalkErrorsAndWhatTheyLeave) {
    const std::string modeError = "Mode (defined in user properties) for checkpoint object ";
    const std::string numberError = "Number (defined in user properties) for checkpoint object ";
    CpSpec threeFaces{"NORMAL 2"};
    threeFaces.faces.push_back({1, 2, 3});
    CpSpec fiveVerts{"NORMAL 2"};
    // The fifth vertex is the (5, 5, 0) that AddCheckpoints pads with.
    fiveVerts.verts = 5;
    CpSpec repeated{"NORMAL 2"};
    repeated.faces[0] = {0, 0, 1};  // 6 - 1 = 5: no vertex of the four
    CpSpec repeatedInside{"NORMAL 2"};
    repeatedInside.faces[0] = {1, 1, 2};  // 6 - 4 = 2: a corner face 0 already uses
    CpSpec beyond{"NORMAL 2"};
    // Index 7 lies outside the four vertices.
    beyond.faces[0] = {0, 1, 7};
    const std::string notThree =
        " has a first face that does not join three different of its four vertices and thus "
        "cannot define a checkpoint";

    struct Case {
        const char* name;
        std::vector<CpSpec> cps;
        const char* mode;
        const char* number;
        int result;
        std::string message;
        std::vector<std::string> left;
    };
    // A node of the other direction is passed over without its number being read, so a missing
    // number or "1a" fails only a call for its own direction. A bad mode fails any call once the
    // walk reaches it, as cp1 does before cp2.
    const std::vector<Case> cases = {
        {"number missing, own direction", {{"NORMAL"}, {"NORMAL 2"}}, "NORMAL", "2", 1,
         numberError + "cp0 must range from 0 to 3", {"cp0", "cp1"}},
        {"number missing, other direction", {{"NORMAL"}, {"REVERSE 2"}}, "REVERSE", "2", 0, "",
         {"cp0"}},
        {"number 4", {{"NORMAL 4"}}, "NORMAL", "2", 1, numberError + "cp0 must range from 0 to 3",
         {"cp0"}},
        {"number 00", {{"NORMAL 00"}}, "NORMAL", "0", 1, numberError + "cp0 must range from 0 to 3",
         {"cp0"}},
        {"number 1a, other direction", {{"REVERSE 1a"}, {"NORMAL 1"}}, "NORMAL", "1", 0, "",
         {"cp0"}},
        {"mode empty", {{"REVERSE 2"}, {""}, {"NORMAL 2"}}, "NORMAL", "2", 1,
         modeError + "cp1 must be NORMAL or REVERSE", {"cp0", "cp1", "cp2"}},
        {"mode wrong", {{"normal 2"}}, "REVERSE", "0", 1, modeError + "cp0 must be NORMAL or REVERSE",
         {"cp0"}},
        {"two nodes with one pair", {{"NORMAL 2"}, {"NORMAL 2"}}, "NORMAL", "2", 0, "", {"cp1"}},
        {"pair absent", {{"NORMAL 1"}, {"REVERSE 2"}}, "NORMAL", "2", 1,
         "Unable to find checkpoint 2 in NORMAL mode", {"cp0", "cp1"}},
        {"3 faces", {threeFaces}, "NORMAL", "2", 1,
         "Object cp0 is not quadrilateral and thus cannot define a checkpoint", {"cp0"}},
        {"5 vertices", {fiveVerts}, "NORMAL", "2", 1,
         "Object cp0 is not quadrilateral and thus cannot define a checkpoint", {"cp0"}},
        {"face 0 repeats a vertex", {repeated}, "NORMAL", "2", 1, "Object cp0" + notThree, {"cp0"}},
        {"face 0 repeats, fourth inside", {repeatedInside}, "NORMAL", "2", 1,
         "Object cp0" + notThree, {"cp0"}},
        {"face 0 beyond the vertices", {beyond}, "NORMAL", "2", 1, "Object cp0" + notThree, {"cp0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        AddCheckpoints(rig, c.cps);
        EXPECT_EQ(rig.exp.ExportCheckpoint(c.mode, c.number), c.result);
        EXPECT_EQ(rig.ErrorLine(), c.message);
        EXPECT_EQ(Names(rig.exp.checkpointNodes), c.left);
        // A passing call writes one 60-byte record. A failing call writes nothing, since its
        // checks come first.
        EXPECT_EQ(rig.StreamBytes().size(), c.result == 0 ? 60u : 0u);
    }
}

TEST(CheckpointTest, MissingMeshAndConvertedCopies) {
    Rig rig;
    mem::Node* none = rig.scene.AddNode("nomesh");
    none->userProps = "NORMAL 3";
    none->object.reset(new mem::UnconvertibleObject());
    mem::Node* converted = rig.scene.AddNode("converted");
    converted->userProps = "NORMAL 1";
    auto* object = new mem::ConvertibleObject();
    object->mesh.verts = kSquare;
    object->mesh.faces.resize(2);
    object->mesh.faces[0].setVerts(0, 1, 2);
    object->mesh.faces[1].setVerts(0, 2, 3);
    converted->object.reset(object);
    // converted stands first, so NORMAL 1 is found without nomesh being looked at. After that
    // converted is taken out, and the NORMAL 3 call reaches nomesh.
    rig.exp.checkpointNodes = {converted, none};

    EXPECT_EQ(rig.exp.ExportCheckpoint("NORMAL", "1"), 0);
    // The converted copy is deleted after the record is written.
    EXPECT_EQ(mem::ConvertibleObject::LiveCopies(), 0);
    EXPECT_EQ(rig.exp.ExportCheckpoint("NORMAL", "3"), 1);
    EXPECT_EQ(rig.ErrorLine(), "Unable to find object nomesh mesh");
}
