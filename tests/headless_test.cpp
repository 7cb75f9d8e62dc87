// The headless host zetexp-host run as a program: what it learns from the plug-in, an export
// of the example scene, and its exit status and one line for each way an export can fail.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "export_end.h"
#include "fixtures.h"
#include "loaded_plugin.h"
#include "hostsdk.h"
#include "memscene.h"
#include "resources/resource.h"
#include "scenefile.h"
#include "scripted_user.h"
#include "trackfile.h"
#include "zetwin32.h"

namespace fs = std::filesystem;

namespace {

using fixtures::HostRun;
using fixtures::Quote;

// The host with the plug-in module of this build, and more arguments.
HostRun RunHost(const std::string& args) {
    return fixtures::Shell(Quote(ZETEXP_HOST_PATH) + " --module " + Quote(ZETEXP_MODULE_PATH) + " " + args);
}

// The plug-in module of this build, loaded in this process as the host loads it.
struct LoadedPlugin : fixtures::LoadedPlugin {
    LoadedPlugin() : fixtures::LoadedPlugin(ZETEXP_MODULE_PATH) {}
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The example scene as the build makes it, copied into a scratch folder per test (an export
// writes its settings file into the plug-in configuration folder).
class ExampleScene : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path built = fs::path(ZETEXP_HOST_PATH).parent_path().parent_path() / "examples" / "oval";
        ASSERT_TRUE(fs::exists(built / "oval.json")) << built << " is missing: build the target example_oval";
        fs::copy(built, dir.path(), fs::copy_options::recursive);
        fs::create_directories(out());
    }

    std::string scene() const { return dir.file("oval.json"); }
    std::string out() const { return dir.file("out"); }
    std::string track() const { return dir.file("out/oval.zet"); }

    // Runs an export of the example into out/, with more arguments.
    HostRun Export(const std::string& more = "") {
        return RunHost(Quote(scene()) + " --cwd " + Quote(out()) + " --output " + Quote(track()) + " " + more);
    }

    fixtures::TempDir dir;
};

TEST(HeadlessHostTest, InfoShowsWhatThePluginGivesTheHost) {
    const HostRun run = RunHost("--info");
    ASSERT_EQ(run.status, 0) << run.output;
    std::map<std::string, std::string> info;
    for (const std::string& line : Lines(run.output)) {
        const std::size_t colon = line.find(": ");
        if (colon != std::string::npos) info[line.substr(0, colon)] = line.substr(colon + 2);
    }
    const std::pair<const char*, const char*> expected[] = {
        {"LibDescription", "ZetI file exporter"},
        {"LibNumberClasses", "1"},
        {"LibVersion", "0x0FA00800"},
        {"CanAutoDefer", "1"},
        {"class name", "ZetExp"},
        {"category", "Standard"},
        {"super class", "0xA20"},
        {"class id", "(0xFB4561FA, 0xEE797CB0)"},
        {"public", "1"},
        {"extensions", "1"},
        {"extension 0", "zet"},
        {"long description", "3ds max Zet Scene Exporter"},
        {"short description", "Vek track exporter"},
        {"version", "100"},
    };
    for (const auto& e : expected) EXPECT_EQ(info[e.first], e.second) << e.first;

    // The texts whose wording is the plug-in's own: as the module gives them when loaded here.
    LoadedPlugin plugin;
    ASSERT_NE(plugin.module, nullptr);
    ASSERT_NE(plugin.classDesc, nullptr);
    const std::unique_ptr<SceneExport> exporter = plugin.NewExporter();
    ASSERT_NE(exporter, nullptr);
    EXPECT_EQ(info["author"], exporter->AuthorName());
    EXPECT_EQ(info["copyright"], exporter->CopyrightMessage());
    EXPECT_FALSE(info["author"].empty());
}

TEST_F(ExampleScene, ExportsTheExampleTrack) {
    const HostRun run = Export();
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> lines = Lines(run.output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Export in progress...");  // not a terminal: one line per step
    EXPECT_NE(run.output.find("Export in progress... 100%\n"), std::string::npos) << run.output;
    EXPECT_EQ(lines.back(), "Track written to " + track());

    const auto size = fs::file_size(track());
    EXPECT_GT(size, 0u);
    EXPECT_EQ(size % 16384, 0u) << size;
    EXPECT_FALSE(fixtures::FileExists(dir.file("plugcfg/zetExp.tmp")));
    EXPECT_FALSE(fixtures::FileExists(dir.file("out/zetExpError.txt")));
    EXPECT_TRUE(fixtures::FileExists(dir.file("plugcfg/zetExp.cfg")));

    // The choices of the scene file reached the exporter: its sectors in order, quadrilaterals
    // on (every triangle pair of the example is one quad), animated textures and checkpoints on.
    trackfile::DecodeOptions options;
    options.eventsTemplateLength = fs::file_size(dir.file("plugcfg/zetexp.evt"));
    options.itaLength = fs::file_size(dir.file("oval.ita"));
    options.checkpoints = true;
    options.baseName = "oval";
    options.levelTemplate = fixtures::ReadFileBytes(dir.file("plugcfg/zetexp.ia"));
    const trackfile::Track t = trackfile::DecodeTrack(fixtures::ReadFileBytes(track()), options);
    EXPECT_EQ(t.geometry.name, "oval.rte");
    EXPECT_EQ(t.geometry.trackName, "OVAL");
    ASSERT_EQ(t.geometry.textures.size(), 3u);
    EXPECT_EQ(t.geometry.textures[2].fileName, "oval_kerb.tga");
    ASSERT_EQ(t.geometry.sectorCount, 8);
    for (const trackfile::Sector& s : t.geometry.sectors) {
        EXPECT_EQ(s.vertices.size(), 12u);
        EXPECT_EQ(s.recordCount, 6);
        EXPECT_EQ(s.quadCount, 6);
    }
    ASSERT_EQ(t.geometry.visibility.size(), 8u);
    EXPECT_EQ(t.geometry.visibility[0].first, 7);                                   // Sector01: ALL
    EXPECT_EQ(t.geometry.visibility[1].sectors, (std::vector<int32_t>{0, 2, 7}));  // Sector02: named
    EXPECT_EQ(t.geometry.visibility[4].first, -1);                                  // Sector05: DECOR
    EXPECT_TRUE(t.animated.enabled);
    ASSERT_EQ(t.animated.groups.size(), 2u);
    EXPECT_EQ(t.animated.groups[0].slot, 0);
    EXPECT_EQ(t.animated.groups[0].lists.at(0).sector, 0);
    EXPECT_EQ(t.animated.groups[1].slot, 1);
    EXPECT_EQ(t.animated.groups[1].lists.at(0).sector, 4);
    EXPECT_EQ(t.level.normal.carStarts.records.size(), 8u);
    EXPECT_EQ(t.level.reverse.carStarts.records.size(), 8u);
}

TEST_F(ExampleScene, CommandLineChoicesWinOverTheSceneFile) {
    // The scene file asks for checkpoints; the command line turns them off and leaves only
    // seven checkpoint names, which the dialog then does not look at.
    const HostRun run = Export("--checkpoints-enabled off --checkpoints CP_N0,CP_N1");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(fixtures::FileExists(track()));
}

TEST_F(ExampleScene, RefusedDialogExitsOneWithTheMessage) {
    const struct {
        std::string args;
        std::string line;
    } cases[] = {
        {"--car-positions CarN1,CarN2,CarN3,CarN4,CarN5,CarN6,CarN7,CarN8,CarR1,CarR2,CarR3,CarR4,CarR5,CarR6,"
         "CarR7",
         "zetexp-host: the dialog refused: Select 16 car positions"},
        {"--sectors ''", "zetexp-host: the dialog refused: Selected sectors number must range from 1 to 190"},
        {"--checkpoints CP_N0,CP_N1,CP_N2", "zetexp-host: the dialog refused: Select 8 CheckPoint positions"},
        {"--sky ''", "zetexp-host: the dialog refused: Choose a sky texture"},
    };
    for (const auto& c : cases) {
        const HostRun run = Export(c.args);
        EXPECT_EQ(run.status, 1) << c.args << "\n" << run.output;
        EXPECT_EQ(run.output, c.line + "\n") << c.args;
        EXPECT_FALSE(fixtures::FileExists(track())) << c.args;
    }
}

TEST_F(ExampleScene, FailedExportExitsOneWithTheErrorFileLine) {
    const struct {
        std::string missing;  // the file taken away
        std::string line;
    } cases[] = {
        {"plugcfg/zetexp.evt", "zetexp-host: export failed: Unable to open file zetexp.evt"},
        {"plugcfg/zetexp.ia", "zetexp-host: export failed: Unable to open file zetexp.ia"},
        {"oval_kerb.tga", "zetexp-host: export failed: Unable to open file " + dir.file("oval_kerb.tga")},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.missing);
        const fixtures::Bytes kept = fixtures::ReadFileBytes(path);
        fs::remove(path);
        const HostRun run = Export();
        EXPECT_EQ(run.status, 1) << run.output;
        ASSERT_FALSE(Lines(run.output).empty());
        EXPECT_EQ(Lines(run.output).back(), c.line);
        EXPECT_FALSE(fixtures::FileExists(track())) << c.missing;
        EXPECT_FALSE(fixtures::FileExists(dir.file("plugcfg/zetExp.tmp"))) << c.missing;
        fixtures::WriteFileBytes(path, kept);
    }
}

// A FIFO or an endless device among the inputs is refused at once, naming it; so is a device
// in place of the track stream (a link to a full disk), which is left as it was. No track, no
// temporary file of the export either way.
TEST_F(ExampleScene, InputThatNeverEndsOrStreamThatTakesNothingEndsTheExport) {
    const std::string fifo = dir.file("anim.ita");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string temp = dir.file("plugcfg/zetExp.tmp");
    const struct {
        std::string args;
        std::function<void()> setUp;
        std::string line;
    } cases[] = {
        {"--animated-textures on --ita " + Quote(fifo), [] {},
         "zetexp-host: export failed: Unable to open file " + fifo},
        {"--background /dev/zero", [] {}, "zetexp-host: export failed: Unable to open file /dev/zero"},
        {"", [&] { ASSERT_EQ(symlink("/dev/full", temp.c_str()), 0); },
         "zetexp-host: export failed: Unable to open output file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        c.setUp();
        const HostRun run = Export(c.args);
        EXPECT_EQ(run.status, 1) << run.output;
        ASSERT_FALSE(Lines(run.output).empty());
        EXPECT_EQ(Lines(run.output).back(), c.line);
        EXPECT_FALSE(fixtures::FileExists(track()));
        EXPECT_EQ(fs::is_symlink(fs::symlink_status(temp)), c.args.empty());
    }
}

// A path holding a line break: the error file, and so the host's report of it, stays one line.
TEST_F(ExampleScene, FailedExportOfAPathWithALineBreakIsOneLine) {
    const HostRun run = Export("--background " + Quote(dir.file("back\nground.tga")));
    EXPECT_EQ(run.status, 1) << run.output;
    ASSERT_FALSE(Lines(run.output).empty());
    EXPECT_EQ(Lines(run.output).back(),
              "zetexp-host: export failed: Unable to open file " + dir.file("back\\nground.tga"));
    EXPECT_EQ(fixtures::wholefile::ReadBytes(dir.file("out/zetExpError.txt")),
              "Unable to open file " + dir.file("back\\nground.tga") + "\n");
    EXPECT_FALSE(fixtures::FileExists(track()));
}

// The dialog's file chooser takes a path of at most 259 characters: one that it takes reaches
// the export (here a file that is not there), a longer one is a bad choice of the command line
// or the scene file, told in one line.
TEST_F(ExampleScene, ImagePathsLongerThanTheChooserTakesAreRefused) {
    const auto pathOf = [&](std::size_t length) {
        return dir.file(std::string(length - dir.path().size() - 1, 'f'));
    };
    const HostRun taken = Export("--lens-flare " + Quote(pathOf(259)));
    EXPECT_EQ(taken.status, 1) << taken.output;
    ASSERT_FALSE(Lines(taken.output).empty());
    EXPECT_EQ(Lines(taken.output).back(), "zetexp-host: export failed: Unable to open file " + pathOf(259));

    const HostRun refused = Export("--lens-flare " + Quote(pathOf(260)));
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.output,
              "zetexp-host: --lens-flare: the path has 260 characters, more than the 259 that the dialog's file "
              "chooser takes\n");

    // From the scene file, relative to its folder.
    const std::string longName(300, 's');
    fixtures::WriteFileText(dir.file("long.json"), "{\"nodes\": [], \"export\": {\"sky\": \"" + longName + "\"}}");
    const HostRun fromScene = RunHost(Quote(dir.file("long.json")));
    EXPECT_EQ(fromScene.status, 2);
    EXPECT_EQ(fromScene.output, dir.file("long.json") + ": export.sky: the path has " +
                                    std::to_string(dir.file(longName).size()) +
                                    " characters, more than the 259 that the dialog's file chooser takes\n");
    EXPECT_FALSE(fixtures::FileExists(track()));
}

TEST_F(ExampleScene, BadCommandLineOrSceneExitsTwoWithOneLine) {
    fixtures::WriteFileText(dir.file("broken.json"), "{\"nodes\": [}");
    const struct {
        std::string args;
        std::string line;
    } cases[] = {
        {"", "zetexp-host: no scene file given (see --help)"},
        {"--frobnicate " + Quote(scene()), "zetexp-host: unknown option --frobnicate (see --help)"},
        {Quote(scene()) + " --quad-optimization maybe", "zetexp-host: --quad-optimization takes on or off, not 'maybe'"},
        {Quote(scene()) + " --cwd", "zetexp-host: --cwd needs a value"},
        {Quote(scene()) + " " + Quote(scene()),
         "zetexp-host: more than one scene file given: " + scene() + " and " + scene()},
        {Quote(dir.file("absent.json")), dir.file("absent.json") + ": cannot open the scene file"},
        {Quote(dir.file("plugcfg")), dir.file("plugcfg") + ": not a regular file"},
        {Quote(dir.file("broken.json")),
         dir.file("broken.json") + ": not a valid JSON text: parse error at line 1, column 12: syntax error "
                                   "while parsing value - unexpected '}'; expected '[', '{', or a literal"},
        {Quote(scene()) + " --sectors Sector01,Sun",
         "zetexp-host: --sectors: 'Sun' is not a geometric object directly under the scene root"},
        // The dialog's list holds Sector01 once: a second mention would select nothing.
        {Quote(scene()) + " --sectors Sector01,Sector02,Sector01",
         "zetexp-host: --sectors: 'Sector01' is chosen more times than there are geometric objects of that "
         "name directly under the scene root"},
        {Quote(scene()) + " --plugcfg " + Quote(dir.file("nowhere")),
         dir.file("nowhere") + ": no such folder (the plug-in configuration folder)"},
        {Quote(scene()) + " --cwd " + Quote(dir.file("oval.json")),
         dir.file("oval.json") + ": no such folder (the current folder)"},
    };
    for (const auto& c : cases) {
        const HostRun run = RunHost(c.args);
        EXPECT_EQ(run.status, 2) << c.args;
        EXPECT_EQ(run.output, c.line + "\n") << c.args;
    }
    const HostRun missing = RunHost("--module " + Quote(dir.file("none.dle")) + " --info");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.output, dir.file("none.dle") + ": no such plug-in module\n");
    // A file that is no module: the loader may say why first; the host's own line comes last.
    const HostRun notModule = RunHost("--module " + Quote(scene()) + " --info");
    EXPECT_EQ(notModule.status, 2);
    ASSERT_FALSE(Lines(notModule.output).empty());
    EXPECT_EQ(Lines(notModule.output).back(), scene() + ": cannot load the plug-in module");
}

// How an export ended, told from what the plug-in did, for each way out of the options dialog:
// the plug-in module of this build in this process, the example scene, the stand-in's scripted
// user. An earlier track lies at the output path each time: "written" must come exactly when
// it has been replaced, however the times of the two files compare.
TEST_F(ExampleScene, HowAnExportEndedIsToldByWhatThePluginDid) {
    using exportend::End;
    LoadedPlugin plugin;
    ASSERT_NE(plugin.classDesc, nullptr);
    mem::Scene example;
    scenefile::Choices c;
    ASSERT_EQ(scenefile::Load(scene(), example, c), "");
    ASSERT_TRUE(c.background && c.sky && c.lensFlare && c.animTextureFile && c.sectors && c.carPositions &&
                c.checkpoints);
    typedef std::vector<UserAction> Actions;
    const std::vector<std::string> fifteen(c.carPositions->begin(), c.carPositions->end() - 1);
    const auto choices = [&](const std::vector<std::string>& cars) {
        return Actions{act::Click(IDC_BACKGROUND_OPEN), act::ChooseFile(*c.background),
                       act::Click(IDC_SKY_OPEN),        act::ChooseFile(*c.sky),
                       act::Click(IDC_LENSFLARE_OPEN),  act::ChooseFile(*c.lensFlare),
                       act::SetCheck(IDC_ANIMTEX_CHECK, true),
                       act::Click(IDC_ANIMTEX_OPEN),    act::ChooseFile(*c.animTextureFile),
                       act::SetCheck(IDC_CP_CHECK, true),
                       act::Select(IDC_SECTORS_LIST, *c.sectors),
                       act::Select(IDC_CARPOS_LIST, cars),
                       act::Select(IDC_CP_LIST, *c.checkpoints)};
    };
    const auto then = [](Actions a, const Actions& more) {
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    const struct Case {
        const char* what;
        Actions actions;
        std::string missing;  // a file taken away for the export
        End end;
    } cases[] = {
        {"OK", then(choices(*c.carPositions), {act::Click(IDOK), act::Ack()}), "", End::Written},
        {"Cancel", then(choices(*c.carPositions), {act::Click(IDCANCEL)}), "", End::Cancelled},
        {"Escape at once", {act::Escape()}, "", End::Cancelled},
        {"OK refused, then the script's end",
         then(choices(fifteen), {act::Click(IDOK), act::Ack()}), "", End::Refused},
        {"OK refused, corrected, OK again",
         then(choices(fifteen), {act::Click(IDOK), act::Ack(), act::Select(IDC_CARPOS_LIST, *c.carPositions),
                                 act::Click(IDOK), act::Ack()}),
         "", End::Written},
        {"OK, then a template missing", then(choices(*c.carPositions), {act::Click(IDOK), act::Ack()}),
         "plugcfg/zetexp.evt", End::Failed},
    };
    const std::string earlier = "an earlier track";
    zetwin32::SetCurrentDirectoryOverride(out());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        mem::Scene s;
        scenefile::Choices unused;
        ASSERT_EQ(scenefile::Load(scene(), s, unused), "");
        s.pluginConfigDir = dir.file("plugcfg");
        fixtures::wholefile::WriteBytes(track(), earlier);
        fs::remove(dir.file("out/zetExpError.txt"));
        const std::string missing = k.missing.empty() ? "" : dir.file(k.missing);
        const std::string kept = missing.empty() ? "" : fixtures::wholefile::ReadBytes(missing);
        if (!missing.empty()) fs::remove(missing);

        const std::unique_ptr<SceneExport> exporter = plugin.NewExporter();
        ASSERT_NE(exporter, nullptr);
        const std::unique_ptr<ScriptedUser> user = MakeScriptedUser();
        user->Play(k.actions);
        const int result = exporter->DoExport(track().c_str(), nullptr, &s, FALSE, 0);
        const std::vector<std::string> messages = user->MessagesShown();
        user->Finish();
        if (!missing.empty()) fixtures::wholefile::WriteBytes(missing, kept);

        const End end = exportend::HowItEnded(result, s, messages);
        EXPECT_EQ(end, k.end) << exportend::Name(end);
        EXPECT_EQ(end == End::Written, fixtures::wholefile::ReadBytes(track()) != earlier);
        EXPECT_EQ(end == End::Failed, fixtures::FileExists(dir.file("out/zetExpError.txt")));
    }
    zetwin32::SetCurrentDirectoryOverride("");
}

// A failure like the one before it, in the same folder: the plug-in writes the same line
// again, and the host reports it, although the error file's text has not changed. An error
// file that the plug-in cannot write (a folder of that name) is told as such, its path quoted
// in one line. So are the paths of a written track and of a folder that is not there, when
// they hold line breaks.
TEST_F(ExampleScene, HostLinesAboutTheErrorFileAndPathsAreRightAndOneLine) {
    const std::string evt = dir.file("plugcfg/zetexp.evt");
    const fixtures::Bytes kept = fixtures::ReadFileBytes(evt);
    fs::remove(evt);
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const HostRun failed = Export();
        EXPECT_EQ(failed.status, 1);
        ASSERT_FALSE(Lines(failed.output).empty());
        EXPECT_EQ(Lines(failed.output).back(), "zetexp-host: export failed: Unable to open file zetexp.evt");
    }

    const std::string odd = dir.file("odd\nfolder");
    fs::create_directories(odd + "/zetExpError.txt");
    const HostRun noErrorFile =
        RunHost(Quote(scene()) + " --cwd " + Quote(odd) + " --output " + Quote(odd + "/oval.zet"));
    EXPECT_EQ(noErrorFile.status, 1);
    ASSERT_FALSE(Lines(noErrorFile.output).empty());
    EXPECT_EQ(Lines(noErrorFile.output).back(), "zetexp-host: export failed and the plug-in wrote no error file (" +
                                                    dir.file("odd\\nfolder/zetExpError.txt") + ")");

    // A link, or a second name of another file, in the error file's place is not written, so
    // the line that other file holds is no report of this export.
    fixtures::WriteFileText(dir.file("old-report.txt"), "An earlier report\n");
    for (bool hardLink : {false, true}) {
        SCOPED_TRACE(hardLink ? "hard link" : "link");
        const std::string linked = dir.file(hardLink ? "hard" : "linked");
        fs::create_directories(linked);
        if (hardLink) {
            fs::create_hard_link(dir.file("old-report.txt"), linked + "/zetExpError.txt");
        } else {
            fs::create_symlink(dir.file("old-report.txt"), linked + "/zetExpError.txt");
        }
        const HostRun throughLink =
            RunHost(Quote(scene()) + " --cwd " + Quote(linked) + " --output " + Quote(linked + "/oval.zet"));
        EXPECT_EQ(throughLink.status, 1);
        ASSERT_FALSE(Lines(throughLink.output).empty());
        EXPECT_EQ(Lines(throughLink.output).back(),
                  "zetexp-host: export failed and the plug-in wrote no error file (" + linked + "/zetExpError.txt)");
        EXPECT_EQ(fixtures::wholefile::ReadBytes(dir.file("old-report.txt")), "An earlier report\n");
    }
    fixtures::WriteFileBytes(evt, kept);

    const HostRun written =
        RunHost(Quote(scene()) + " --cwd " + Quote(odd) + " --output " + Quote(odd + "/oval.zet"));
    EXPECT_EQ(written.status, 0) << written.output;
    ASSERT_FALSE(Lines(written.output).empty());
    EXPECT_EQ(Lines(written.output).back(), "Track written to " + dir.file("odd\\nfolder/oval.zet"));
    EXPECT_TRUE(fixtures::FileExists(odd + "/oval.zet"));

    const HostRun noFolder = RunHost(Quote(scene()) + " --cwd " + Quote(dir.file("no\nwhere")));
    EXPECT_EQ(noFolder.status, 2);
    EXPECT_EQ(noFolder.output, dir.file("no\\nwhere") + ": no such folder (the current folder)\n");
}

}  // namespace

