// Resource scripts, read by the Win32 stand-in's reader as it reads zetexp.rc, with the files
// zetexp.rc includes at hand.
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "rc_reader.h"

extern "C" const char* const zetexp_rc_includes[];

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> errors;
    zetwin32::ReadResourceScript(text, "fuzz.rc", zetexp_rc_includes, errors);
    for (const std::string& e : errors) {
        if (!fuzzutil::IsOneLine(e)) fuzzutil::Fail("resource script refused without one line: [" + e + "]");
        if (e.rfind("fuzz.rc: ", 0) != 0) fuzzutil::Fail("refusal does not start with the file: " + e);
    }
    return 0;
}
