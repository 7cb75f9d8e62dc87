// The events a JSON event (SAX) handler is given, recorded as one line each, so that two readers
// of the same text can be compared: the scene file's own reader (jsonreader.h) and the JSON
// library's. Numbers are recorded by their kind and exact value (a double by its bits), strings
// and keys byte for byte. Used by the tests and the fuzz target that hold the two to the same
// events.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "jsonreader.h"

namespace jsonevents {

class Recorder {
public:
    using number_integer_t = std::int64_t;
    using number_unsigned_t = std::uint64_t;
    using number_float_t = double;
    using string_t = std::string;
    using binary_t = nlohmann::json::binary_t;

    bool null() { return Add("null"); }
    bool boolean(bool b) { return Add(b ? "true" : "false"); }
    bool number_integer(number_integer_t n) { return Add("integer " + std::to_string(n)); }
    bool number_unsigned(number_unsigned_t n) { return Add("unsigned " + std::to_string(n)); }
    bool number_float(number_float_t d, const string_t&) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        char text[64];
        std::snprintf(text, sizeof text, "double %.17g bits %016llx", d, static_cast<unsigned long long>(bits));
        return Add(text);
    }
    bool string(string_t& s) { return Add("string \"" + Bytes(s) + "\""); }
    bool binary(binary_t&) { return Add("binary"); }
    bool start_object(std::size_t) { return Add("{"); }
    bool start_array(std::size_t) { return Add("["); }
    bool key(string_t& k) { return Add("key \"" + Bytes(k) + "\""); }
    bool end_object() { return Add("}"); }
    bool end_array() { return Add("]"); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    std::vector<std::string> events;

private:
    bool Add(std::string e) {
        events.push_back(std::move(e));
        return true;
    }
    // Every byte outside printable ASCII (and the quote and backslash) as \xHH.
    static std::string Bytes(const std::string& s) {
        std::string out;
        for (const char c : s) {
            const unsigned char u = static_cast<unsigned char>(c);
            if (u >= 0x20 && u < 0x7F && c != '"' && c != '\\') {
                out += c;
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", u);
                out += hex;
            }
        }
        return out;
    }
};

// What a reader made of a text: whether it took it, and its events (up to the fault, if any).
struct Outcome {
    bool accepted = false;
    std::vector<std::string> events;
};

inline Outcome ByLibrary(const std::string& text) {
    Recorder r;
    Outcome o;
    o.accepted = nlohmann::json::sax_parse(text, &r);
    o.events = std::move(r.events);
    return o;
}

// The scene file's reader over the text held whole.
inline Outcome ByOwnReader(const std::string& text) {
    Recorder r;
    jsonread::Chars chars(text);
    Outcome o;
    o.accepted = jsonread::FastReader<Recorder>(chars, r).Read();
    o.events = std::move(r.events);
    return o;
}

// The scene file's reader over the text as a file read through a buffer of `bufferSize` bytes,
// so that values straddle the buffer's refills.
inline Outcome ByOwnReaderFromFile(const std::string& text, std::size_t bufferSize) {
    Recorder r;
    Outcome o;
    std::FILE* f = std::tmpfile();
    if (!f || (!text.empty() && std::fwrite(text.data(), 1, text.size(), f) != text.size()) ||
        std::fseek(f, 0, SEEK_SET) != 0) {
        if (f) std::fclose(f);
        o.events.push_back("cannot make a temporary file");
        return o;
    }
    jsonread::Chars chars(f, text.size(), bufferSize);
    o.accepted = jsonread::FastReader<Recorder>(chars, r).Read() && !chars.ReadFailed();
    o.events = std::move(r.events);
    std::fclose(f);
    return o;
}

}  // namespace jsonevents
