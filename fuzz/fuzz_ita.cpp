// The animated-textures description (.ita) that the user chose, copied into the track stream
// by the animated-textures writer, with faces of two animated smoothing groups to assign.
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fixtures::ExporterHarness x;
    const std::string path = x.dir.file("anim.ita");
    fuzzutil::WriteInput(path, data, size);
    x.exp.animTexturesEnabled = 1;
    x.exp.animTextureFile = CStr(path);
    // Group 23 on face records 0 and 1 of sector 0, group 25 on face record 4 of sector 1.
    x.exp.groupLists[0].reset(new GroupFaceList{{0, 0, 1}});
    x.exp.groupLists[2].reset(new GroupFaceList{{}, {1, 4}});
    fuzzutil::CheckOutcome(x.exp.ExportAnimatedTextures(), x, "", "ExportAnimatedTextures");
    return 0;
}
