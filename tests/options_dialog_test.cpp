// The export options dialog, driven by the scripted user: what it offers, what OK accepts and
// refuses, what the file choosers change, and what the switches enable.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driver_fixture.h"

namespace {

using namespace fixtures;

// Loads the module's resources and clears the scripted user before and after each test, so queued
// actions and recorded message boxes and choosers never carry over from one test to the next.
class OptionsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseModuleResources();
        ResetUser();
    }
    void TearDown() override { ResetUser(); }

    // A new exporter over the scene, as each export gets one.
    std::unique_ptr<ZetExp> NewExporter() {
        // ip points at the fixture's scene, which the dialog reads its node lists from; the scene
        // outlives every exporter that is made here.
        auto exporter = std::make_unique<ZetExp>();
        exporter->ip = &scene;
        return exporter;
    }

    // An in-memory scene that each test fills with nodes before it runs the dialog.
    mem::Scene scene;
};

// Copies a node list into a vector, so that a single EXPECT_EQ compares it with NodesOf's result
// and prints both on failure.
std::vector<INode*> AsList(const std::list<INode*>& nodes) { return {nodes.begin(), nodes.end()}; }

// The slice [first, first + count) of the created nodes, which must lie inside the vector. For
// example, NodesOf(nodes, 100, 8) is nodes[100] to nodes[107], the nodes the checkpoint case
// selects with Names(100, 8).
std::vector<INode*> NodesOf(const std::vector<mem::Node*>& nodes, int first, int count) {
    return {nodes.begin() + first, nodes.begin() + first + count};
}

// OK checks the choices in a fixed order and names only the first that fails.
TEST_F(OptionsDialogTest, OkRefusesTheFirstWrongChoice) {
    // 200 nodes leave room for 191 sectors and for checkpoints from node 100 on. Sectors and car
    // positions both start at node 0 and overlap, which OK accepts.
    const std::vector<mem::Node*> nodes = AddMeshNodes(scene, 200);
    const auto images = [] { PlayChooseImages(); };
    const auto sectors = [](int n) { Play({Select(IDC_SECTORS_LIST, Names(0, n))}); };
    const auto cars = [](int n) { Play({Select(IDC_CARPOS_LIST, Names(0, n))}); };
    const auto checkpoints = [](int n) {
        Play({SetCheck(IDC_CP_CHECK, true), Select(IDC_CP_LIST, Names(100, n))});
    };
    // Each case plays its choices and then OK. refusal is the one message expected; the two counts
    // give the sector and checkpoint lists that an accepted OK must store.
    struct Case {
        const char* what;
        std::function<void()> choose;
        std::string refusal;  // empty: accepted
        int sectorCount, checkpointCount;
    } cases[] = {
        {"nothing chosen", [] {}, "Choose a background texture", 0, 0},
        {"background only", [] { PlayChoose(IDC_BACKGROUND_OPEN, "b.tga"); }, "Choose a sky texture", 0, 0},
        {"no lens flare",
         [] {
             // The background alone passes the first check, so the sky is named next; once both
             // are chosen, the lens flare is the one still missing.
             PlayChoose(IDC_BACKGROUND_OPEN, "b.tga");
             PlayChoose(IDC_SKY_OPEN, "s.tga");
         },
         "Choose a lens flare texture", 0, 0},
        {"animated textures on without file",
         [&] {
             // Everything else is valid, so the missing animated-texture file is the only thing
             // left to refuse.
             images();
             Play({SetCheck(IDC_ANIMTEX_CHECK, true)});
             sectors(1);
             cars(16);
         },
         "Choose an animated texture file", 0, 0},
        {"no sector", [&] { images(); cars(16); }, "Selected sectors number must range from 1 to 190", 0, 0},
        {"191 sectors", [&] { images(); sectors(191); cars(16); },
         "Selected sectors number must range from 1 to 190", 0, 0},
        {"15 cars", [&] { images(); sectors(190); cars(15); }, "Select 16 car positions", 0, 0},
        {"17 cars", [&] { images(); sectors(1); cars(17); }, "Select 16 car positions", 0, 0},
        {"7 checkpoints", [&] { images(); sectors(1); cars(16); checkpoints(7); },
         "Select 8 CheckPoint positions", 0, 0},
        {"9 checkpoints", [&] { images(); sectors(1); cars(16); checkpoints(9); },
         "Select 8 CheckPoint positions", 0, 0},
        {"8 checkpoints", [&] { images(); sectors(1); cars(16); checkpoints(8); }, "", 1, 8},
        {"190 sectors", [&] { images(); sectors(190); cars(16); }, "", 190, 0},
        {"checkpoints off: their selection is ignored",
         [&] {
             // Checkpoints are selected and then their switch is turned off, so the accepted OK
             // stores no checkpoint nodes although three are selected in the list.
             images();
             sectors(2);
             cars(16);
             Play({SetCheck(IDC_CP_CHECK, true), Select(IDC_CP_LIST, Names(100, 3)),
                   SetCheck(IDC_CP_CHECK, false)});
         },
         "", 2, 0},
        {"animated textures on with file",
         [&] {
             // With the switch on and a file chosen, the case is accepted, with one sector and no
             // checkpoints, because the checkpoint switch stays off.
             images();
             Play({SetCheck(IDC_ANIMTEX_CHECK, true)});
             PlayChoose(IDC_ANIMTEX_OPEN, "a.ita");
             sectors(1);
             cars(16);
         },
         "", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with an empty script and a new exporter, so no earlier choice or stored
        // list carries over.
        ResetUser();
        auto exporter = NewExporter();
        c.choose();
        Play({Click(IDOK)});
        if (!c.refusal.empty()) Play({Ack()});  // then the script ends: the dialog is cancelled
        // 1 means OK was accepted; any other way the dialog ended gives 0.
        const INT_PTR result = RunOptionsDialog(*exporter);

        if (c.refusal.empty()) {
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(MessagesShown().empty());
            // An accepted OK stores the selected nodes in list order: sectors and car positions
            // from node 0, checkpoints from node 100.
            EXPECT_EQ(AsList(exporter->sectorNodes), NodesOf(nodes, 0, c.sectorCount));
            EXPECT_EQ(exporter->sectorNodes.size(), static_cast<std::size_t>(c.sectorCount));
            EXPECT_EQ(AsList(exporter->carPositionNodes), NodesOf(nodes, 0, 16));
            EXPECT_EQ(AsList(exporter->checkpointNodes), NodesOf(nodes, 100, c.checkpointCount));
        } else {
            EXPECT_EQ(result, 0);
            // Only the first failing check is reported, in an exclamation box titled "Unable to
            // export" with a single OK button.
            ASSERT_EQ(MessagesShown(), std::vector<std::string>{c.refusal});
            const auto& box = zetwin32::MessageBoxLog()[0];
            EXPECT_EQ(box.caption, "Unable to export");
            EXPECT_EQ(box.type, MB_ICONEXCLAMATION | MB_OK);
        }
    }
}

// Only direct children of the root with geometry are offered, hidden ones too, each item with
// its own node.
TEST_F(OptionsDialogTest, OffersTheGeometricChildrenOfTheRoot) {
    // The nodes are added out of name order, so the lists must show them sorted, Alpha before
    // Beta.
    mem::Node* beta = scene.AddMeshNode("Beta");
    mem::Node* alpha = scene.AddMeshNode("Alpha");
    // Two nodes share the name Dup. Both are offered, and either order between them is accepted,
    // since their names cannot tell them apart.
    mem::Node* dup1 = scene.AddMeshNode("Dup");
    mem::Node* dup2 = scene.AddMeshNode("Dup");
    mem::Node* hidden = scene.AddMeshNode("Hidden");
    hidden->hidden = true;
    // Nodes holding a ConvertibleObject or an UnconvertibleObject both count as geometry and
    // appear in the lists.
    mem::Node* round = scene.AddNode("Round");
    round->object.reset(new mem::ConvertibleObject());
    mem::Node* solid = scene.AddNode("Solid");
    solid->object.reset(new mem::UnconvertibleObject());
    // Lights, cameras, helpers and a node with no object are all left out of the lists.
    scene.AddNode("Light")->object.reset(new mem::OtherObject(LIGHT_CLASS_ID));
    scene.AddNode("Camera")->object.reset(new mem::OtherObject(CAMERA_CLASS_ID));
    scene.AddNode("Helper")->object.reset(new mem::OtherObject(HELPER_CLASS_ID));
    scene.AddNode("Empty");  // no object
    // Deep is a mesh, but it is a child of Beta rather than of the root, so it is not offered.
    scene.AddNode("Deep", beta)->MakeMesh();

    const std::vector<std::string> names = {"Alpha", "Beta", "Dup", "Dup", "Hidden", "Round", "Solid"};
    bool looked = false;
    // The same seven names and node pointers are checked in all three lists, the pointers through
    // each item's stored node data.
    Play({Inspect([&](HWND dialog) {
              looked = true;
              for (int list : {IDC_SECTORS_LIST, IDC_CARPOS_LIST, IDC_CP_LIST}) {
                  SCOPED_TRACE(list);
                  EXPECT_EQ(ListTexts(dialog, list), names);
                  std::vector<INode*> data = ListNodes(dialog, list);
                  ASSERT_EQ(data.size(), names.size());
                  EXPECT_EQ(data[0], alpha);
                  EXPECT_EQ(data[1], beta);
                  EXPECT_TRUE((data[2] == dup1 && data[3] == dup2) ||
                              (data[2] == dup2 && data[3] == dup1));
                  EXPECT_EQ(data[4], hidden);
                  EXPECT_EQ(data[5], round);
                  EXPECT_EQ(data[6], solid);
              }
          }),
          Escape()});
    auto exporter = NewExporter();
    // The script ends with Escape, so the dialog returns 0 and nothing is stored.
    EXPECT_EQ(RunOptionsDialog(*exporter), 0);
    EXPECT_TRUE(looked);
}

// A scene with nothing to offer: three empty lists, and OK stops at the sector count.
TEST_F(OptionsDialogTest, AnEmptySceneOffersNothingAndOkAsksForSectors) {
    // A light is the only node, so every list stays empty.
    scene.AddNode("Light")->object.reset(new mem::OtherObject(LIGHT_CLASS_ID));
    bool looked = false;
    Play({Inspect([&](HWND dialog) {
        looked = true;
        for (int list : {IDC_SECTORS_LIST, IDC_CARPOS_LIST, IDC_CP_LIST})
            EXPECT_TRUE(ListTexts(dialog, list).empty()) << list;
    })});
    PlayChooseImages();
    // OK is refused with images chosen but no sector selected; Ack dismisses the message and
    // Escape closes the dialog.
    Play({Click(IDOK), Ack(), Escape()});
    auto exporter = NewExporter();
    EXPECT_EQ(RunOptionsDialog(*exporter), 0);
    EXPECT_TRUE(looked);
    EXPECT_EQ(MessagesShown(),
              std::vector<std::string>{"Selected sectors number must range from 1 to 190"});
    EXPECT_TRUE(exporter->sectorNodes.empty());
    EXPECT_EQ(exporter->sectorNodes.size(), 0u);
}

TEST_F(OptionsDialogTest, AcceptsAfterACorrectionWithEachNodeOnce) {
    const std::vector<mem::Node*> nodes = AddMeshNodes(scene, 20);
    auto exporter = NewExporter();
    PlayChooseImages();
    // The first OK has three sectors but only 15 car positions and is refused. The corrected car
    // selection then replaces the whole list with nodes 2 to 17, and the quad switch is cleared
    // before the OK that is accepted.
    Play({SetCheck(IDC_QUADOPT_CHECK, true),
          Select(IDC_SECTORS_LIST, {"n005", "n001", "n003"}),
          Select(IDC_CARPOS_LIST, Names(0, 15)),
          Click(IDOK),
          Ack(),
          // Corrected; n003 and n005 are sectors and car positions both.
          SetCheck(IDC_QUADOPT_CHECK, false),
          Select(IDC_CARPOS_LIST, Names(2, 16)),
          Click(IDOK)});
    EXPECT_EQ(RunOptionsDialog(*exporter), 1);
    EXPECT_EQ(MessagesShown(), std::vector<std::string>{"Select 16 car positions"});
    // In the list's sorted order, whatever the order of choosing.
    EXPECT_EQ(AsList(exporter->sectorNodes),
              (std::vector<INode*>{nodes[1], nodes[3], nodes[5]}));
    EXPECT_EQ(exporter->sectorNodes.size(), 3u);
    // Names(2, 16) selects n002 to n017, which matches NodesOf(nodes, 2, 16).
    EXPECT_EQ(AsList(exporter->carPositionNodes), NodesOf(nodes, 2, 16));
    // The switches as they stood at the last OK.
    EXPECT_EQ(exporter->quadOptimization, 0);
}

// The switches are stored by an OK that gets past the image checks, never by a click.
TEST_F(OptionsDialogTest, StoresTheSwitchesOnlyOnOk) {
    AddMeshNodes(scene, 20);
    auto exporter = NewExporter();
    // The background check fails first, and the switches are not stored, so all three stay 0.
    Play({SetCheck(IDC_QUADOPT_CHECK, true), SetCheck(IDC_CP_CHECK, true),
          SetCheck(IDC_ANIMTEX_CHECK, true), Click(IDOK), Ack(), Escape()});
    EXPECT_EQ(RunOptionsDialog(*exporter), 0);
    EXPECT_EQ(MessagesShown(), std::vector<std::string>{"Choose a background texture"});
    EXPECT_EQ(exporter->quadOptimization, 0);
    EXPECT_EQ(exporter->checkpointsEnabled, 0);
    EXPECT_EQ(exporter->animTexturesEnabled, 0);

    ResetUser();
    PlayChooseImages();
    // Here OK gets past the image checks and fails at the car positions, yet the quad and
    // checkpoint switches are stored. The animated-texture switch was not set this time, so it
    // stays 0.
    Play({SetCheck(IDC_QUADOPT_CHECK, true), SetCheck(IDC_CP_CHECK, true),
          Select(IDC_SECTORS_LIST, Names(0, 1)), Click(IDOK), Ack(), Escape()});
    EXPECT_EQ(RunOptionsDialog(*exporter), 0);
    EXPECT_EQ(MessagesShown(), std::vector<std::string>{"Select 16 car positions"});
    EXPECT_EQ(exporter->quadOptimization, 1);
    EXPECT_EQ(exporter->checkpointsEnabled, 1);
    EXPECT_EQ(exporter->animTexturesEnabled, 0);
    EXPECT_TRUE(exporter->checkpointNodes.empty());
}

TEST_F(OptionsDialogTest, AChooserReplacesThePathAtOnceAndACancelClearsIt) {
    auto exporter = NewExporter();
    // Paths set before the dialog opens are shown in its static fields.
    exporter->backgroundTexture = "old.tga";
    exporter->skyTexture = "sky.tga";
    exporter->lensFlareTexture = "flare.tga";
    // Cancelling the background chooser clears both the path shown and the stored path. The
    // animated-texture chooser is clicked only after its switch has been turned on.
    Play({Inspect([](HWND dialog) { EXPECT_EQ(WindowText(dialog, IDC_BACKGROUND_STATIC), "old.tga"); }),
          Click(IDC_BACKGROUND_OPEN), CancelFile(),
          Inspect([](HWND dialog) { EXPECT_EQ(WindowText(dialog, IDC_BACKGROUND_STATIC), ""); }),
          SetCheck(IDC_ANIMTEX_CHECK, true), Click(IDC_ANIMTEX_OPEN), ChooseFile("C:\\w\\fire.ita"),
          Inspect([](HWND dialog) {
              EXPECT_EQ(WindowText(dialog, IDC_ANIMTEX_STATIC), "C:\\w\\fire.ita");
          }),
          Click(IDOK), Ack(), Escape()});
    // The cleared background makes OK fail at its first check, yet both choosers' changes are
    // already stored in the exporter without an accepted OK.
    EXPECT_EQ(RunOptionsDialog(*exporter), 0);
    EXPECT_EQ(MessagesShown(), std::vector<std::string>{"Choose a background texture"});
    EXPECT_EQ(exporter->backgroundTexture, CStr(""));
    EXPECT_EQ(exporter->animTextureFile, CStr("C:\\w\\fire.ita"));  // kept after Cancel

    const auto& choosers = zetwin32::FileChooserLog();
    ASSERT_EQ(choosers.size(), 2u);
    // Filters hold embedded NULs, so the length constructor is needed: the label is 17 characters,
    // then a NUL, then "*.tga" and another NUL, for 24 bytes in all.
    const std::string tga("tga files (*.tga)\0*.tga\0", 24), ita("ita files (*.ita)\0*.ita\0", 24);
    EXPECT_EQ(choosers[0].filter.substr(0, tga.size()), tga);
    EXPECT_EQ(choosers[0].defaultExtension, "tga");
    EXPECT_EQ(choosers[1].filter.substr(0, ita.size()), ita);
    EXPECT_EQ(choosers[1].defaultExtension, "ita");
    for (const auto& chooser : choosers) {
        // Both choosers are set up alike: the same structure size, the same flags, and a name
        // buffer of 260 characters.
        EXPECT_EQ(chooser.structSize, 76u);
        EXPECT_EQ(chooser.flags, 0x81004u);
        EXPECT_EQ(chooser.bufferSize, 260u);
    }
}

// The chooser of an existing file (OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY), with
// the caller's filter, or any file when the caller gives no filter or no extension.
TEST_F(OptionsDialogTest, BrowseFileAsksTheChooserForAnExistingFile) {
    // The fallback filter is 27 bytes: a 22-character label, a NUL, "*.*" and a NUL. It is used
    // when the caller's filter or its extension is empty.
    const std::string any("Tous les Fichier (*.*)\0*.*\0", 27), tga("tga files (*.tga)\0*.tga\0", 24);
    struct Case {
        const char* filter;
        const char* extension;
        bool cancel;
        std::string filterSeen, extensionSeen;
        const char* result;
    } cases[] = {
        {"tga files (*.tga)\0*.tga\0", "tga", false, tga, "tga", "C:/x/y.tga"},
        {"", "tga", false, any, "*.*", "C:/x/y.tga"},
        {"tga files (*.tga)\0*.tga\0", "", true, any, "*.*", ""},
        {"tga files (*.tga)\0*.tga\0", "tga", true, tga, "tga", ""},
    };
    ZetExp exporter;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "filter " << c.filter << ", extension " << c.extension
                                        << (c.cancel ? ", cancelled" : ""));
        ResetUser();
        // Each case gets a fresh script and chooser log, so exactly one chooser must have been
        // opened.
        Play({c.cancel ? CancelFile() : ChooseFile("C:/x/y.tga")});
        // A chosen file comes back as its full path and a cancel as the empty string. The third
        // case shows that an empty extension alone switches to the all-files filter.
        EXPECT_EQ(exporter.BrowseFile(nullptr, c.filter, c.extension), CStr(c.result));
        ASSERT_EQ(zetwin32::FileChooserLog().size(), 1u);
        const auto& seen = zetwin32::FileChooserLog()[0];
        EXPECT_EQ(seen.flags, 0x81004u);
        EXPECT_EQ(seen.filter.substr(0, c.filterSeen.size()), c.filterSeen);
        EXPECT_EQ(seen.defaultExtension, c.extensionSeen);
        EXPECT_EQ(seen.structSize, 76u);
    }
}

// The dialog opens with the exporter's paths and switches; the animated-textures file and the
// checkpoint list follow their switches.
TEST_F(OptionsDialogTest, OpensWithTheStoredChoicesAndTheirEnableStates) {
    // Covers all four combinations of the two switches. quadOptimization is set opposite to anim,
    // so both of its values are seen too.
    for (int anim = 0; anim < 2; ++anim) {
        for (int checkpoints = 0; checkpoints < 2; ++checkpoints) {
            // The trace reads 0, 1, 10 or 11: anim in the tens digit and checkpoints in the units.
            SCOPED_TRACE(anim * 10 + checkpoints);
            ResetUser();
            auto exporter = NewExporter();
            exporter->backgroundTexture = "b.tga";
            exporter->skyTexture = "s.tga";
            exporter->lensFlareTexture = "l.tga";
            exporter->animTextureFile = "a.ita";
            exporter->animTexturesEnabled = anim;
            exporter->checkpointsEnabled = checkpoints;
            exporter->quadOptimization = 1 - anim;
            // Builds an inspection for the given switch states. Each check box must match its
            // switch, and the animated-texture group, button and path field, like the checkpoint
            // group and list, are enabled exactly when their switch is on.
            const auto expectStates = [](bool animOn, bool checkpointsOn) {
                return [=](HWND dialog) {
                    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_ANIMTEX_CHECK), animOn ? 1u : 0u);
                    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_CP_CHECK), checkpointsOn ? 1u : 0u);
                    for (int id : {IDC_ANIMTEX_GROUP, IDC_ANIMTEX_OPEN, IDC_ANIMTEX_STATIC})
                        EXPECT_EQ(Enabled(dialog, id), animOn) << id;
                    for (int id : {IDC_CP_GROUP, IDC_CP_LIST})
                        EXPECT_EQ(Enabled(dialog, id), checkpointsOn) << id;
                };
            };
            // Toggling both check boxes must flip the enabled controls at once, before any OK;
            // Escape then leaves the exporter's stored switches as they were.
            Play({Inspect(expectStates(anim, checkpoints)),
                  Inspect([=](HWND dialog) {
                      EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_QUADOPT_CHECK),
                                static_cast<UINT>(1 - anim));
                      EXPECT_EQ(WindowText(dialog, IDC_BACKGROUND_STATIC), "b.tga");
                      EXPECT_EQ(WindowText(dialog, IDC_SKY_STATIC), "s.tga");
                      EXPECT_EQ(WindowText(dialog, IDC_LENSFLARE_STATIC), "l.tga");
                      EXPECT_EQ(WindowText(dialog, IDC_ANIMTEX_STATIC), "a.ita");
                  }),
                  SetCheck(IDC_ANIMTEX_CHECK, !anim), SetCheck(IDC_CP_CHECK, !checkpoints),
                  Inspect(expectStates(!anim, !checkpoints)), Escape()});
            EXPECT_EQ(RunOptionsDialog(*exporter), 0);
            EXPECT_EQ(exporter->animTexturesEnabled, anim);
            EXPECT_EQ(exporter->checkpointsEnabled, checkpoints);
        }
    }
}

}  // namespace
