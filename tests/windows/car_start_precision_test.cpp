// Car start positions on the 32-bit build: the midpoint of vertices 0 and 7 is a value of the
// host's single-precision Point3 when it is turned into 16.16 (the build computes in SSE
// registers, not in the x87's extended precision), so the record's words are those of the
// Linux build.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "memscene.h"
#include "wintest.h"
#include "zetexp.h"

namespace {

int32_t Word(const std::string& bytes, std::size_t at) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return static_cast<int32_t>(u);
}

}  // namespace

// Vertex 0 at 256 and vertex 7 at -2^-30 on every axis: in single precision their sum is 256,
// so the midpoint is 128, 8388608 in 16.16. Carried in extended precision the midpoint stays
// just below 128 and would be truncated to 8388607.
TEST(CarStartPrecisionTest, MidpointIsASinglePrecisionValue) {
    wintest::ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    mem::Scene scene;
    scene.pluginConfigDir = dir.path;
    ZetExp exporter;
    exporter.ip = &scene;
    exporter.currentDir = dir.path.c_str();
    exporter.tmpPath = (dir.path + "zetExp.tmp").c_str();
    const std::string streamPath = dir.path + "stream.bin";
    exporter.tmpFile.reset(std::fopen(streamPath.c_str(), "w+b"));
    ASSERT_TRUE(exporter.tmpFile);

    const float tiny = -9.31322574615478515625e-10f;  // -2^-30
    for (int i = 0; i < 8; ++i) {
        mem::Node* node = scene.AddMeshNode("car" + std::to_string(i), "NORMAL");
        Mesh& mesh = node->MakeMesh();
        mesh.verts.assign(8, Point3(0.0f, 0.0f, 0.0f));
        mesh.verts[0] = Point3(256.0f, 256.0f, 256.0f);
        mesh.verts[7] = Point3(tiny, tiny, tiny);
        Face face;
        face.setVerts(0, 1, 2);
        mesh.faces.push_back(face);
        exporter.carPositionNodes.push_back(node);
    }
    ASSERT_EQ(exporter.ExportCarStartPositions("NORMAL"), 0);
    exporter.tmpFile.reset();

    const std::string stream = wintest::ReadBytes(streamPath);
    ASSERT_EQ(stream.size(), 292u);
    for (int record = 0; record < 8; ++record)
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(Word(stream, 4 + 36 * static_cast<std::size_t>(record) + 4 * static_cast<std::size_t>(axis)),
                      8388608)
                << "record " << record << " axis " << axis;
}
