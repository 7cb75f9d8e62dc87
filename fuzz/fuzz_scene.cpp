// Scene files of the headless host, loaded as zetexp-host loads them, then the dialog lists
// checked against the scene as the host does before it plays them.
#include "fuzz_util.h"
#include "scenefile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fixtures::TempDir dir;
    const std::string path = dir.file("scene.json");
    fuzzutil::WriteInput(path, data, size);
    mem::Scene scene;
    scenefile::Choices choices;
    const std::string error = scenefile::Load(path, scene, choices);
    if (!error.empty()) {
        if (!fuzzutil::IsOneLine(error)) fuzzutil::Fail("scene file refused without one line: [" + error + "]");
        if (error.find("scene.json") == std::string::npos) fuzzutil::Fail("refusal does not name the file: " + error);
        return 0;
    }
    for (const auto* names : {&choices.sectors, &choices.carPositions, &choices.checkpoints})
        if (*names) scenefile::NamesNotOffered(scene, **names);
    return 0;
}
