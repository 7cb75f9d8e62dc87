// The sections that do not depend on the scene: events copied from the game's events template,
// the empty sections, the lighting values, and the background, sky and lens-flare images.
#include "sections/section_io.h"
#include "trackstream.h"
#include "zetexp.h"

namespace {
const char kEventsFileName[] = "zetexp.evt";
// The track file's header is written over the stream's first 48 bytes, which are the events
// template's first twelve words: a shorter template would lose the sections behind it.
const long kEventsMinimumBytes = 48;

// What an absent section holds.
const char kEmptySectionName[] = "NEANT";

const char kLightingExtension[] = ".lum";
// Lighting values. The third to fifth are a unit light direction in 16.16 fixed point
// (0.6986, 0.5699, -0.4327); 65280 is 0xFF00.
const int32_t kLightingValues[14] = {1,  7000, 45781, 37347, -28358, 25, 65,
                                     4500, 30, 65280, 65280, 65280, 0,  0};

// Background: the values before its name, the name, three words, its fixed texture name in a
// 40-byte field, three words, then the 256x256 image.
const int32_t kBackgroundHead[6] = {2147483647, -50, -200000, -180, 1, 0};
const char kBackgroundName[] = "Fond";
const char kBackgroundTextureName[] = "sky_bg.tga";
const int kBackgroundEdge = 256;

const int32_t kSkyHead[8] = {-2500, 20900, 19, 52000000, 10, -5000, 0, 0};
const char kSkyName[] = "ciel";
const char kSkyTextureName[] = "sky_";
const int kSkyEdge = 128;

const int kLensFlareEdge = 128;

// Around each image name: three words before the 40-byte field, three after.
const int32_t kImageNameBefore[3] = {1, 1, 1};
const int32_t kImageNameAfter[3] = {255, 255, 1};
const std::size_t kImageNameField = 40;

template <std::size_t N>
void WriteWords(FILE* out, const int32_t (&values)[N]) {
    for (int32_t v : values) track::WriteInt32(out, v);
}
}  // namespace

int ZetExp::ExportEvents() {
    InputFile in;
    if (sections::OpenGameFile(*this, in, PluginConfigPath(kEventsFileName).data(),
                               kEventsFileName, kEventsMinimumBytes) != 0)
        return 1;
    FILE* out = tmpFile.get();
    const CopyResult copied = sections::CopyWholeWords(in, out);
    in.Close();
    if (copied != CopyResult::Copied)
        return ReportCopyFailure(*this, copied, kEventsFileName);
    for (int i = 0; i < 3; ++i) track::WriteByte(out, 0);
    return 0;
}

int ZetExp::ExportEmptySection1() { return WriteString(kEmptySectionName); }
int ZetExp::ExportEmptySection2() { return WriteString(kEmptySectionName); }
int ZetExp::ExportEmptySection3() { return WriteString(kEmptySectionName); }

int ZetExp::ExportLighting() {
    if (WriteString((baseName + kLightingExtension).data()) != 0) return 1;
    WriteWords(tmpFile.get(), kLightingValues);
    return 0;
}

int ZetExp::ExportBackground() {
    FILE* out = tmpFile.get();
    WriteWords(out, kBackgroundHead);
    if (WriteString(kBackgroundName) != 0) return 1;
    WriteWords(out, kImageNameBefore);
    track::WriteRawField(out, kBackgroundTextureName, kImageNameField);
    WriteWords(out, kImageNameAfter);
    return WriteSquareTexture(backgroundTexture, kBackgroundEdge) != 0 ? 1 : 0;
}

int ZetExp::ExportSky() {
    FILE* out = tmpFile.get();
    WriteWords(out, kSkyHead);
    if (WriteString(kSkyName) != 0) return 1;
    WriteWords(out, kImageNameBefore);
    track::WriteRawField(out, kSkyTextureName, kImageNameField);
    WriteWords(out, kImageNameAfter);
    return WriteSquareTexture(skyTexture, kSkyEdge) != 0 ? 1 : 0;
}

int ZetExp::ExportLensFlare() {
    return WriteSquareTexture(lensFlareTexture, kLensFlareEdge) != 0 ? 1 : 0;
}
