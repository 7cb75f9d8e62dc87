// The scene file's JSON reader against the JSON library's event reader: the same bytes must be
// taken or refused by both, with the same events and values (whole numbers by kind and value,
// doubles bit for bit, strings and keys byte for byte), whether the text is held whole or read
// from a file through a small buffer.
#include <string>

#include "fuzz_util.h"
#include "jsonevents.h"

namespace {

std::string Show(const jsonevents::Outcome& o) {
    std::string s = o.accepted ? "accepted:" : "refused:";
    for (const std::string& e : o.events) s += "\n  " + e;
    return s;
}

void Same(const jsonevents::Outcome& expected, const jsonevents::Outcome& got, const char* how) {
    if (got.accepted != expected.accepted || got.events != expected.events) {
        fuzzutil::Fail(std::string("the reader (") + how + ") differs from the library\nlibrary " +
                       Show(expected) + "\nreader " + Show(got));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const jsonevents::Outcome library = jsonevents::ByLibrary(text);
    Same(library, jsonevents::ByOwnReader(text), "text held whole");
    // A buffer of 1 to 256 bytes, so that every kind of value meets a refill, both where the
    // reader scans a token in place (buffers of 64 bytes and more) and where it cannot.
    const std::size_t buffer = size == 0 ? 1 : 1 + data[size - 1];
    Same(library, jsonevents::ByOwnReaderFromFile(text, buffer), "file");
    return 0;
}
