// Track files, read by the tests' own decoder: unscrambled, checked block by block and walked
// section by section with the example's templates, as the example's tests decode the track
// that zetexp-host writes. A file is either decoded or refused with TrackFormatError; any
// other exception escapes and stops the run.
#include <filesystem>

#include "fuzz_util.h"
#include "trackfile.h"

namespace {

// The decoder's options for the example: its templates' lengths and the level template.
trackfile::DecodeOptions ExampleOptions(bool checkpoints) {
    namespace fs = std::filesystem;
    const fs::path example(ZETEXP_EXAMPLE_DIR);
    trackfile::DecodeOptions o;
    std::error_code ec;
    const auto evt = fs::file_size(example / "plugcfg" / "zetexp.evt", ec);
    if (!ec) o.eventsTemplateLength = static_cast<std::size_t>(evt);
    const auto ita = fs::file_size(example / "oval.ita", ec);
    if (!ec) o.itaLength = static_cast<std::size_t>(ita);
    o.checkpoints = checkpoints;
    o.baseName = "oval";
    if (fs::exists(example / "plugcfg" / "zetexp.ia"))
        o.levelTemplate = fixtures::ReadFileBytes((example / "plugcfg" / "zetexp.ia").string());
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const trackfile::DecodeOptions withCheckpoints = ExampleOptions(true);
    static const trackfile::DecodeOptions without = ExampleOptions(false);
    for (const trackfile::DecodeOptions* o : {&withCheckpoints, &without}) {
        try {
            trackfile::DecodeTrack(data, size, *o);
        } catch (const trackfile::TrackFormatError&) {
        }
    }
    return 0;
}
