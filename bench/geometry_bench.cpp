// Sector export speed: a track of 190 sectors, each a grid of quadrilaterals modelled as
// triangle pairs, exported with quadrilateral optimisation on. The faces come in the pairing's
// worst order: every first half of a sector before any second half, so that all first halves
// wait at once. Faces per second and time per sector should stay flat as faces grow.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "memscene.h"
#include "zetexp.h"

namespace {

const int kSectors = 190;

// A grid of side x side cells, each cell two triangles sharing a hidden diagonal.
void GridMesh(Mesh& m, int side) {
    const int row = side + 1;
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x) {
            m.verts.push_back(Point3(static_cast<float>(x), static_cast<float>(y), 0.0f));
            m.tVerts.push_back(UVVert(static_cast<float>(x) / side, static_cast<float>(y) / side, 0.0f));
        }
    std::vector<Face> first, second;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const DWORD a = static_cast<DWORD>(y * row + x), b = a + 1;
            const DWORD c = a + static_cast<DWORD>(row) + 1, d = a + static_cast<DWORD>(row);
            Face f1, f2;
            f1.setVerts(a, b, c);
            f1.setEdgeVisFlags(1, 1, 0);  // diagonal c-a hidden
            f2.setVerts(c, d, a);
            f2.setEdgeVisFlags(1, 1, 0);  // diagonal a-c hidden
            f1.setSmGroup(0x80000000u);
            f2.setSmGroup(0x80000000u);
            first.push_back(f1);
            second.push_back(f2);
        }
    m.faces = first;
    m.faces.insert(m.faces.end(), second.begin(), second.end());
    m.tvFace.resize(m.faces.size());
    for (std::size_t i = 0; i < m.faces.size(); ++i)
        m.tvFace[i].setTVerts(m.faces[i].v[0], m.faces[i].v[1], m.faces[i].v[2]);
    m.setWeights(std::vector<float>(m.verts.size(), 128.0f));
}

void BM_ExportSectors(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    mem::Scene scene;
    mem::Material* mtl = scene.AddMultiMaterial("main", {"a.tga"});
    ZetExp exp;
    exp.ip = &scene;
    exp.mainMtl = mtl;
    exp.textureCount = 1;
    exp.SetQuadOptimization(1);
    for (int i = 0; i < kSectors; ++i) {
        mem::Node* node = scene.AddMeshNode("S" + std::to_string(i));
        node->material = mtl;
        GridMesh(node->MakeMesh(), side);
        exp.sectorNodes.push_back(node);
    }
    exp.SetSectorCount(kSectors);
    const int64_t facesPerSector = 2LL * side * side;

    for (auto _ : state) {
        exp.tmpFile.reset(std::tmpfile());
        if (exp.ExportSectors() != 0) state.SkipWithError("export failed");
        scene.progress.clear();
    }
    const double faces = static_cast<double>(facesPerSector) * kSectors;
    state.counters["faces_per_sector"] = static_cast<double>(facesPerSector);
    state.counters["faces_per_second"] =
        benchmark::Counter(faces, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["seconds_per_sector"] = benchmark::Counter(
        kSectors, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ExportSectors)->Arg(8)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
