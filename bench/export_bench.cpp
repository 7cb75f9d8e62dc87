// Export speed and memory at the largest scene the exporter takes and at smaller ones, each
// measured side by side with its input/output limit in the same run:
//
//  - host: the whole export through zetexp-host (a child process) against the limit on the same
//    bytes: the scene file and every input file read once, and the track's bytes written with
//    the same flush to disk and move. Beside it, the host's peak memory against the scene
//    file's size.
//  - plug-in: DoExport alone, the same scene file loaded beforehand (untimed), with the
//    scripted user, against the limit of the plug-in's own reads and writes: every input file
//    read once, the track stream written to a temporary file and read back, and the output
//    written with the flush to disk and the move, in blocks of the plug-in's sizes.
//
//   export_bench [--full] [--reps N] [--dir FOLDER] [--host PATH]
//
// Sizes: 190 sectors whose meshes are grids of 256 columns and 1/8, 1/4, 1/2 of 255 cell rows;
// --full adds all 255 rows (65,536 vertices and 130,050 faces per sector, the largest mesh whose
// quadrilateral edges fit the edge key): about 3.3 GB of scene file and 2.3 GB of track. The scene
// (benchscene.h) has 256 textures, 16 car positions, 8 checkpoints, animated textures on with
// every slot used, the quadrilateral option on and every sector seeing "ALL".
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "benchscene.h"
#include "memscene.h"
#include "scenefile.h"
#include "scripted_user.h"
#include "trackstream.h"
#include "zetexp.h"
#include "zetwin32.h"

#include "resources/resource.h"

extern "C" const char zetexp_rc_text[];
extern "C" const char* const zetexp_rc_includes[];

namespace {

namespace fs = std::filesystem;

const int kSectors = 190;
const int kTextures = 256;
const int kColumns = 256;      // grid vertices per row
const int kMaxCellRows = 255;  // 256 rows of vertices: 65,536 vertices, 130,050 faces
const int kAnimatedSlots = 9;  // smoothing groups 23 to 31
const std::size_t kLevelTemplateBytes = 225292;
const std::size_t kEventsTemplateBytes = 64;

void PutInt32(std::vector<unsigned char>& bytes, uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<unsigned char>(v >> (8 * k)));
}

bool WriteFile(const fs::path& path, const std::vector<unsigned char>& bytes) {
    FILE* f = std::fopen(path.string().c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// An uncompressed 24-bit TGA image of the given edge with patterned pixels.
std::vector<unsigned char> Tga(int edge, int seed) {
    std::vector<unsigned char> b(18, 0);
    b[2] = 2;
    b[12] = static_cast<unsigned char>(edge & 0xFF);
    b[13] = static_cast<unsigned char>(edge >> 8);
    b[14] = b[12];
    b[15] = b[13];
    b[16] = 24;
    for (int i = 0; i < edge * edge * 3; ++i) b.push_back(static_cast<unsigned char>(i * 7 + seed));
    return b;
}

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "export_bench: %s\n", what.c_str());
    std::exit(2);
}

// Every input file of the export, made once: the textures, the three images, the .ita file
// and the two templates.
struct Inputs {
    fs::path dir;
    benchscene::Files files;
    std::vector<std::string> all;  // every file the export reads

    explicit Inputs(const fs::path& folder) : dir(folder) {
        fs::create_directories(dir / "plugcfg");
        files.textures.clear();
        for (int t = 0; t < kTextures; ++t) {
            char name[16];
            std::snprintf(name, sizeof name, "t%03d.tga", t);
            files.textures.push_back((dir / name).string());
            Make(files.textures.back(), Tga(256, t));
        }
        files.background = Make((dir / "back.tga").string(), Tga(256, 1));
        files.sky = Make((dir / "sky.tga").string(), Tga(128, 2));
        files.lensFlare = Make((dir / "flare.tga").string(), Tga(128, 3));
        std::vector<unsigned char> itaBytes;
        PutInt32(itaBytes, kAnimatedSlots);
        for (int k = 0; k < kAnimatedSlots; ++k) {
            PutInt32(itaBytes, 4);
            PutInt32(itaBytes, 8 + static_cast<uint32_t>(k));
        }
        files.animatedTextures = Make((dir / "anim.ita").string(), itaBytes);
        Make((dir / "plugcfg" / "zetexp.evt").string(), std::vector<unsigned char>(kEventsTemplateBytes, 0xE1));
        std::vector<unsigned char> ia(kLevelTemplateBytes);
        for (std::size_t i = 0; i < ia.size(); ++i) ia[i] = static_cast<unsigned char>(i * 13);
        Make((dir / "plugcfg" / "zetexp.ia").string(), ia);
    }

    std::string Make(const std::string& path, const std::vector<unsigned char>& bytes) {
        if (!WriteFile(path, bytes)) Fail("cannot write " + path);
        all.push_back(path);
        return path;
    }
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Reads a whole file once through blocks of 1 MiB.
void ReadOnce(const std::string& path, std::vector<unsigned char>& block) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) Fail("cannot read " + path);
    while (std::fread(block.data(), 1, block.size(), f) == block.size()) {
    }
    std::fclose(f);
}

// Writes `bytes` through `out` in pieces of `piece` bytes.
void WriteBytes(FILE* out, const std::vector<unsigned char>& block, int64_t bytes, std::size_t piece) {
    for (int64_t left = bytes; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<int64_t>(left, static_cast<int64_t>(piece)));
        if (std::fwrite(block.data(), 1, n, out) != n) Fail("cannot write the I/O limit's file");
        left -= static_cast<int64_t>(n);
    }
}

// The output file of `bytes` beside `track`, flushed to disk and moved over it, as the plug-in
// commits a track.
void WriteOutput(const std::vector<unsigned char>& block, const fs::path& track, int64_t bytes,
                 std::size_t piece) {
    const std::string part = track.string() + ".part";
    FILE* out = std::fopen(part.c_str(), "wb");
    if (!out) Fail("cannot write " + part);
    WriteBytes(out, block, bytes, piece);
    if (!FlushFileToDisk(out) || std::fclose(out) != 0) Fail("cannot write " + part);
    if (!MoveFileExA(part.c_str(), track.string().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        Fail("cannot move " + part);
    }
}

// The limit of a whole export through the host: the scene file and every input read once,
// the track's bytes written with the same flush to disk and move.
double HostLimit(const Inputs& in, const fs::path& scene, const fs::path& track, int64_t bytes) {
    std::vector<unsigned char> block(1 << 20);
    const auto start = std::chrono::steady_clock::now();
    ReadOnce(scene.string(), block);
    for (const std::string& path : in.all) ReadOnce(path, block);
    WriteOutput(block, track, bytes, block.size());
    const double seconds = Seconds(start);
    fs::remove(track);
    return seconds;
}

// The limit of the plug-in's own reads and writes: every input read once, the track stream
// (the output less its block sums) written to a temporary file and read back, and the output
// written with the flush to disk and the move, all in pieces of 1 MiB.
double PluginLimit(const Inputs& in, const fs::path& track, int64_t bytes) {
    std::vector<unsigned char> block(1 << 20);
    const int64_t blocks = bytes / track::kBlockOutputBytes;
    const int64_t streamBytes = blocks * track::kBlockStreamBytes;
    const fs::path tmp = in.dir / "limit.tmp";
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& path : in.all) ReadOnce(path, block);
    FILE* stream = std::fopen(tmp.string().c_str(), "w+b");
    if (!stream) Fail("cannot write " + tmp.string());
    WriteBytes(stream, block, streamBytes, block.size());
    std::fseek(stream, 0, SEEK_SET);
    const std::string part = track.string() + ".part";
    FILE* out = std::fopen(part.c_str(), "wb");
    if (!out) Fail("cannot write " + part);
    // 64 blocks at a time: 64 stream blocks in, 64 output blocks (1 MiB) out.
    const std::size_t blocksAtOnce = block.size() / track::kBlockOutputBytes;
    for (int64_t left = blocks; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<int64_t>(left, static_cast<int64_t>(blocksAtOnce)));
        if (std::fread(block.data(), 1, n * track::kBlockStreamBytes, stream) != n * track::kBlockStreamBytes ||
            std::fwrite(block.data(), 1, n * track::kBlockOutputBytes, out) != n * track::kBlockOutputBytes) {
            Fail("cannot write " + part);
        }
        left -= static_cast<int64_t>(n);
    }
    if (!FlushFileToDisk(out) || std::fclose(out) != 0) Fail("cannot write " + part);
    if (!MoveFileExA(part.c_str(), track.string().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        Fail("cannot move " + part);
    }
    const double seconds = Seconds(start);
    std::fclose(stream);
    fs::remove(tmp);
    fs::remove(track);
    return seconds;
}

// One export through zetexp-host in a child process: its time, and its peak memory in bytes.
// The track's size, or -1 when the export failed.
int64_t HostExport(const std::string& host, const Inputs& in, const fs::path& scene, const fs::path& track,
                   double& seconds, int64_t& peakBytes) {
    const std::string plugcfg = (in.dir / "plugcfg").string();
    const std::string cwd = in.dir.string();
    const std::string logPath = (in.dir / "host.log").string();
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) Fail("cannot start " + host);
    if (child == 0) {
        // The progress bar goes nowhere; a refusal's line goes to the log.
        const int quiet = open("/dev/null", O_WRONLY);
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (quiet < 0 || log < 0 || dup2(quiet, 1) < 0 || dup2(log, 2) < 0) _exit(127);
        execl(host.c_str(), host.c_str(), scene.c_str(), "--plugcfg", plugcfg.c_str(), "--cwd", cwd.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) Fail("lost " + host);
    seconds = Seconds(start);
    peakBytes = static_cast<int64_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
    std::error_code ec;
    const auto size = fs::file_size(track, ec);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || ec) {
        std::fprintf(stderr, "export_bench: %s failed (status %d), its log:\n", host.c_str(), status);
        std::ifstream log(logPath);
        std::string line;
        while (std::getline(log, line)) std::fprintf(stderr, "%s\n", line.c_str());
        return -1;
    }
    fs::remove(track);
    return static_cast<int64_t>(size);
}

UserAction Act(UserAction::Kind kind, int id) {
    UserAction a;
    a.kind = kind;
    a.id = id;
    return a;
}

// The dialog played as the host plays the scene file's choices.
std::vector<UserAction> DialogActions(const scenefile::Choices& c) {
    std::vector<UserAction> actions;
    auto choose = [&](int button, const std::string& path) {
        actions.push_back(Act(UserAction::Click, button));
        UserAction file = Act(UserAction::ChooseFile, 0);
        file.path = path;
        actions.push_back(file);
    };
    auto check = [&](int box, bool on) {
        UserAction a = Act(UserAction::SetCheck, box);
        a.checked = on;
        actions.push_back(a);
    };
    auto select = [&](int list, const std::vector<std::string>& names) {
        UserAction a = Act(UserAction::SelectItems, list);
        a.items = names;
        actions.push_back(a);
    };
    choose(IDC_BACKGROUND_OPEN, *c.background);
    choose(IDC_SKY_OPEN, *c.sky);
    choose(IDC_LENSFLARE_OPEN, *c.lensFlare);
    check(IDC_ANIMTEX_CHECK, *c.animatedTextures);
    choose(IDC_ANIMTEX_OPEN, *c.animTextureFile);
    check(IDC_QUADOPT_CHECK, *c.quadOptimization);
    check(IDC_CP_CHECK, *c.checkpointsEnabled);
    select(IDC_SECTORS_LIST, *c.sectors);
    select(IDC_CARPOS_LIST, *c.carPositions);
    select(IDC_CP_LIST, *c.checkpoints);
    actions.push_back(Act(UserAction::Click, IDOK));
    actions.push_back(Act(UserAction::AckMessage, 0));  // shows a refusal, should one come
    return actions;
}

// One DoExport over the loaded scene on a new exporter; the track's size, or -1 when it failed.
int64_t PluginExport(mem::Scene& scene, const scenefile::Choices& choices, const fs::path& track,
                     double& seconds) {
    std::unique_ptr<ScriptedUser> user = MakeScriptedUser();
    user->Play(DialogActions(choices));
    ZetExp exporter;
    exporter.paddingSeed = 1;
    const auto start = std::chrono::steady_clock::now();
    const int result = exporter.DoExport(track.string().c_str(), nullptr, &scene, FALSE, 0);
    seconds = Seconds(start);
    const std::vector<std::string> refused = user->MessagesShown();
    user->Finish();
    std::error_code ec;
    const auto size = fs::file_size(track, ec);
    if (result != 1 || !refused.empty() || ec) {
        std::fprintf(stderr, "export_bench: the export failed: %s\n",
                     refused.empty() ? "see zetExpError.txt" : refused.front().c_str());
        return -1;
    }
    fs::remove(track);
    return static_cast<int64_t>(size);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Both measures of one side: an export and its limit, repetition by repetition.
struct Side {
    std::vector<double> run, limit;
    void Print(const char* name, int64_t faces) const {
        std::printf(" %-7s | %7.2fs %7.2fs | %7.2fs %7.2fs | %6.2f %6.2f | %7.0f", name, Min(run), Median(run),
                    Min(limit), Median(limit), Min(run) / Min(limit), Median(run) / Median(limit),
                    Median(run) * 1e9 / static_cast<double>(faces));
    }
};

}  // namespace

int main(int argc, char** argv) {
    bool full = false;
    int reps = 3;
    fs::path dir = fs::temp_directory_path() / "zetexp-export-bench";
    std::string host = ZETEXP_HOST_PATH;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--full") full = true;
        else if (arg == "--reps" && i + 1 < argc) reps = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--dir" && i + 1 < argc) dir = argv[++i];
        else if (arg == "--host" && i + 1 < argc) host = argv[++i];
        else {
            std::fprintf(stderr, "usage: export_bench [--full] [--reps N] [--dir FOLDER] [--host PATH]\n");
            return 2;
        }
    }
    hInstance = zetwin32::RegisterModule(zetexp_rc_text, "zetexp.dle", zetexp_rc_includes);
    dir = fs::absolute(dir);
    fs::remove_all(dir);
    const auto benchStart = std::chrono::steady_clock::now();
    Inputs in(dir);
    // The error file of a failed export lands in the current folder.
    if (chdir(dir.string().c_str()) != 0) return 2;
    const fs::path scenePath = dir / "bench.json";
    const fs::path track = dir / "bench.zet";
    in.files.output = track.string();

    std::vector<int> cellRows = {kMaxCellRows / 8, kMaxCellRows / 4, kMaxCellRows / 2};
    if (full) cellRows.push_back(kMaxCellRows);
    std::printf("%d sectors, %d textures, %d repetitions; each export beside its I/O limit, min and median\n",
                kSectors, kTextures, reps);
    std::printf("%7s %6s %6s %6s | %-7s | %8s %8s | %8s %8s | %6s %6s | %7s | %7s %6s\n", "faces", "verts",
                "scn MB", "trk MB", "side", "run min", "run med", "I/O min", "I/O med", "r min", "r med",
                "ns/face", "peak MB", "/scene");
    for (int rows : cellRows) {
        benchscene::Size size;
        size.sectors = kSectors;
        size.faces = 2 * (kColumns - 1) * rows;
        size.vertices = kColumns * (rows + 1);
        {
            std::ofstream out(scenePath, std::ios::binary);
            benchscene::Write(out, size, in.files);
            out.close();
            if (!out) Fail("cannot write " + scenePath.string());
        }
        const int64_t sceneBytes = static_cast<int64_t>(fs::file_size(scenePath));
        const int64_t faces = static_cast<int64_t>(size.faces) * kSectors;

        Side viaHost, plugin;
        int64_t bytes = 0, peak = 0;
        for (int r = 0; r < reps; ++r) {
            double seconds = 0.0;
            int64_t peakBytes = 0;
            bytes = HostExport(host, in, scenePath, track, seconds, peakBytes);
            if (bytes < 0) return 1;
            peak = std::max(peak, peakBytes);
            viaHost.run.push_back(seconds);
            viaHost.limit.push_back(HostLimit(in, scenePath, track, bytes));
        }
        {
            mem::Scene scene;
            scene.pluginConfigDir = (dir / "plugcfg").string();
            scenefile::Choices choices;
            const std::string error = scenefile::Load(scenePath.string(), scene, choices);
            if (!error.empty()) Fail(error);
            for (int r = 0; r < reps; ++r) {
                double seconds = 0.0;
                const int64_t pluginBytes = PluginExport(scene, choices, track, seconds);
                if (pluginBytes < 0) return 1;
                plugin.run.push_back(seconds);
                plugin.limit.push_back(PluginLimit(in, track, pluginBytes));
            }
        }
        std::printf("%7d %6d %6.0f %6.0f |", size.faces, size.vertices, static_cast<double>(sceneBytes) / 1e6,
                    static_cast<double>(bytes) / 1e6);
        viaHost.Print("host", faces);
        std::printf(" | %7.0f %6.2f\n", static_cast<double>(peak) / 1e6,
                    static_cast<double>(peak) / static_cast<double>(sceneBytes));
        std::printf("%7s %6s %6s %6s |", "", "", "", "");
        plugin.Print("plug-in", faces);
        std::printf(" |\n");
        std::fflush(stdout);
        fs::remove(scenePath);
    }
    fs::current_path(dir.parent_path());
    fs::remove_all(dir);
    std::printf("benchmark time: %.0f s\n", Seconds(benchStart));
    return 0;
}
