// What the fuzz targets share: the input written to a file for the readers that take a path,
// and the check that a refusal left exactly one line in the error file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fixtures.h"

namespace fuzzutil {

// Stops the run loudly: libFuzzer keeps the input that got here.
[[noreturn]] inline void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    std::abort();
}

// Writes the input to `path` as it is. A file that cannot be written would test nothing.
inline void WriteInput(const std::string& path, const uint8_t* data, std::size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) Fail("cannot write " + path);
    const bool ok = (size == 0 || std::fwrite(data, 1, size, f) == size);
    if (std::fclose(f) != 0 || !ok) Fail("cannot write " + path);
}

// Whether `text` is one non-empty line: no line break inside, no zero byte.
inline bool IsOneLine(const std::string& text) {
    return !text.empty() && text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// A writer's result against the error file it leaves: 0 with no error file, 1 with one line
// that holds `mustName` (the file it refused).
inline void CheckOutcome(int result, const fixtures::ExporterHarness& x, const std::string& mustName,
                         const char* writer) {
    const std::string content = x.ErrorFileContent();
    if (result == 0) {
        if (x.HasErrorFile()) Fail(std::string(writer) + " succeeded but reported: " + content);
        return;
    }
    if (result != 1) Fail(std::string(writer) + " returned " + std::to_string(result));
    if (content.empty() || content.back() != '\n' || !IsOneLine(content.substr(0, content.size() - 1)))
        Fail(std::string(writer) + " refused without one clear line: [" + content + "]");
    if (content.find(mustName) == std::string::npos)
        Fail(std::string(writer) + " refused without naming " + mustName + ": " + content);
}

}  // namespace fuzzutil
