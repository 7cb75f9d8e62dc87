// The scene file's JSON reader: the characters of the text (held whole, or a file read through a
// bounded buffer) and a reader that gives the events of the JSON library's event (SAX) interface
// to a handler. Its own, for speed: the scene's meshes are millions of small numbers.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace jsonread {

// The characters of the scene file as the JSON reader takes them: a text held whole, or a file
// read through a bounded buffer, never past the length it had when it was opened.
class Chars {
public:
    explicit Chars(const std::string& text)
        : pos(text.data()), end(text.data() + text.size()), start(text.data()) {}
    // `bufferSize`: how much of the file is held at a time.
    Chars(std::FILE* f, unsigned long long n, std::size_t bufferSize = std::size_t{1} << 20)
        : file(f), remaining(n), length(n), buffer(bufferSize) {}

    bool AtEnd() { return pos == end && !Refill(); }
    char Get() const { return *pos; }
    void Next() { ++pos; }
    bool ReadFailed() const { return readFailed; }
    // Back to the first character, to read the text again; false when it cannot be.
    bool Rewind() {
        if (!file) {
            pos = start;
            return true;
        }
        if (readFailed || std::fseek(file, 0, SEEK_SET) != 0) return false;
        remaining = length;
        pos = end = nullptr;
        return true;
    }

private:
    bool Refill() {
        if (!file || remaining == 0 || readFailed) return false;
        const std::size_t want =
            remaining < buffer.size() ? static_cast<std::size_t>(remaining) : buffer.size();
        const std::size_t got = std::fread(buffer.data(), 1, want, file);
        if (got == 0) {
            // A file cut short while read ends where it ends; an error of the device refuses it.
            readFailed = std::ferror(file) != 0;
            remaining = 0;
            return false;
        }
        remaining -= got;
        pos = buffer.data();
        end = pos + got;
        return true;
    }

    const char* pos = nullptr;
    const char* end = nullptr;
    const char* start = nullptr;  // of a text held whole
    std::FILE* file = nullptr;
    unsigned long long remaining = 0;
    unsigned long long length = 0;  // of the file when opened
    std::vector<char> buffer;
    bool readFailed = false;
};


// A JSON reader for the scene file that gives the events of the JSON library's event interface
// to the same handler, several times faster than the library's own: the scene's meshes are
// millions of small numbers. It takes exactly the texts the library takes (RFC 8259 with the
// library's checks: UTF-8 in strings, a byte-order mark at the start, no number that overflows
// a double) and computes the same values: whole numbers that fit 64 bits as whole numbers,
// every other number as strtod reads it. It stops at the first fault of the text; the library
// then reads the text again for its message.
template <class Handler>
class FastReader {
public:
    FastReader(Chars& c, Handler& h) : in(c), handler(h) {}

    // True when the whole text is one valid JSON value.
    bool Read() {
        if (!in.AtEnd() && static_cast<unsigned char>(in.Get()) == 0xEF) {
            // A byte-order mark, and only that, may come first.
            in.Next();
            if (!Take('\xBB') || !Take('\xBF')) return false;
        }
        std::vector<char> open;  // '{' or '[' of each open container
        for (;;) {
            // A value.
            SkipSpace();
            if (in.AtEnd()) return false;
            switch (in.Get()) {
                case '{':
                    in.Next();
                    handler.start_object(static_cast<std::size_t>(-1));
                    SkipSpace();
                    if (!in.AtEnd() && in.Get() == '}') {
                        in.Next();
                        handler.end_object();
                        break;
                    }
                    open.push_back('{');
                    if (!Key()) return false;
                    continue;
                case '[':
                    in.Next();
                    handler.start_array(static_cast<std::size_t>(-1));
                    SkipSpace();
                    if (!in.AtEnd() && in.Get() == ']') {
                        in.Next();
                        handler.end_array();
                        break;
                    }
                    open.push_back('[');
                    continue;
                case '"':
                    in.Next();
                    if (!String()) return false;
                    handler.string(text);
                    break;
                case 't':
                    if (!Literal("true")) return false;
                    handler.boolean(true);
                    break;
                case 'f':
                    if (!Literal("false")) return false;
                    handler.boolean(false);
                    break;
                case 'n':
                    if (!Literal("null")) return false;
                    handler.null();
                    break;
                default:
                    if (!Number()) return false;
                    break;
            }
            // After a value: a comma, or the end of its containers.
            for (;;) {
                SkipSpace();
                // A zero byte where a token would start ends the text, as the library has it.
                if (open.empty()) return in.AtEnd() || in.Get() == '\0';
                if (in.AtEnd()) return false;
                const char c = in.Get();
                in.Next();
                if (c == ',') break;
                if (c != (open.back() == '{' ? '}' : ']')) return false;
                if (open.back() == '{') {
                    handler.end_object();
                } else {
                    handler.end_array();
                }
                open.pop_back();
            }
            if (open.back() == '{' && !Key()) return false;
        }
    }

private:
    void SkipSpace() {
        while (!in.AtEnd()) {
            const char c = in.Get();
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
            in.Next();
        }
    }

    bool Take(char c) {
        if (in.AtEnd() || in.Get() != c) return false;
        in.Next();
        return true;
    }

    bool Literal(const char* word) {
        for (const char* c = word; *c; ++c)
            if (!Take(*c)) return false;
        return true;
    }

    // A key and its colon.
    bool Key() {
        SkipSpace();
        if (!Take('"') || !String()) return false;
        handler.key(text);
        SkipSpace();
        return Take(':');
    }

    // Four hexadecimal digits.
    bool Hex4(unsigned& code) {
        code = 0;
        for (int i = 0; i < 4; ++i) {
            if (in.AtEnd()) return false;
            const char c = in.Get();
            in.Next();
            unsigned d;
            if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
            else return false;
            code = code * 16 + d;
        }
        return true;
    }

    void PutCodePoint(unsigned code) {
        if (code < 0x80) {
            text += static_cast<char>(code);
        } else if (code < 0x800) {
            text += static_cast<char>(0xC0 | (code >> 6));
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            text += static_cast<char>(0xE0 | (code >> 12));
            text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (code >> 18));
            text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // A continuation byte of UTF-8 within [lo, hi].
    bool Continuation(unsigned char lo, unsigned char hi) {
        if (in.AtEnd()) return false;
        const unsigned char c = static_cast<unsigned char>(in.Get());
        if (c < lo || c > hi) return false;
        text += static_cast<char>(c);
        in.Next();
        return true;
    }

    // The rest of a string after its opening quote, into `text`.
    bool String() {
        text.clear();
        for (;;) {
            if (in.AtEnd()) return false;
            const unsigned char c = static_cast<unsigned char>(in.Get());
            in.Next();
            if (c == '"') return true;
            if (c < 0x20) return false;
            if (c < 0x80 && c != '\\') {
                text += static_cast<char>(c);
                continue;
            }
            if (c == '\\') {
                if (in.AtEnd()) return false;
                const char e = in.Get();
                in.Next();
                switch (e) {
                    case '"': text += '"'; break;
                    case '\\': text += '\\'; break;
                    case '/': text += '/'; break;
                    case 'b': text += '\b'; break;
                    case 'f': text += '\f'; break;
                    case 'n': text += '\n'; break;
                    case 'r': text += '\r'; break;
                    case 't': text += '\t'; break;
                    case 'u': {
                        unsigned code = 0;
                        if (!Hex4(code)) return false;
                        if (code >= 0xDC00 && code <= 0xDFFF) return false;
                        if (code >= 0xD800 && code <= 0xDBFF) {
                            unsigned low = 0;
                            if (!Take('\\') || !Take('u') || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                        }
                        PutCodePoint(code);
                        break;
                    }
                    default:
                        return false;
                }
                continue;
            }
            // UTF-8 of two to four bytes, as RFC 3629 allows them.
            text += static_cast<char>(c);
            bool ok;
            if (c >= 0xC2 && c <= 0xDF) ok = Continuation(0x80, 0xBF);
            else if (c == 0xE0) ok = Continuation(0xA0, 0xBF) && Continuation(0x80, 0xBF);
            else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) ok = Continuation(0x80, 0xBF) && Continuation(0x80, 0xBF);
            else if (c == 0xED) ok = Continuation(0x80, 0x9F) && Continuation(0x80, 0xBF);
            else if (c == 0xF0) ok = Continuation(0x90, 0xBF) && Continuation(0x80, 0xBF) && Continuation(0x80, 0xBF);
            else if (c >= 0xF1 && c <= 0xF3) ok = Continuation(0x80, 0xBF) && Continuation(0x80, 0xBF) && Continuation(0x80, 0xBF);
            else if (c == 0xF4) ok = Continuation(0x80, 0x8F) && Continuation(0x80, 0xBF) && Continuation(0x80, 0xBF);
            else ok = false;
            if (!ok) return false;
        }
    }

    bool Digit() const { return !in.AtEnd() && in.Get() >= '0' && in.Get() <= '9'; }

    void TakeDigits() {
        while (Digit()) {
            number += in.Get();
            in.Next();
        }
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    bool Number() {
        number.clear();
        const bool negative = !in.AtEnd() && in.Get() == '-';
        if (negative) {
            number += '-';
            in.Next();
        }
        if (!Digit()) return false;
        if (in.Get() == '0') {
            number += '0';
            in.Next();
        } else {
            TakeDigits();
        }
        bool whole = true;
        if (!in.AtEnd() && in.Get() == '.') {
            whole = false;
            number += '.';
            in.Next();
            if (!Digit()) return false;
            TakeDigits();
        }
        if (!in.AtEnd() && (in.Get() == 'e' || in.Get() == 'E')) {
            whole = false;
            number += in.Get();
            in.Next();
            if (!in.AtEnd() && (in.Get() == '+' || in.Get() == '-')) {
                number += in.Get();
                in.Next();
            }
            if (!Digit()) return false;
            TakeDigits();
        }
        if (whole) {
            // The magnitude, unless it overflows 64 bits.
            uint64_t magnitude = 0;
            bool fits = true;
            for (std::size_t i = negative ? 1 : 0; i < number.size() && fits; ++i) {
                const uint64_t d = static_cast<uint64_t>(number[i] - '0');
                fits = magnitude <= (UINT64_MAX - d) / 10;
                magnitude = magnitude * 10 + d;
            }
            if (fits && !negative) {
                handler.number_unsigned(magnitude);
                return true;
            }
            if (fits && magnitude <= static_cast<uint64_t>(INT64_MAX) + 1) {
                handler.number_integer(magnitude == static_cast<uint64_t>(INT64_MAX) + 1
                                           ? INT64_MIN
                                           : -static_cast<int64_t>(magnitude));
                return true;
            }
        }
        const double value = ToDouble(negative);
        if (!std::isfinite(value)) return false;
        handler.number_float(value, number);
        return true;
    }

    // The number's text as strtod reads it. Up to 19 significant digits of at most 2^53 times
    // a power of ten of at most 22 are exact in one multiplication or division: the same
    // correctly rounded value, without strtod.
    double ToDouble(bool negative) const {
        static const double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        uint64_t mantissa = 0;
        int digits = 0, exponent = 0;
        std::size_t i = negative ? 1 : 0;
        bool fast = true;
        for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
            if (number[i] == '.') {
                for (std::size_t k = i + 1; k < number.size() && number[k] >= '0' && number[k] <= '9'; ++k) --exponent;
                continue;
            }
            if (digits == 0 && number[i] == '0') continue;
            if (++digits > 19) fast = false;
            mantissa = mantissa * 10 + static_cast<uint64_t>(number[i] - '0');
        }
        if (i < number.size()) {
            // The exponent's digits: a long one is no fast case anyway.
            std::size_t k = i + 1;
            const bool down = number[k] == '-';
            if (number[k] == '+' || number[k] == '-') ++k;
            int e = 0;
            for (; k < number.size(); ++k) {
                if (e > 1000) {
                    fast = false;
                    break;
                }
                e = e * 10 + (number[k] - '0');
            }
            exponent += down ? -e : e;
        }
        if (fast && mantissa <= (uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
            const double m = static_cast<double>(mantissa);
            const double v = exponent >= 0 ? m * kPowers[exponent] : m / kPowers[-exponent];
            return negative ? -v : v;
        }
        return std::strtod(number.c_str(), nullptr);
    }

    Chars& in;
    Handler& handler;
    std::string text;    // the last string or key read
    std::string number;  // the last number's text
};

}  // namespace jsonread
