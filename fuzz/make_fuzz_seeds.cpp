// Writes the seed corpus of every fuzz target: one folder per target under OUT, each holding
// valid inputs of its reader.
//
//   make_fuzz_seeds OUT SOURCE_DIR EXAMPLE_DIR
//
// SOURCE_DIR is the repository (the example scene file and zetexp.rc); EXAMPLE_DIR is the
// example's folder as the build makes it (templates, .ita). The track seed is not made here:
// scripts/fuzz.sh exports the example with zetexp-host and adds it.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "fixtures.h"

namespace fs = std::filesystem;
using fixtures::Bytes;

namespace {

void Put(const fs::path& folder, const std::string& name, const Bytes& bytes) {
    fs::create_directories(folder);
    fixtures::WriteFileBytes((folder / name).string(), bytes);
}

void Copy(const fs::path& from, const fs::path& folder) {
    fs::create_directories(folder);
    fs::copy_file(from, folder / from.filename(), fs::copy_options::overwrite_existing);
}

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The settings file SaveConfig writes for these paths and switches.
Bytes Settings(const char* anim, int animOn, int quad, int checkpoints) {
    fixtures::ExporterHarness x;
    x.exp.backgroundTexture = "C:\\maps\\oval_background.tga";
    x.exp.skyTexture = "C:\\maps\\oval_sky.tga";
    x.exp.lensFlareTexture = "flare.tga";
    x.exp.animTextureFile = anim;
    x.exp.animTexturesEnabled = animOn;
    x.exp.quadOptimization = quad;
    x.exp.checkpointsEnabled = checkpoints;
    x.exp.SaveConfig();
    return fixtures::ReadFileBytes(x.dir.file("zetExp.cfg"));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_fuzz_seeds OUT SOURCE_DIR EXAMPLE_DIR\n");
        return 2;
    }
    const fs::path out(argv[1]), source(argv[2]), example(argv[3]);
    try {
        fixtures::TempDir scratch;
        const fs::path tga = out / "fuzz_tga";
        Put(tga, "edge256.tga", fixtures::WriteSquareTga(scratch.file("a.tga"), 256));
        Put(tga, "edge128.tga", fixtures::WriteSquareTga(scratch.file("b.tga"), 128));
        fixtures::TgaSpec mapped;  // an image ID and a colour map before the pixels
        mapped.width = mapped.height = 256;
        mapped.idLength = 5;
        mapped.colourMapType = 1;
        mapped.colourMapLength = 2;
        mapped.colourMapEntrySize = 24;
        mapped.mapBytes = Bytes(6, 0x40);
        Put(tga, "mapped256.tga", fixtures::TgaBytes(mapped));

        Copy(example / "plugcfg" / "zetexp.evt", out / "fuzz_events");
        Put(out / "fuzz_events", "minimum.evt",
            fixtures::MakePatternFile(scratch.file("c.evt"), 50, 1));

        Copy(example / "plugcfg" / "zetexp.ia", out / "fuzz_levels");
        Put(out / "fuzz_levels", "placeholder.ia",
            fixtures::MakePatternFile(scratch.file("d.ia"), 144, 2));

        Copy(example / "oval.ita", out / "fuzz_ita");
        Put(out / "fuzz_ita", "three.ita",
            fixtures::MakeItaFile(scratch.file("e.ita"), {3, 1, 2, 3, 4, 5}, 2));

        Put(out / "fuzz_settings", "no_anim.cfg", Settings("", 0, 1, 0));
        Put(out / "fuzz_settings", "anim.cfg", Settings("D:\\oval.ita", 1, 0, 1));

        Copy(source / "examples" / "oval" / "oval.json", out / "fuzz_scene");
        Copy(source / "examples" / "oval" / "oval.json", out / "fuzz_json");
        Put(out / "fuzz_json", "values.json",
            BytesOf("[-0, 1.5e-3, 18446744073709551616, -9223372036854775808, 4.9e-324, 1E+2,"
                    " \"\\u00e9\\ud83d\\ude00\\n\xc3\xa9\", {\"k\": [true, false, null]}]"));
        Copy(source / "zetexp" / "resources" / "zetexp.rc", out / "fuzz_rc");
        fs::create_directories(out / "fuzz_track");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_fuzz_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
