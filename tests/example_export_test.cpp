// End to end: the example scene exported by the real plug-in module through the headless host,
// the track decoded section by section and every value checked against the scene as the
// scene-file reader builds it, or against facts of the scene file worked out by hand (the face
// records), never against numbers copied from an earlier run.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "hostsdk.h"
#include "memscene.h"
#include "scenefile.h"
#include "trackfile.h"


namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;
using fixtures::HostRun;
using fixtures::Quote;
using fixtures::Shell;
using trackfile::Track;
using trackfile::Vec3;

const char kBaseName[] = "oval";  // out/oval.zet exported with out/ as the current folder

std::vector<std::string> Words(const std::string& text) {
    // User-property words: runs of bytes 33 to 126.
    std::vector<std::string> words;
    std::string word;
    for (const char ch : text + " ") {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 33 && c <= 126) {
            word += ch;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

// A real value as the track writes it: times 65536 (exact in binary), truncated toward zero.
int32_t Fix(double v) { return static_cast<int32_t>(static_cast<int64_t>(std::trunc(v * 65536.0))); }
Vec3 Fix(const Point3& p) { return {Fix(p.x), Fix(p.y), Fix(p.z)}; }

bool HasGroup(const Face& f, int group) { return (f.smGroup >> (group - 1)) & 1u; }

// The stream bytes of a square TGA image: each stored pixel (blue, green, red from byte 18 on)
// as a little-endian RGB565 word.
Bytes Rgb565Image(const std::string& path, int edge) {
    const Bytes file = fixtures::ReadFileBytes(path);
    const std::size_t pixels = static_cast<std::size_t>(edge) * static_cast<std::size_t>(edge);
    EXPECT_GE(file.size(), 18 + 3 * pixels) << path;
    Bytes out;
    for (std::size_t i = 0; i < pixels && 18 + 3 * i + 2 < file.size(); ++i) {
        const uint16_t w = fixtures::Rgb565({file[18 + 3 * i], file[19 + 3 * i], file[20 + 3 * i]});
        out.push_back(static_cast<uint8_t>(w & 0xFF));
        out.push_back(static_cast<uint8_t>(w >> 8));
    }
    return out;
}

std::string FileNameOf(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The exporter's three switches that change the bytes of the track.
struct Switches {
    const char* label;
    bool quads;
    bool checkpoints;
    bool animated;
};

const char* OnOff(bool on) { return on ? "on" : "off"; }

// ---- Facts of the example scene -------------------------------------------------------------
// Read off examples/oval/oval.json and worked out by hand. Every sector is the same grid of
// twelve vertices, 0 1 2 / 3 4 5 / 6 7 8 / 9 10 11, cut into six squares of two triangles that
// share a hidden diagonal (the third edge of each face); its texture faces are its faces, over
// texture vertex i at u = 0, 0.5, 1 for i % 3 and v = 0, 0.333, 0.667, 1 for i / 3.
const std::vector<std::vector<DWORD>> kGridFaces = {
    {0, 3, 4}, {4, 1, 0}, {1, 4, 5},   {5, 2, 1},   {3, 6, 7},   {7, 4, 3},
    {4, 7, 8}, {8, 5, 4}, {6, 9, 10}, {10, 7, 6}, {7, 10, 11}, {11, 8, 7}};
const float kGridU[3] = {0.0f, 0.5f, 1.0f};
const float kGridV[4] = {0.0f, 0.333f, 0.667f, 1.0f};

// One face record of a sector: the face it takes its normal, texture and attributes from, its
// corners (vertex and texture vertex alike), and its mapping values (u, v per corner: the
// coordinate times 255 cut to a whole number, plus 1 when the coordinate is not 0 and smaller
// than the same coordinate of another corner of a triangle, or of the opposite corner of a quad;
// 0.5 gives 127 or 128, 0.333 gives 84 or 85, 0.667 gives 170 or 171).
struct RecordFact {
    int face;
    std::vector<int32_t> corners;
    std::vector<int32_t> mapping;
};

// Quadrilaterals off: one triangle per face, in face order.
const std::vector<RecordFact> kTriangleRecords = {
    {0, {0, 3, 4}, {0, 0, 0, 84, 127, 84}},
    {1, {4, 1, 0}, {127, 84, 127, 0, 0, 0}},
    {2, {1, 4, 5}, {128, 0, 128, 84, 255, 84}},
    {3, {5, 2, 1}, {255, 84, 255, 0, 128, 0}},
    {4, {3, 6, 7}, {0, 85, 0, 170, 127, 170}},
    {5, {7, 4, 3}, {127, 170, 127, 85, 0, 85}},
    {6, {4, 7, 8}, {128, 85, 128, 170, 255, 170}},
    {7, {8, 5, 4}, {255, 170, 255, 85, 128, 85}},
    {8, {6, 9, 10}, {0, 171, 0, 255, 127, 255}},
    {9, {10, 7, 6}, {127, 255, 127, 171, 0, 171}},
    {10, {7, 10, 11}, {128, 171, 128, 255, 255, 255}},
    {11, {11, 8, 7}, {255, 255, 255, 171, 128, 171}},
};
// Quadrilaterals on: each square one quad at its second triangle's place, that triangle's
// corners with the first triangle's far corner put in after the diagonal's start.
const std::vector<RecordFact> kQuadRecords = {
    {1, {4, 1, 0, 3}, {127, 84, 127, 0, 0, 0, 0, 84}},
    {3, {5, 2, 1, 4}, {255, 84, 255, 0, 128, 0, 128, 84}},
    {5, {7, 4, 3, 6}, {127, 170, 127, 85, 0, 85, 0, 170}},
    {7, {8, 5, 4, 7}, {255, 170, 255, 85, 128, 85, 128, 170}},
    {9, {10, 7, 6, 9}, {127, 255, 127, 171, 0, 171, 0, 255}},
    {11, {11, 8, 7, 10}, {255, 255, 255, 171, 128, 171, 128, 255}},
};

// The faces marked for animated textures: Sector01's first square (faces 0 and 1) carries
// group 23 (slot 0), Sector05's third (faces 4 and 5) group 24 (slot 1). Per slot, its sector
// lists: (sector index, record indices).
typedef std::vector<std::pair<int32_t, std::vector<int32_t>>> SlotLists;
const std::vector<std::pair<int32_t, SlotLists>> kAnimatedQuads = {{0, {{0, {0}}}}, {1, {{4, {2}}}}};
const std::vector<std::pair<int32_t, SlotLists>> kAnimatedTriangles = {{0, {{0, {0, 1}}}},
                                                                      {1, {{4, {4, 5}}}}};

// The face attribute block of each smoothing word that the example's sector faces carry:
// (group field, transparency byte, surface byte, low byte).
struct Attributes {
    int32_t group;
    int transparency, surface, low;
};
const std::map<std::vector<int>, Attributes> kAttributes = {
    {{32}, {0, 9, 0, 0}},
    {{23, 32}, {0, 9, 0, 0}},
    {{24, 32}, {0, 9, 0, 0}},
    {{3, 15, 32}, {1, 9, 0, 3}},
    {{9, 12, 32}, {0, 33, 4, 0}},
    {{1, 20, 32}, {6, 9, 0, 1}},
    {{8, 13, 14, 32}, {0, 9, 170, 255}},
};

std::vector<int> GroupsOf(const Face& f) {
    std::vector<int> groups;
    for (int g = 1; g <= 32; ++g)
        if (HasGroup(f, g)) groups.push_back(g);
    return groups;
}

class ExampleExport : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path built(ZETEXP_EXAMPLE_DIR);
        ASSERT_TRUE(fs::exists(built / "oval.json")) << built << " is missing: build the target example_oval";
        // A copy per test: an export writes its settings file into the plug-in configuration folder.
        fs::copy(built, example(), fs::copy_options::recursive);
        fs::create_directories(dir.file("out"));
        const std::string error = scenefile::Load(example() + "/oval.json", scene, choices);
        ASSERT_EQ(error, "");
        ASSERT_TRUE(choices.sectors && choices.carPositions && choices.checkpoints);
        ASSERT_TRUE(choices.background && choices.sky && choices.lensFlare && choices.animTextureFile);
    }

    std::string example() const { return dir.file("example"); }
    std::string track() const { return dir.file("out/oval.zet"); }

    HostRun Export(const Switches& s) {
        return Shell(Quote(ZETEXP_HOST_PATH) + " --module " + Quote(ZETEXP_MODULE_PATH) + " " +
                     Quote(example() + "/oval.json") + " --plugcfg " + Quote(example() + "/plugcfg") +
                     " --cwd " + Quote(dir.file("out")) + " --output " + Quote(track()) +
                     " --quad-optimization " + OnOff(s.quads) + " --checkpoints-enabled " +
                     OnOff(s.checkpoints) + " --animated-textures " + OnOff(s.animated));
    }

    trackfile::DecodeOptions Options(bool checkpoints) const {
        trackfile::DecodeOptions o;
        o.eventsTemplateLength = fs::file_size(example() + "/plugcfg/zetexp.evt");
        o.itaLength = fs::file_size(*choices.animTextureFile);
        o.checkpoints = checkpoints;
        o.baseName = kBaseName;
        o.levelTemplate = fixtures::ReadFileBytes(example() + "/plugcfg/zetexp.ia");
        return o;
    }

    mem::Node* Node(const std::string& name) {
        INode* root = scene.GetRootNode();
        for (int i = 0; i < root->NumberOfChildren(); ++i) {
            auto* n = static_cast<mem::Node*>(root->GetChildNode(i));
            if (n->name == name) return n;
        }
        ADD_FAILURE() << "no node " << name;
        return nullptr;
    }
    // The nodes of a dialog list in the list box's sorted order (the example's names differ in
    // digits and capitals alike, so a plain sort is that order).
    std::vector<mem::Node*> Nodes(std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        std::vector<mem::Node*> nodes;
        for (const std::string& n : names) nodes.push_back(Node(n));
        return nodes;
    }
    static Mesh& MeshOf(mem::Node* node) { return static_cast<TriObject*>(node->object.get())->GetMesh(); }
    static Point3 World(mem::Node* node, const Point3& p) { return node->GetObjTMAfterWSM(0) * p; }
    // A mesh copy after the host's normal build: its face normals and render normals.
    static Mesh Built(mem::Node* node) {
        Mesh m = MeshOf(node);
        m.buildNormals();
        return m;
    }

    void CheckHeaderAndEvents(const Track& t);
    void CheckTextures(const Track& t);
    void CheckSectors(const Track& t, bool quads);
    void CheckVisibility(const Track& t);
    void CheckFixedSections(const Track& t);
    void CheckAnimated(const Track& t, bool on, bool quads);
    void CheckLevel(const Track& t, bool checkpoints);

    fixtures::TempDir dir;
    mem::Scene scene;
    scenefile::Choices choices;
};

void ExampleExport::CheckHeaderAndEvents(const Track& t) {
    const auto size = fs::file_size(track());
    EXPECT_EQ(t.header[0], size);
    EXPECT_EQ(t.header[1], 10u);
    EXPECT_EQ(t.header[2], 48u);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(t.header[3 + i], t.level.headerOffsets[i]) << "header word " << 3 + i;
    EXPECT_EQ(t.header[11], 0x34969FC3u);
    // Each offset is where the next block starts: word 3 after NORMAL EASY ... word 10 after
    // the MEDIUM short level.
    EXPECT_EQ(t.header[3], trackfile::OutputOffset(t.level.normalLevels[0].end));
    EXPECT_EQ(t.header[10], trackfile::OutputOffset(t.level.shortLevels[1].end));

    // Events: the template's whole words, the first twelve under the header, then three zeros.
    const Bytes evt = fixtures::ReadFileBytes(example() + "/plugcfg/zetexp.evt");
    const std::size_t whole = evt.size() - evt.size() % 4;
    ASSERT_EQ(t.events.words.size(), whole);
    EXPECT_EQ(t.events.begin, 0u);
    EXPECT_TRUE(std::equal(evt.begin() + 48, evt.begin() + static_cast<long>(whole), t.events.words.begin() + 48));
    EXPECT_EQ(t.events.end, whole + 3);
}

void ExampleExport::CheckTextures(const Track& t) {
    const trackfile::GeometrySection& g = t.geometry;
    EXPECT_EQ(g.name, std::string(kBaseName) + ".rte");
    EXPECT_EQ(g.trackName, "OVAL");
    // The main material: the first sector's, one texture per submaterial.
    auto* main = static_cast<mem::Material*>(Nodes(*choices.sectors).front()->GetMtl());
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(g.textureCount, main->NumSubMtls());
    for (int i = 0; i < main->NumSubMtls(); ++i) {
        auto* sub = static_cast<mem::Material*>(main->GetSubMtl(i));
        auto* bitmap = dynamic_cast<mem::Bitmap*>(sub->diffuse);
        ASSERT_NE(bitmap, nullptr);
        const std::string name = FileNameOf(bitmap->mapName);
        const auto& record = g.textures[static_cast<std::size_t>(i)];
        EXPECT_EQ(record.fileName, name);
        Bytes field(name.begin(), name.end());
        field.resize(32, 0);
        EXPECT_EQ(record.nameField, field) << name;
        EXPECT_TRUE(g.pixels[static_cast<std::size_t>(i)] == Rgb565Image(bitmap->mapName, 256)) << name;
    }
}

void ExampleExport::CheckSectors(const Track& t, bool quads) {
    const std::vector<mem::Node*> sectors = Nodes(*choices.sectors);
    const trackfile::GeometrySection& g = t.geometry;
    EXPECT_EQ(g.sectorCount, static_cast<int32_t>(sectors.size()));
    ASSERT_EQ(g.sectors.size(), sectors.size());
    for (std::size_t s = 0; s < sectors.size(); ++s) {
        mem::Node* node = sectors[s];
        SCOPED_TRACE(node->name);
        const Mesh& mesh = MeshOf(node);
        Mesh built = Built(node);
        const trackfile::Sector& out = g.sectors[s];

        // Vertices: world positions in 16.16; the box of the unscaled world positions.
        ASSERT_EQ(out.vertices.size(), mesh.verts.size());
        Point3 lo = World(node, mesh.verts[0]), hi = lo;
        for (std::size_t v = 0; v < mesh.verts.size(); ++v) {
            const Point3 w = World(node, mesh.verts[v]);
            EXPECT_EQ(out.vertices[v], Fix(w)) << "vertex " << v;
            lo = Point3(std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z));
            hi = Point3(std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z));
        }
        const std::array<int32_t, 6> box = {Fix(lo.x), Fix(lo.y), Fix(lo.z), Fix(hi.x), Fix(hi.y), Fix(hi.z)};
        EXPECT_EQ(out.box, box);
        // The size word: the diagonal of the extents cut to whole units.
        const int64_t dx = static_cast<int32_t>(hi.x - lo.x), dy = static_cast<int32_t>(hi.y - lo.y),
                      dz = static_cast<int32_t>(hi.z - lo.z);
        EXPECT_EQ(out.sizeWord, static_cast<int32_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy + dz * dz)) * 65536.0));

        // The grid that the records below are worked out for.
        ASSERT_EQ(mesh.faces.size(), kGridFaces.size());
        ASSERT_EQ(mesh.tvFace.size(), kGridFaces.size());
        for (std::size_t j = 0; j < kGridFaces.size(); ++j) {
            const Face& f = mesh.faces[j];
            ASSERT_EQ(std::vector<DWORD>(f.v, f.v + 3), kGridFaces[j]) << "face " << j;
            ASSERT_EQ(std::vector<DWORD>(mesh.tvFace[j].t, mesh.tvFace[j].t + 3), kGridFaces[j]) << "face " << j;
            ASSERT_TRUE(f.getEdgeVis(0) && f.getEdgeVis(1) && !f.getEdgeVis(2)) << "face " << j;
        }
        ASSERT_EQ(mesh.tVerts.size(), 12u);
        for (std::size_t v = 0; v < 12; ++v) {
            ASSERT_EQ(mesh.tVerts[v].x, kGridU[v % 3]) << "texture vertex " << v;
            ASSERT_EQ(mesh.tVerts[v].y, kGridV[v / 3]) << "texture vertex " << v;
        }

        // Face records.
        const std::vector<RecordFact>& records = quads ? kQuadRecords : kTriangleRecords;
        const int32_t faces = mesh.getNumFaces();
        // Every sector of the example is quads made of two triangles each.
        EXPECT_EQ(out.recordCount, quads ? faces / 2 : faces);
        EXPECT_EQ(out.triangleCount, quads ? 0 : faces);
        EXPECT_EQ(out.quadCount, quads ? faces / 2 : 0);
        ASSERT_EQ(out.faces.size(), records.size());
        for (std::size_t k = 0; k < records.size(); ++k) {
            const RecordFact& r = records[k];
            const trackfile::FaceRecord& f = out.faces[k];
            const Face& face = mesh.faces[static_cast<std::size_t>(r.face)];
            SCOPED_TRACE("record " + std::to_string(k) + " (face " + std::to_string(r.face) + ")");
            EXPECT_EQ(f.quad, quads);
            EXPECT_EQ(r.corners, f.indices);
            // Face normal: x and y in 16.16, z raised by the product of (g - 22) over the set
            // groups 23..31 before the scaling.
            double code = 0;
            for (int grp = 23; grp <= 31; ++grp)
                if (HasGroup(face, grp)) code = code == 0 ? grp - 22 : code * (grp - 22);
            const Point3 n = built.getFaceNormal(r.face);
            const Vec3 normal = {Fix(n.x), Fix(n.y), Fix(static_cast<double>(n.z) + code)};
            EXPECT_EQ(f.normal, normal);
            EXPECT_EQ(f.textureIndex, static_cast<int32_t>(face.getMatID() % g.textureCount));
            EXPECT_EQ(f.mapping, r.mapping);
            for (const int32_t m : f.mapping) {
                EXPECT_GE(m, 0);
                EXPECT_LE(m, 255);
            }
            const auto attr = kAttributes.find(GroupsOf(face));
            if (attr == kAttributes.end()) {
                ADD_FAILURE() << "the example has a smoothing word not in the attribute table";
            } else {
                EXPECT_EQ(f.attrGroup, attr->second.group);
                EXPECT_EQ(f.attrTransparency, attr->second.transparency);
                EXPECT_EQ(f.attrSurface, attr->second.surface);
                EXPECT_EQ(f.attrLow, attr->second.low);
            }
        }

        // Vertex normals: the host's render normal of each vertex (the one of group 32 when
        // a vertex has several), untransformed.
        for (int v = 0; v < built.getNumVerts(); ++v) {
            const RVertex& rv = built.getRVert(v);
            Point3 chosen;
            if (rv.normalCount() == 1) chosen = rv.rn.getNormal();
            for (const RNormal& rn : rv.ern)
                if (rn.getSmGroup() & 0x80000000u) chosen = rn.getNormal();
            EXPECT_EQ(out.vertexNormals[static_cast<std::size_t>(v)], Fix(chosen)) << "vertex normal " << v;
        }

        // Luminosity: the vertex weights truncated, one byte each.
        Mesh& m = MeshOf(node);
        const float* weights = m.vertexFloat(VDATA_WEIGHT);
        ASSERT_NE(weights, nullptr);
        Bytes lum;
        for (int v = 0; v < m.getNumVerts(); ++v) lum.push_back(static_cast<uint8_t>(static_cast<int>(weights[v])));
        EXPECT_EQ(out.luminosity, lum);
    }
}

void ExampleExport::CheckVisibility(const Track& t) {
    const std::vector<mem::Node*> sectors = Nodes(*choices.sectors);
    ASSERT_EQ(t.geometry.visibility.size(), sectors.size());
    auto indexOf = [&](const std::string& name) -> int32_t {
        for (std::size_t k = 0; k < sectors.size(); ++k)
            if (sectors[k]->name == name) return static_cast<int32_t>(k);
        ADD_FAILURE() << "no sector " << name;
        return -2;
    };
    for (std::size_t s = 0; s < sectors.size(); ++s) {
        const std::vector<std::string> words = Words(sectors[s]->userProps);
        std::vector<int32_t> want;  // the first word, then the listed sectors
        if (words.empty()) {
            want = {0};
        } else if (words[0] == "DECOR") {
            want = {-1};
        } else if (words[0] == "ALL") {
            want = {static_cast<int32_t>(sectors.size()) - 1};
            for (std::size_t k = 0; k < sectors.size(); ++k)
                if (k != s) want.push_back(static_cast<int32_t>(k));
        } else {
            want = {static_cast<int32_t>(words.size())};
            for (const std::string& w : words) want.push_back(indexOf(w));
        }
        const trackfile::VisibilityList& v = t.geometry.visibility[s];
        std::vector<int32_t> got = {v.first};
        got.insert(got.end(), v.sectors.begin(), v.sectors.end());
        EXPECT_EQ(got, want) << sectors[s]->name << ": " << sectors[s]->userProps;
    }
}

void ExampleExport::CheckFixedSections(const Track& t) {
    // The empty section right after the geometry: "NEANT" masked.
    const Bytes neant = {0x05, 0xB1, 0xBB, 0xBC, 0xB2, 0xAF};
    ASSERT_GE(t.stream.size(), t.geometry.end + neant.size());
    EXPECT_TRUE(std::equal(neant.begin(), neant.end(), t.stream.begin() + static_cast<long>(t.geometry.end)));
    EXPECT_EQ(t.lighting.name, std::string(kBaseName) + ".lum");
    EXPECT_TRUE(t.background.image == Rgb565Image(*choices.background, 256));
    EXPECT_TRUE(t.sky.image == Rgb565Image(*choices.sky, 128));
    EXPECT_TRUE(t.lensFlare == Rgb565Image(*choices.lensFlare, 128));
}

void ExampleExport::CheckAnimated(const Track& t, bool on, bool quads) {
    const trackfile::AnimatedTextureSection& a = t.animated;
    EXPECT_EQ(a.enabled, on);
    if (!on) return;
    EXPECT_EQ(a.name, std::string(kBaseName) + ".ita");
    const Bytes ita = fixtures::ReadFileBytes(*choices.animTextureFile);
    EXPECT_EQ(a.itaWords, Bytes(ita.begin(), ita.begin() + static_cast<long>(ita.size() - ita.size() % 4)));

    // Each record whose face carries a group 23..31 is in the list of its lowest one, under its
    // sector, in write order.
    const std::vector<std::pair<int32_t, SlotLists>>& slots = quads ? kAnimatedQuads : kAnimatedTriangles;
    ASSERT_EQ(a.usedSlots, static_cast<int32_t>(slots.size()));
    ASSERT_EQ(a.groups.size(), slots.size());
    for (std::size_t g = 0; g < slots.size(); ++g) {
        const trackfile::AnimGroup& group = a.groups[g];
        EXPECT_EQ(group.slot, slots[g].first);
        SlotLists got;
        for (const auto& l : group.lists) got.emplace_back(l.sector, l.faces);
        EXPECT_EQ(got, slots[g].second) << "slot " << slots[g].first;
    }
}

void ExampleExport::CheckLevel(const Track& t, bool checkpoints) {
    const trackfile::LevelSection& l = t.level;
    EXPECT_EQ(l.headName, checkpoints ? std::string(kBaseName) + ".lev" : "NEANT");

    // Car starts: the boxes of each direction in list order, at the midpoint of vertices 0
    // and 7 in world space, with face 0's normal after the host's normal build.
    const std::vector<mem::Node*> cars = Nodes(*choices.carPositions);
    for (const char* mode : {"NORMAL", "REVERSE"}) {
        SCOPED_TRACE(mode);
        const trackfile::CarStartBlock& block = std::string(mode) == "NORMAL" ? l.normal.carStarts : l.reverse.carStarts;
        std::vector<trackfile::CarStartRecord> want;
        for (mem::Node* node : cars) {
            if (Words(node->userProps).at(0) != mode) continue;
            const Mesh& mesh = MeshOf(node);
            Point3 mid = World(node, mesh.verts[0]) + World(node, mesh.verts[7]);
            mid = mid / 2.0f;
            trackfile::CarStartRecord r;
            r.position = Fix(mid);
            r.normal = Fix(Built(node).getFaceNormal(0));
            want.push_back(r);
        }
        ASSERT_EQ(want.size(), 8u);
        ASSERT_EQ(block.records.size(), 8u);
        for (std::size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(block.records[i].position, want[i].position) << "car " << i;
            EXPECT_EQ(block.records[i].normal, want[i].normal) << "car " << i;
        }
    }
    if (!checkpoints) return;

    // Checkpoints: in stream order NORMAL 1, 2, 3, 0 and REVERSE 3, 2, 1, 0; corners are face
    // 0's three vertices and then the fourth, in world space.
    const std::vector<mem::Node*> cps = Nodes(*choices.checkpoints);
    const struct {
        const char* mode;
        const trackfile::PathBlock* path;
        std::array<const char*, 4> numbers;
    } plans[] = {{"NORMAL", &l.normal, {"1", "2", "3", "0"}}, {"REVERSE", &l.reverse, {"3", "2", "1", "0"}}};
    for (const auto& plan : plans) {
        for (std::size_t k = 0; k < 4; ++k) {
            SCOPED_TRACE(std::string(plan.mode) + " " + plan.numbers[k]);
            mem::Node* node = nullptr;
            for (mem::Node* n : cps) {
                const std::vector<std::string> w = Words(n->userProps);
                if (w.size() >= 2 && w[0] == plan.mode && w[1] == plan.numbers[k]) node = n;
            }
            ASSERT_NE(node, nullptr);
            const Mesh& mesh = MeshOf(node);
            const Face& f0 = mesh.faces[0];
            const DWORD corners[4] = {f0.v[0], f0.v[1], f0.v[2], 6 - (f0.v[0] + f0.v[1] + f0.v[2])};
            std::array<int32_t, 15> want{};
            for (int c = 0; c < 4; ++c) {
                const Vec3 w = Fix(World(node, mesh.verts[corners[c]]));
                std::copy(w.begin(), w.end(), want.begin() + 3 * c);
            }
            const Vec3 n = Fix(Built(node).getFaceNormal(0));
            std::copy(n.begin(), n.end(), want.begin() + 12);
            EXPECT_EQ(plan.path->checkpoints[k], want);
        }
    }
}

// The switches that change the bytes, each against the scene.
TEST_F(ExampleExport, EverySectionMatchesTheScene) {
    const Switches table[] = {
        {"all on", true, true, true},
        {"quads off", false, true, true},
        {"checkpoints off", true, false, true},
        {"animated textures off", true, true, false},
        {"quads and checkpoints off", false, false, true},
        {"quads and animated textures off", false, true, false},
        {"checkpoints and animated textures off", true, false, false},
        {"all off", false, false, false},
    };
    for (const Switches& s : table) {
        SCOPED_TRACE(s.label);
        fs::remove(track());
        const HostRun run = Export(s);
        ASSERT_EQ(run.status, 0) << run.output;
        Track t;
        try {
            t = trackfile::DecodeTrack(fixtures::ReadFileBytes(track()), Options(s.checkpoints));
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
        CheckHeaderAndEvents(t);
        CheckTextures(t);
        CheckSectors(t, s.quads);
        CheckVisibility(t);
        CheckFixedSections(t);
        CheckAnimated(t, s.animated, s.quads);
        CheckLevel(t, s.checkpoints);
        // Every copied run was compared with the template (the plan reads no byte past its
        // end); with checkpoints off the plan reads bytes 88 to 143 twice and nothing more.
        EXPECT_LE(t.level.templateBytesRead, Options(s.checkpoints).levelTemplate.size());
        if (!s.checkpoints) {
            EXPECT_EQ(t.level.middleRun.bytes, t.level.headRuns.at(0).bytes);
        }
        EXPECT_EQ(t.level.templateBytesRead, s.checkpoints ? 225292u : 144u);
        EXPECT_EQ(t.level.end - t.level.begin, s.checkpoints ? 225292u - 18u * 3u : 855u);
    }
}

// Read straight from the scene: the first quad of the first sector is faces 0 (0, 3, 4) and
// 1 (4, 1, 0), sharing the hidden diagonal 0-4; it stands first, at face 1's place, as face 1's
// corners with face 0's far corner 3 after the edge's start 0.
TEST_F(ExampleExport, FirstQuadTakesTheSecondTrianglesPlaceAndWinding) {
    mem::Node* first = Nodes(*choices.sectors).front();
    const Mesh& mesh = MeshOf(first);
    ASSERT_GE(mesh.getNumFaces(), 2);
    ASSERT_EQ(std::vector<DWORD>(mesh.faces[0].v, mesh.faces[0].v + 3), (std::vector<DWORD>{0, 3, 4}));
    ASSERT_EQ(std::vector<DWORD>(mesh.faces[1].v, mesh.faces[1].v + 3), (std::vector<DWORD>{4, 1, 0}));
    const HostRun run = Export({"all on", true, true, true});
    ASSERT_EQ(run.status, 0) << run.output;
    const Track t = trackfile::DecodeTrack(fixtures::ReadFileBytes(track()), Options(true));
    const trackfile::FaceRecord& quad = t.geometry.sectors.at(0).faces.at(0);
    EXPECT_TRUE(quad.quad);
    EXPECT_EQ(quad.indices, (std::vector<int32_t>{4, 1, 0, 3}));
    // Face 1 carries the start banner's group 23: z raised by 1.
    EXPECT_EQ(quad.normal[2] / 65536, std::lround(Built(first).getFaceNormal(1).z) + 1);
}

// The README's main command: the same arguments, relative to the folder it runs in, and the
// default plug-in module next to the host.
TEST_F(ExampleExport, TheMainCommandsTrackDecodes) {
    const fs::path work = dir.file("readme");
    const std::string example = "build/main/examples/oval";
    fs::create_directories(work / example);
    fs::copy(ZETEXP_EXAMPLE_DIR, work / example, fs::copy_options::recursive);
    fs::create_directories(work / "out");
    const HostRun run = Shell("cd " + Quote(work.string()) + " && " + Quote(ZETEXP_HOST_PATH) + " " + example +
                              "/oval.json --plugcfg " + example + "/plugcfg --cwd out --output out/oval.zet");
    ASSERT_EQ(run.status, 0) << run.output;
    const Bytes file = fixtures::ReadFileBytes((work / "out/oval.zet").string());
    Track readme;
    try {
        readme = trackfile::DecodeTrack(file, Options(true));
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
    EXPECT_TRUE(readme.animated.enabled);
    EXPECT_EQ(readme.geometry.sectors.at(0).quadCount, 6);

    // The same track as the scene file's own choices give from this test's copy, up to the padding.
    const HostRun mine = Export({"all on", true, true, true});
    ASSERT_EQ(mine.status, 0) << mine.output;
    const Track t = trackfile::DecodeTrack(fixtures::ReadFileBytes(track()), Options(true));
    ASSERT_EQ(readme.level.end, t.level.end);
    EXPECT_TRUE(std::equal(t.stream.begin(), t.stream.begin() + static_cast<long>(t.level.end), readme.stream.begin()));
}

}  // namespace

