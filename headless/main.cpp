// zetexp-host: loads the exporter plug-in the way the modelling host does and runs one export
// over a scene read from a scene file, with the dialog choices played by a scripted user.
//
//   zetexp-host --info [--module PATH]
//   zetexp-host [options] SCENE.json
//
// Exit status: 0 the track was written (or --info); 1 the dialog refused the choices, the
// export failed or was cancelled; 2 a bad command line, scene file, folder or plug-in module.
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "export_end.h"
#include "hostsdk.h"
#include "memscene.h"
#include "resource.h"
#include "scenefile.h"
#include "scripted_user.h"
#include "zettext.h"
#include "zetwin32.h"

namespace fs = std::filesystem;

namespace {

const char kProgramName[] = "zetexp-host";
const char kModuleFileName[] = "zetexp.dle";
const char kErrorFileName[] = "zetExpError.txt";
// The options dialog's file choosers hold a path of at most 259 characters (a buffer of 260
// with its terminating zero): a longer one cannot be typed in.
const std::size_t kMaxChosenPath = 259;
const char kUsage[] =
    "usage: zetexp-host --info [--module PATH]\n"
    "       zetexp-host [options] SCENE.json\n"
    "options (each wins over the scene file's \"export\" section):\n"
    "  --module PATH               plug-in module (default: zetexp.dle next to zetexp-host)\n"
    "  --plugcfg DIR               plug-in configuration folder with zetexp.evt and zetexp.ia\n"
    "                              (default: the folder plugcfg next to the scene file)\n"
    "  --cwd DIR                   current folder of the export (error file, track base name)\n"
    "  -o, --output PATH           the track file to write\n"
    "  --sectors A,B,...           sector nodes\n"
    "  --car-positions A,B,...     the 16 car-position nodes\n"
    "  --checkpoints A,B,...       the 8 checkpoint nodes\n"
    "  --background PATH           background image (256x256 TGA)\n"
    "  --sky PATH                  sky image (128x128 TGA)\n"
    "  --lens-flare PATH           lens-flare image (128x128 TGA)\n"
    "  --ita PATH                  animated-textures description file\n"
    "  --animated-textures on|off\n"
    "  --quad-optimization on|off\n"
    "  --checkpoints-enabled on|off\n";

// A refusal of the command line, the scene file or the set-up: one line, exit 2. It is printed
// with its control characters escaped, so that a path or value quoted in it keeps it one line.
struct SetupError {
    std::string line;
};

struct CommandLine {
    bool info = false;
    std::string module;
    std::string plugcfg;
    std::string cwd;
    std::string scene;
    scenefile::Choices choices;  // what the command line gives; the rest comes from the scene
};

std::vector<std::string> SplitNames(const std::string& list) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = list.find(',', start);
        const std::size_t end = comma == std::string::npos ? list.size() : comma;
        if (end > start) names.push_back(list.substr(start, end - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return names;
}

std::string Absolute(const std::string& path) {
    if (path.empty()) return path;
    return fs::absolute(fs::path(path)).lexically_normal().string();
}

CommandLine ParseCommandLine(int argc, char** argv) {
    CommandLine cl;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw SetupError{std::string(kProgramName) + ": " + arg + " needs a value"};
            return argv[++i];
        };
        auto onOff = [&]() -> bool {
            const std::string v = value();
            if (v == "on") return true;
            if (v == "off") return false;
            throw SetupError{std::string(kProgramName) + ": " + arg + " takes on or off, not '" + v + "'"};
        };
        scenefile::Choices& c = cl.choices;
        if (arg == "--info") cl.info = true;
        else if (arg == "--module") cl.module = value();
        else if (arg == "--plugcfg") cl.plugcfg = value();
        else if (arg == "--cwd") cl.cwd = value();
        else if (arg == "-o" || arg == "--output") c.output = Absolute(value());
        else if (arg == "--sectors") c.sectors = SplitNames(value());
        else if (arg == "--car-positions") c.carPositions = SplitNames(value());
        else if (arg == "--checkpoints") c.checkpoints = SplitNames(value());
        else if (arg == "--background") c.background = Absolute(value());
        else if (arg == "--sky") c.sky = Absolute(value());
        else if (arg == "--lens-flare") c.lensFlare = Absolute(value());
        else if (arg == "--ita") c.animTextureFile = Absolute(value());
        else if (arg == "--animated-textures") c.animatedTextures = onOff();
        else if (arg == "--quad-optimization") c.quadOptimization = onOff();
        else if (arg == "--checkpoints-enabled") c.checkpointsEnabled = onOff();
        else if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (!arg.empty() && arg[0] == '-') {
            throw SetupError{std::string(kProgramName) + ": unknown option " + arg + " (see --help)"};
        } else if (cl.scene.empty()) {
            cl.scene = arg;
        } else {
            throw SetupError{std::string(kProgramName) + ": more than one scene file given: " + cl.scene +
                             " and " + arg};
        }
    }
    if (!cl.info && cl.scene.empty()) {
        throw SetupError{std::string(kProgramName) + ": no scene file given (see --help)"};
    }
    return cl;
}

// The folder of the running program, where the plug-in module is looked for by default.
fs::path ProgramFolder(const char* argv0) {
#ifdef _WIN32
    char buffer[1024];
    const DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    if (n > 0 && n < sizeof buffer) return fs::path(std::string(buffer, n)).parent_path();
#else
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) return self.parent_path();
#endif
    return fs::absolute(fs::path(argv0)).parent_path();
}

// ---- The plug-in module --------------------------------------------------------------------------

typedef const char* (*LibDescriptionFn)();
typedef int (*LibNumberClassesFn)();
typedef ClassDesc* (*LibClassDescFn)(int);
typedef DWORD (*LibVersionFn)();
typedef DWORD (*CanAutoDeferFn)();

// The loaded module with its five exports; unloaded when it goes out of scope.
class PluginModule {
public:
    explicit PluginModule(const std::string& path) : file(path) {
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) throw SetupError{path + ": no such plug-in module"};
        handle = LoadLibraryA(path.c_str());
        if (!handle) throw SetupError{path + ": cannot load the plug-in module"};
        description = Export<LibDescriptionFn>("LibDescription");
        numberClasses = Export<LibNumberClassesFn>("LibNumberClasses");
        classDesc = Export<LibClassDescFn>("LibClassDesc");
        version = Export<LibVersionFn>("LibVersion");
        canAutoDefer = Export<CanAutoDeferFn>("CanAutoDefer");
    }
    ~PluginModule() { FreeLibrary(handle); }
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // The exporter's class descriptor, as the host finds it at registration.
    ClassDesc* ExporterClass() {
        if (numberClasses() < 1) throw SetupError{file + ": the plug-in declares no class"};
        ClassDesc* desc = classDesc(0);
        if (!desc) throw SetupError{file + ": the plug-in gives no class descriptor for class 0"};
        if (desc->SuperClassID() != SCENE_EXPORT_CLASS_ID) {
            throw SetupError{file + ": class 0 of the plug-in is not a scene exporter"};
        }
        return desc;
    }

    std::string file;
    LibDescriptionFn description = nullptr;
    LibNumberClassesFn numberClasses = nullptr;
    LibClassDescFn classDesc = nullptr;
    LibVersionFn version = nullptr;
    CanAutoDeferFn canAutoDefer = nullptr;

private:
    template <typename Fn>
    Fn Export(const char* name) {
        FARPROC proc = GetProcAddress(handle, name);
        if (!proc) throw SetupError{file + ": the plug-in module does not export " + name};
        // Through the generic function pointer type, as function pointers convert to each other.
        return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
    }

    HMODULE handle = nullptr;
};

// An exporter made by the class descriptor; deleted through its virtual destructor.
std::unique_ptr<SceneExport> CreateExporter(PluginModule& module) {
    SceneExport* exporter = static_cast<SceneExport*>(module.ExporterClass()->Create(FALSE));
    if (!exporter) throw SetupError{module.file + ": the class descriptor made no exporter"};
    return std::unique_ptr<SceneExport>(exporter);
}

const char* Shown(const char* text) { return text ? text : "(null)"; }

int PrintInfo(PluginModule& module) {
    std::printf("module: %s\n", zettext::Printable(module.file).c_str());
    std::printf("LibDescription: %s\n", Shown(module.description()));
    std::printf("LibNumberClasses: %d\n", module.numberClasses());
    std::printf("LibVersion: 0x%08X\n", static_cast<unsigned>(module.version()));
    std::printf("CanAutoDefer: %u\n", static_cast<unsigned>(module.canAutoDefer()));
    ClassDesc* desc = module.ExporterClass();
    // Each text is printed before the next call: the plug-in may return one shared buffer.
    std::printf("class name: %s\n", Shown(desc->ClassName()));
    std::printf("category: %s\n", Shown(desc->Category()));
    std::printf("super class: 0x%X\n", static_cast<unsigned>(desc->SuperClassID()));
    const Class_ID id = desc->ClassID();
    std::printf("class id: (0x%08X, 0x%08X)\n", static_cast<unsigned>(id.PartA()),
                static_cast<unsigned>(id.PartB()));
    std::printf("public: %d\n", desc->IsPublic());
    std::unique_ptr<SceneExport> exporter = CreateExporter(module);
    const int extensions = exporter->ExtCount();
    std::printf("extensions: %d\n", extensions);
    for (int i = 0; i < extensions; ++i) std::printf("extension %d: %s\n", i, Shown(exporter->Ext(i)));
    std::printf("long description: %s\n", Shown(exporter->LongDesc()));
    std::printf("short description: %s\n", Shown(exporter->ShortDesc()));
    std::printf("author: %s\n", Shown(exporter->AuthorName()));
    std::printf("copyright: %s\n", Shown(exporter->CopyrightMessage()));
    std::printf("version: %u\n", exporter->Version());
    return 0;
}

// ---- The export ------------------------------------------------------------------------------------

// The scene file's choices with the command line's laid over them.
scenefile::Choices Merge(scenefile::Choices base, const scenefile::Choices& over) {
    auto take = [](auto& to, const auto& from) {
        if (from) to = from;
    };
    take(base.output, over.output);
    take(base.sectors, over.sectors);
    take(base.carPositions, over.carPositions);
    take(base.checkpoints, over.checkpoints);
    take(base.background, over.background);
    take(base.sky, over.sky);
    take(base.lensFlare, over.lensFlare);
    take(base.animTextureFile, over.animTextureFile);
    take(base.animatedTextures, over.animatedTextures);
    take(base.quadOptimization, over.quadOptimization);
    take(base.checkpointsEnabled, over.checkpointsEnabled);
    return base;
}

// Opens a file chooser with its button and answers it (an empty path cancels it, which
// clears the path the dialog held).
void ChooseWith(std::vector<UserAction>& actions, int button, const std::string& path) {
    actions.push_back(act::Click(button));
    actions.push_back(path.empty() ? act::CancelFile() : act::ChooseFile(path));
}

// What the user does in the options dialog to make the given choices, ending with OK.
std::vector<UserAction> DialogActions(const scenefile::Choices& c) {
    std::vector<UserAction> actions;
    if (c.background) ChooseWith(actions, IDC_BACKGROUND_OPEN, *c.background);
    if (c.sky) ChooseWith(actions, IDC_SKY_OPEN, *c.sky);
    if (c.lensFlare) ChooseWith(actions, IDC_LENSFLARE_OPEN, *c.lensFlare);
    const bool animated = c.animatedTextures.value_or(false);
    if (c.animTextureFile) {
        // Its Open button is live only while animated textures are ticked.
        actions.push_back(act::SetCheck(IDC_ANIMTEX_CHECK, true));
        ChooseWith(actions, IDC_ANIMTEX_OPEN, *c.animTextureFile);
    }
    actions.push_back(act::SetCheck(IDC_ANIMTEX_CHECK, animated));
    actions.push_back(act::SetCheck(IDC_QUADOPT_CHECK, c.quadOptimization.value_or(false)));
    const bool checkpoints = c.checkpointsEnabled.value_or(false);
    actions.push_back(act::SetCheck(IDC_CP_CHECK, checkpoints));
    auto select = [&](int list, const std::optional<std::vector<std::string>>& names) {
        if (names) actions.push_back(act::Select(list, *names));
    };
    select(IDC_SECTORS_LIST, c.sectors);
    select(IDC_CARPOS_LIST, c.carPositions);
    // The checkpoint list is live only while checkpoints are ticked.
    if (checkpoints) select(IDC_CP_LIST, c.checkpoints);
    actions.push_back(act::Click(IDOK));
    // Ready for a refusal: the message box is acknowledged, the script then runs out and the
    // dialog is cancelled. Unused when OK is accepted.
    actions.push_back(act::Ack());
    return actions;
}

// Where a choice comes from, as a refusal names it: the command line's option, or the scene
// file's field of its "export" section.
std::string ChoicePlace(bool fromCommandLine, const char* option, const char* field,
                        const std::string& sceneFile) {
    return fromCommandLine ? std::string(kProgramName) + ": " + option : sceneFile + ": export." + field;
}

// Each name must select an item of the dialog's list of its own: the list offers a name once
// per geometric object of that name directly under the scene root.
void CheckOffered(mem::Scene& scene, const std::optional<std::vector<std::string>>& names,
                  const std::optional<std::vector<std::string>>& fromCommandLine, const char* option,
                  const char* field, const std::string& sceneFile) {
    if (!names) return;
    const std::vector<std::string> missing = scenefile::NamesNotOffered(scene, *names);
    if (missing.empty()) return;
    const std::string& name = missing.front();
    // Offered, then, but fewer times than it is chosen.
    const bool offered = scenefile::NamesNotOffered(scene, {name}).empty();
    throw SetupError{ChoicePlace(fromCommandLine.has_value(), option, field, sceneFile) + ": '" +
                     zettext::Printable(name) +
                     (offered ? "' is chosen more times than there are geometric objects of that name "
                                "directly under the scene root"
                              : "' is not a geometric object directly under the scene root")};
}

// A path that the user could not type into the dialog's file chooser.
void CheckChosenPath(const std::optional<std::string>& path, const std::optional<std::string>& fromCommandLine,
                     const char* option, const char* field, const std::string& sceneFile) {
    if (!path || path->size() <= kMaxChosenPath) return;
    throw SetupError{ChoicePlace(fromCommandLine.has_value(), option, field, sceneFile) + ": the path has " +
                     std::to_string(path->size()) + " characters, more than the " +
                     std::to_string(kMaxChosenPath) + " that the dialog's file chooser takes"};
}

// Draws the host's progress bar on the terminal: in place when standard output is a terminal,
// else as one line per step.
struct ProgressView {
    bool terminal = false;
    bool open = false;
    std::string title;
};

void ShowProgress(const mem::Scene::ProgressEvent& e, void* context) {
    ProgressView& view = *static_cast<ProgressView*>(context);
    switch (e.kind) {
        case mem::Scene::ProgressEvent::Start:
            view.title = e.title;
            view.open = true;
            if (view.terminal) std::printf("\r%s   0%%", view.title.c_str());
            else std::printf("%s\n", view.title.c_str());
            break;
        case mem::Scene::ProgressEvent::Update:
            if (view.terminal) std::printf("\r%s %3d%%", view.title.c_str(), e.percent);
            else std::printf("%s %d%%\n", view.title.c_str(), e.percent);
            break;
        case mem::Scene::ProgressEvent::End:
            if (view.terminal && view.open) std::printf("\n");
            view.open = false;
            break;
    }
    std::fflush(stdout);
}

bool StdoutIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(fileno(stdout)) != 0;
#endif
}

// The whole text of a regular file of one name; nothing when there is none (or it cannot be
// read). The plug-in writes no error file through a link, nor into a file that has another name
// as well (a hard link): the text of either is no report of its.
std::optional<std::string> RegularFileText(const fs::path& p) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(p, ec)) || fs::hard_link_count(p, ec) != 1)
        return std::nullopt;
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether the file could be opened for writing now; it is opened to append, and nothing is
// written, so it stays as it is.
bool CanWrite(const fs::path& p) {
    std::FILE* f = std::fopen(p.string().c_str(), "ab");
    if (!f) return false;
    std::fclose(f);
    return true;
}

std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Whether a failed export left its line in the error file. A failure always opens the error
// file anew and writes its one line there; it cannot when the file cannot be written (a
// read-only file, a folder of that name), and then the file holds what it held before, if
// anything. So the line is this export's when the text changed, or when it is the same text
// in a file that can be written: the same failure again.
bool WroteErrorFile(const std::optional<std::string>& before, const std::optional<std::string>& after,
                    const fs::path& errorFile) {
    if (!after) return false;
    return after != before || CanWrite(errorFile);
}

void SetCurrentFolder(const std::string& dir) {
#ifdef _WIN32
    if (!SetCurrentDirectoryA(dir.c_str())) throw SetupError{dir + ": cannot make it the current folder"};
#else
    zetwin32::SetCurrentDirectoryOverride(dir);
#endif
}

std::string RequireFolder(const std::string& dir, const char* what) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw SetupError{dir + ": no such folder (" + what + ")"};
    return Absolute(dir);
}

int RunExport(const CommandLine& cl, PluginModule& module) {
    mem::Scene scene;
    scenefile::Choices fromScene;
    const std::string error = scenefile::Load(cl.scene, scene, fromScene);
    if (!error.empty()) throw SetupError{error};
    scenefile::Choices choices = Merge(fromScene, cl.choices);
    CheckOffered(scene, choices.sectors, cl.choices.sectors, "--sectors", "sectors", cl.scene);
    CheckOffered(scene, choices.carPositions, cl.choices.carPositions, "--car-positions", "carPositions",
                 cl.scene);
    if (choices.checkpointsEnabled.value_or(false)) {
        CheckOffered(scene, choices.checkpoints, cl.choices.checkpoints, "--checkpoints", "checkpoints",
                     cl.scene);
    }
    CheckChosenPath(choices.background, cl.choices.background, "--background", "background", cl.scene);
    CheckChosenPath(choices.sky, cl.choices.sky, "--sky", "sky", cl.scene);
    CheckChosenPath(choices.lensFlare, cl.choices.lensFlare, "--lens-flare", "lensFlare", cl.scene);
    CheckChosenPath(choices.animTextureFile, cl.choices.animTextureFile, "--ita", "animatedTexturesFile",
                    cl.scene);

    const fs::path sceneFolder = fs::absolute(fs::path(cl.scene)).parent_path();
    scene.pluginConfigDir = cl.plugcfg.empty()
                                ? RequireFolder((sceneFolder / "plugcfg").string(), "the plug-in configuration folder")
                                : RequireFolder(cl.plugcfg, "the plug-in configuration folder");
    const std::string cwd = cl.cwd.empty() ? Absolute(fs::current_path().string())
                                           : RequireFolder(cl.cwd, "the current folder");
    SetCurrentFolder(cwd);
    if (!choices.output) {
        choices.output = (fs::path(cwd) / fs::path(cl.scene).stem()).string() + ".zet";
    }
    const std::string output = *choices.output;
    const fs::path errorFile = fs::path(cwd) / kErrorFileName;
    const std::optional<std::string> errorFileBefore = RegularFileText(errorFile);

    ProgressView view;
    view.terminal = StdoutIsTerminal();
    scene.onProgress = ShowProgress;
    scene.onProgressContext = &view;

    std::unique_ptr<SceneExport> exporter = CreateExporter(module);
    std::unique_ptr<ScriptedUser> user = MakeScriptedUser();
    user->Play(DialogActions(choices));
    const int result = exporter->DoExport(output.c_str(), nullptr, &scene, FALSE, 0);
    const std::vector<std::string> messages = user->MessagesShown();
    user->Finish();
    if (view.open && view.terminal) std::printf("\n");
    std::fflush(stdout);

    switch (exportend::HowItEnded(result, scene, messages)) {
        case exportend::End::Written:
            std::printf("Track written to %s\n", zettext::Printable(output).c_str());
            return 0;
        case exportend::End::Refused:
            for (const std::string& m : messages) {
                std::fprintf(stderr, "%s: the dialog refused: %s\n", kProgramName, zettext::Printable(m).c_str());
            }
            return 1;
        case exportend::End::Cancelled:
            std::fprintf(stderr, "%s: the export was cancelled; no track was written\n", kProgramName);
            return 1;
        case exportend::End::Failed:
            break;
    }
    const std::optional<std::string> errorFileAfter = RegularFileText(errorFile);
    if (WroteErrorFile(errorFileBefore, errorFileAfter, errorFile)) {
        std::fprintf(stderr, "%s: export failed: %s\n", kProgramName,
                     zettext::Printable(FirstLine(*errorFileAfter)).c_str());
    } else {
        std::fprintf(stderr, "%s: export failed and the plug-in wrote no error file (%s)\n", kProgramName,
                     zettext::Printable(errorFile.string()).c_str());
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const CommandLine cl = ParseCommandLine(argc, argv);
        const std::string modulePath = cl.module.empty()
                                           ? (ProgramFolder(argv[0]) / kModuleFileName).string()
                                           : Absolute(cl.module);
        PluginModule module(modulePath);
        return cl.info ? PrintInfo(module) : RunExport(cl, module);
    } catch (const SetupError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", zettext::Printable(e.line).c_str());
        return 2;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", kProgramName, zettext::Printable(e.what()).c_str());
        return 2;
    }
}
