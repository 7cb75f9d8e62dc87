// Export speed of the plug-in's own work, the scene already in memory: a whole export through
// the driver (options dialog played by the scripted user, every section, the container with its
// flush to disk) of the largest scene the exporter takes, and of smaller ones. Each export is
// timed beside the input/output it cannot do without, measured in the same run: every input
// file read once, and the track's bytes written with the same flush to disk and move. The ratio
// of the two is the plug-in's own cost; it should stay flat as faces and sectors grow.
//
//   export_bench [--full] [--reps N] [--dir FOLDER]
//
// Sizes: 190 sectors whose meshes are grids of 256 columns and 1/8, 1/4, 1/2 of 255 cell rows;
// --full adds all 255 rows (65,536 vertices and 130,050 faces per sector, the largest mesh whose
// quadrilateral edges fit the edge key), about 5 GB of disk and a few minutes. The scene has 256
// textures, 16 car positions, 8 checkpoints, animated textures on with every slot used, the
// quadrilateral option on and every sector seeing "ALL".
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "memscene.h"
#include "scripted_user.h"
#include "zetexp.h"
#include "zetwin32.h"

#include "resources/resource.h"

extern "C" const char zetexp_rc_text[];

namespace {

namespace fs = std::filesystem;

const int kSectors = 190;
const int kTextures = 256;
const int kColumns = 256;      // grid vertices per row
const int kMaxCellRows = 255;  // 256 rows of vertices: 65,536 vertices, 130,050 faces
const int kCarPositions = 16;
const int kCheckpoints = 8;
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

// Every input file of the export, made once: the textures, the three images, the .ita file
// and the two templates.
struct Inputs {
    fs::path dir;
    std::vector<std::string> textures;
    std::string background, sky, flare, ita;
    std::vector<std::string> all;  // every file the export reads

    explicit Inputs(const fs::path& folder) : dir(folder) {
        fs::create_directories(dir / "plugcfg");
        for (int t = 0; t < kTextures; ++t) {
            char name[16];
            std::snprintf(name, sizeof name, "t%03d.tga", t);
            textures.push_back((dir / name).string());
            Make(textures.back(), Tga(256, t));
        }
        background = (dir / "back.tga").string();
        Make(background, Tga(256, 1));
        sky = (dir / "sky.tga").string();
        Make(sky, Tga(128, 2));
        flare = (dir / "flare.tga").string();
        Make(flare, Tga(128, 3));
        std::vector<unsigned char> itaBytes;
        PutInt32(itaBytes, kAnimatedSlots);
        for (int k = 0; k < kAnimatedSlots; ++k) {
            PutInt32(itaBytes, 4);
            PutInt32(itaBytes, 8 + static_cast<uint32_t>(k));
        }
        ita = (dir / "anim.ita").string();
        Make(ita, itaBytes);
        Make((dir / "plugcfg" / "zetexp.evt").string(),
             std::vector<unsigned char>(kEventsTemplateBytes, 0xE1));
        std::vector<unsigned char> ia(kLevelTemplateBytes);
        for (std::size_t i = 0; i < ia.size(); ++i) ia[i] = static_cast<unsigned char>(i * 13);
        Make((dir / "plugcfg" / "zetexp.ia").string(), ia);
    }

    void Make(const std::string& path, const std::vector<unsigned char>& bytes) {
        if (!WriteFile(path, bytes)) {
            std::fprintf(stderr, "export_bench: cannot write %s\n", path.c_str());
            std::exit(2);
        }
        all.push_back(path);
    }
};

// A sector: a grid of kColumns x (cellRows + 1) vertices, each cell two triangles. With the
// quadrilateral option on, a cell whose diagonal fits the edge key (its smaller end below
// 32768) is modelled as a quadrilateral (the diagonal hidden on both halves), the others as two
// triangles. Every face carries group 32, one animated-texture group and one attribute group.
void GridMesh(Mesh& m, int cellRows) {
    const int rows = cellRows + 1;
    m.verts.reserve(static_cast<std::size_t>(kColumns * rows));
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < kColumns; ++x) {
            m.verts.push_back(Point3(static_cast<float>(x), static_cast<float>(y), 0.01f * ((x * y) % 7)));
            m.tVerts.push_back(UVVert(static_cast<float>(x) / (kColumns - 1),
                                      static_cast<float>(y) / kMaxCellRows, 0.0f));
        }
    int cell = 0;
    for (int y = 0; y < cellRows; ++y)
        for (int x = 0; x + 1 < kColumns; ++x, ++cell) {
            const DWORD a = static_cast<DWORD>(y * kColumns + x), b = a + 1;
            const DWORD c = a + kColumns + 1, d = a + kColumns;
            const int hidden = a < 32768 ? 0 : 1;
            const DWORD groups = 0x80000000u | (1u << (22 + cell % kAnimatedSlots)) | (1u << (cell % 22));
            Face f1, f2;
            f1.setVerts(a, b, c);
            f1.setEdgeVisFlags(1, 1, hidden);  // edge c-a
            f2.setVerts(c, d, a);
            f2.setEdgeVisFlags(1, 1, hidden);  // edge a-c
            for (Face* f : {&f1, &f2}) {
                f->setSmGroup(groups);
                f->setMatID(static_cast<WORD>(cell % kTextures));
                m.faces.push_back(*f);
                TVFace tv;
                tv.setTVerts(f->v[0], f->v[1], f->v[2]);
                m.tvFace.push_back(tv);
            }
        }
    std::vector<float> weights(m.verts.size());
    for (std::size_t i = 0; i < weights.size(); ++i) weights[i] = static_cast<float>(i % 256);
    m.setWeights(weights);
}

// A box of 8 vertices and 12 faces: a car position.
void BoxMesh(Mesh& m) {
    for (int i = 0; i < 8; ++i)
        m.verts.push_back(Point3(i & 1 ? 1.0f : -1.0f, i & 2 ? 2.0f : -2.0f, i & 4 ? 1.2f : 0.0f));
    const DWORD tris[12][3] = {{3, 2, 6}, {6, 7, 3}, {0, 1, 5}, {5, 4, 0}, {4, 5, 7}, {7, 6, 4},
                               {0, 2, 3}, {3, 1, 0}, {1, 3, 7}, {7, 5, 1}, {2, 0, 4}, {4, 6, 2}};
    for (const auto& t : tris) {
        Face f;
        f.setVerts(t[0], t[1], t[2]);
        f.setSmGroup(1u);
        m.faces.push_back(f);
    }
}

// A quadrilateral of 4 vertices and 2 faces: a checkpoint.
void GateMesh(Mesh& m) {
    m.verts = {Point3(8.0f, 0.0f, 0.0f), Point3(-8.0f, 0.0f, 0.0f), Point3(-8.0f, 0.0f, 5.0f),
               Point3(8.0f, 0.0f, 5.0f)};
    Face f1, f2;
    f1.setVerts(0, 1, 2);
    f2.setVerts(2, 3, 0);
    m.faces = {f1, f2};
}

struct Scene {
    mem::Scene scene;
    std::vector<std::string> sectors, cars, checkpoints;
    int64_t faces = 0;

    Scene(const Inputs& in, int cellRows) {
        scene.pluginConfigDir = (in.dir / "plugcfg").string();
        mem::Material* mtl = scene.AddMultiMaterial("Track", in.textures);
        Mesh prototype;
        GridMesh(prototype, cellRows);
        for (int i = 0; i < kSectors; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "S%03d", i);
            mem::Node* node = scene.AddMeshNode(name, "ALL");
            node->material = mtl;
            node->transform.SetTrans(Point3(300.0f * static_cast<float>(i), 0.0f, 0.0f));
            node->MakeMesh() = prototype;
            sectors.push_back(name);
            faces += static_cast<int64_t>(prototype.faces.size());
        }
        for (int i = 0; i < kCarPositions; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "C%02d", i);
            mem::Node* node = scene.AddMeshNode(name, i < 8 ? "NORMAL" : "REVERSE");
            node->transform.SetTrans(Point3(4.0f * static_cast<float>(i), -10.0f, 0.0f));
            BoxMesh(node->MakeMesh());
            cars.push_back(name);
        }
        for (int i = 0; i < kCheckpoints; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "K%d", i);
            const std::string props = std::string(i < 4 ? "NORMAL " : "REVERSE ") + std::to_string(i % 4);
            mem::Node* node = scene.AddMeshNode(name, props);
            node->transform.SetTrans(Point3(100.0f * static_cast<float>(i), 20.0f, 0.0f));
            GateMesh(node->MakeMesh());
            checkpoints.push_back(name);
        }
    }
};

UserAction Act(UserAction::Kind kind, int id) {
    UserAction a;
    a.kind = kind;
    a.id = id;
    return a;
}

std::vector<UserAction> DialogActions(const Inputs& in, const Scene& s) {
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
    choose(IDC_BACKGROUND_OPEN, in.background);
    choose(IDC_SKY_OPEN, in.sky);
    choose(IDC_LENSFLARE_OPEN, in.flare);
    check(IDC_ANIMTEX_CHECK, true);
    choose(IDC_ANIMTEX_OPEN, in.ita);
    check(IDC_QUADOPT_CHECK, true);
    check(IDC_CP_CHECK, true);
    select(IDC_SECTORS_LIST, s.sectors);
    select(IDC_CARPOS_LIST, s.cars);
    select(IDC_CP_LIST, s.checkpoints);
    actions.push_back(Act(UserAction::Click, IDOK));
    actions.push_back(Act(UserAction::AckMessage, 0));  // shows a refusal, should one come
    return actions;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One export on a new exporter; the track's size, or -1 when it failed.
int64_t Export(const Inputs& in, Scene& s, const fs::path& track, double& seconds) {
    std::unique_ptr<ScriptedUser> user = MakeScriptedUser();
    user->Play(DialogActions(in, s));
    ZetExp exporter;
    exporter.paddingSeed = 1;
    const auto start = std::chrono::steady_clock::now();
    const int result = exporter.DoExport(track.string().c_str(), nullptr, &s.scene, FALSE, 0);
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

// The input/output an export cannot do without: every input file read once, and `bytes`
// written beside `track` with the same flush to disk and move.
double InputOutputLimit(const Inputs& in, const fs::path& track, int64_t bytes) {
    std::vector<unsigned char> block(1 << 20);
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& path : in.all) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) continue;
        while (std::fread(block.data(), 1, block.size(), f) == block.size()) {
        }
        std::fclose(f);
    }
    const std::string part = track.string() + ".part";
    FILE* out = std::fopen(part.c_str(), "wb");
    if (!out) return 0.0;
    for (int64_t left = bytes; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<int64_t>(left, static_cast<int64_t>(block.size())));
        std::fwrite(block.data(), 1, n, out);
        left -= static_cast<int64_t>(n);
    }
    FlushFileToDisk(out);
    std::fclose(out);
    MoveFileExA(part.c_str(), track.string().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    const double seconds = Seconds(start);
    fs::remove(track);
    return seconds;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

long PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;  // kilobytes on Linux
}

}  // namespace

int main(int argc, char** argv) {
    bool full = false;
    int reps = 3;
    fs::path dir = fs::temp_directory_path() / "zetexp-export-bench";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--full") full = true;
        else if (arg == "--reps" && i + 1 < argc) reps = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--dir" && i + 1 < argc) dir = argv[++i];
        else {
            std::fprintf(stderr, "usage: export_bench [--full] [--reps N] [--dir FOLDER]\n");
            return 2;
        }
    }
    hInstance = win32stub::RegisterModule(zetexp_rc_text, "zetexp.dle");
    fs::remove_all(dir);
    const Inputs in(dir);
    // The error file of a failed export lands in the current folder.
    if (chdir(dir.string().c_str()) != 0) return 2;
    const fs::path track = dir / "bench.zet";

    std::vector<int> cellRows = {kMaxCellRows / 8, kMaxCellRows / 4, kMaxCellRows / 2};
    if (full) cellRows.push_back(kMaxCellRows);
    std::printf("%d sectors, %d textures; %d repetitions; export and its I/O limit side by side\n",
                kSectors, kTextures, reps);
    std::printf("%9s %9s %9s | %8s %8s | %8s %8s | %6s %6s | %8s %7s\n", "faces/sec", "verts/sec",
                "track MB", "exp min", "exp med", "I/O min", "I/O med", "r min", "r med",
                "ns/face", "peak MB");
    for (int rows : cellRows) {
        Scene s(in, rows);
        const int64_t vertsPerSector = static_cast<int64_t>(kColumns) * (rows + 1);
        std::vector<double> exportTimes, limitTimes;
        int64_t bytes = 0;
        for (int r = 0; r < reps; ++r) {
            double seconds = 0.0;
            bytes = Export(in, s, track, seconds);
            if (bytes < 0) return 1;
            exportTimes.push_back(seconds);
            limitTimes.push_back(InputOutputLimit(in, track, bytes));
        }
        const double expMin = *std::min_element(exportTimes.begin(), exportTimes.end());
        const double expMed = Median(exportTimes);
        const double ioMin = *std::min_element(limitTimes.begin(), limitTimes.end());
        const double ioMed = Median(limitTimes);
        std::printf("%9lld %9lld %9.1f | %7.2fs %7.2fs | %7.2fs %7.2fs | %6.2f %6.2f | %8.1f %7ld\n",
                    static_cast<long long>(s.faces / kSectors), static_cast<long long>(vertsPerSector),
                    static_cast<double>(bytes) / 1e6, expMin, expMed, ioMin, ioMed, expMin / ioMin,
                    expMed / ioMed, expMed * 1e9 / static_cast<double>(s.faces), PeakMegabytes());
        std::fflush(stdout);
    }
    fs::current_path(dir.parent_path());
    fs::remove_all(dir);
    return 0;
}
