// TGA files, read as the exporter reads them: the background (256x256) and the sky (128x128)
// as square images, and a texture of the main material through the texture table.
#include "fuzz_util.h"

namespace {

void SquareImage(const uint8_t* data, std::size_t size, int edge) {
    fixtures::ExporterHarness x;
    const std::string path = x.dir.file("image.tga");
    fuzzutil::WriteInput(path, data, size);
    fuzzutil::CheckOutcome(x.exp.WriteSquareTexture(CStr(path), edge), x, path, "WriteSquareTexture");
}

void TextureTable(const uint8_t* data, std::size_t size) {
    fixtures::ExporterHarness x;
    const std::string path = x.dir.file("image.tga");
    fuzzutil::WriteInput(path, data, size);
    mem::Node* sector = x.scene.AddMeshNode("Sector01", "ALL");
    sector->material = x.scene.AddMultiMaterial("Track", {path});
    x.AddSector(sector);
    // The texture table names the file without its folder.
    fuzzutil::CheckOutcome(x.exp.ExportTextures(), x, "image.tga", "ExportTextures");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    SquareImage(data, size, 256);
    SquareImage(data, size, 128);
    TextureTable(data, size);
    return 0;
}
