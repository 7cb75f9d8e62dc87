// The level template zetexp.ia in the plug-in configuration folder, read by the level-data
// writer with the checkpoints switch off (placeholder plan) and on (full plan). The scene has
// no car positions or checkpoints, so a template that is accepted ends in the refusal of the
// missing nodes: what is fuzzed is the reading.
#include "fuzz_util.h"

namespace {

void Levels(const uint8_t* data, std::size_t size, bool checkpoints) {
    fixtures::ExporterHarness x;
    fuzzutil::WriteInput(x.dir.file("zetexp.ia"), data, size);
    x.exp.checkpointsEnabled = checkpoints ? 1 : 0;
    const int result = x.exp.ExportLevels();
    const std::string content = x.ErrorFileContent();
    if (result != 1 || content.empty() || content.back() != '\n' ||
        !fuzzutil::IsOneLine(content.substr(0, content.size() - 1)))
        fuzzutil::Fail("ExportLevels without nodes did not refuse with one line: [" + content + "]");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Levels(data, size, false);
    Levels(data, size, true);
    return 0;
}
