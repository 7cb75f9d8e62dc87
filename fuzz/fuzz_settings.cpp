// The settings file zetExp.cfg, read by LoadConfig from the plug-in configuration folder.
// Whatever it holds, every path read is one that the file can carry again, and saving the
// settings read and reading them back gives the same settings.
#include "fuzz_util.h"

namespace {

struct Settings {
    std::string background, sky, lensFlare, anim;
    int animOn, quad, checkpoints;
    bool operator!=(const Settings& o) const {
        return background != o.background || sky != o.sky || lensFlare != o.lensFlare ||
               anim != o.anim || animOn != o.animOn || quad != o.quad || checkpoints != o.checkpoints;
    }
};

Settings Of(const ZetExp& e) {
    return {e.backgroundTexture.data(), e.skyTexture.data(), e.lensFlareTexture.data(),
            e.animTextureFile.data(), e.animTexturesEnabled, e.quadOptimization, e.checkpointsEnabled};
}

// Empty (never read) or ending in a '.' and three characters, the '.' being the first.
bool Carried(const std::string& path) {
    return path.empty() || (path.size() <= 255 && path.find('.') == path.size() - 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fixtures::ExporterHarness x;
    fuzzutil::WriteInput(x.dir.file("zetExp.cfg"), data, size);
    x.exp.LoadConfig();
    const Settings read = Of(x.exp);
    for (const std::string* p : {&read.background, &read.sky, &read.lensFlare, &read.anim})
        if (!Carried(*p)) fuzzutil::Fail("LoadConfig took a path the file cannot carry: " + *p);

    // The three images are always set together with the dialog's OK; a file read whole or in
    // part gives them or leaves them empty, and SaveConfig is only asked to write what a
    // dialog could accept.
    if (read.background.empty() || read.sky.empty() || read.lensFlare.empty()) return 0;
    if (read.anim.empty() && read.animOn != 0) return 0;
    x.exp.SaveConfig();
    if (x.HasErrorFile()) fuzzutil::Fail("SaveConfig refused what LoadConfig read: " + x.ErrorFileContent());
    ZetExp again;
    again.ip = &x.scene;
    again.LoadConfig();
    // Switches are written as 0 or 1.
    Settings expected = read;
    expected.animOn = read.anim.empty() ? 0 : (read.animOn != 0);
    expected.quad = read.quad != 0;
    expected.checkpoints = read.checkpoints != 0;
    if (Of(again) != expected) fuzzutil::Fail("settings read back differ from those saved");
    return 0;
}
