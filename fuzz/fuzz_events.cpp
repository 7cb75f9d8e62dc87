// The events template zetexp.evt in the plug-in configuration folder, copied into the track
// stream by the events writer.
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fixtures::ExporterHarness x;
    fuzzutil::WriteInput(x.dir.file("zetexp.evt"), data, size);
    const int result = x.exp.ExportEvents();
    fuzzutil::CheckOutcome(result, x, "zetexp.evt", "ExportEvents");
    // Accepted: its whole words, then three zero bytes.
    if (result == 0 && x.StreamBytes().size() != size / 4 * 4 + 3)
        fuzzutil::Fail("events section of the wrong length");
    return 0;
}
