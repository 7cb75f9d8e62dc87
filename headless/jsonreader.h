// The scene file's JSON reader: the characters of the text (held whole, or a file read through a
// bounded buffer) and a reader that gives the events of the JSON library's event (SAX) interface
// to a handler. Its own, for speed: the scene's meshes are millions of small numbers.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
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

    bool AtEnd() { return pos == end && !Fill(1); }
    char Get() const { return *pos; }
    void Next() { ++pos; }
    bool ReadFailed() const { return readFailed; }

    // The characters held from the current one on: [Pos(), End()). The readers of a whole token
    // scan them in place and move on with SkipTo.
    const char* Pos() const { return pos; }
    const char* End() const { return end; }
    void SkipTo(const char* p) { pos = p; }
    // Holds at least n characters from the current one on; false when the text ends before
    // them or the buffer cannot hold them (then it holds what it can).
    bool Fill(std::size_t n) { return static_cast<std::size_t>(end - pos) >= n || Refill(n); }
    // Whether nothing of the text is left beyond End(): a token that reaches End() is complete.
    bool Whole() const { return !file || remaining == 0 || readFailed; }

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
    bool Refill(std::size_t n) {
        if (Whole()) return false;
        // The characters not yet read move to the buffer's start; the rest of it is read into.
        const std::size_t held = static_cast<std::size_t>(end - pos);
        if (held > 0) std::memmove(buffer.data(), pos, held);
        pos = buffer.data();
        end = pos + held;
        while (static_cast<std::size_t>(end - pos) < n && !Whole()) {
            const std::size_t room = buffer.size() - static_cast<std::size_t>(end - pos);
            if (room == 0) break;
            const std::size_t want = remaining < room ? static_cast<std::size_t>(remaining) : room;
            const std::size_t got = std::fread(buffer.data() + (end - pos), 1, want, file);
            if (got == 0) {
                // A file cut short while read ends where it ends; an error of the device refuses it.
                readFailed = std::ferror(file) != 0;
                remaining = 0;
                break;
            }
            remaining -= got;
            end += got;
        }
        return static_cast<std::size_t>(end - pos) >= n;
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
// every other number as strtod reads it (a double's text, which the library gives beside it,
// is given empty). It stops at the first fault of the text; the library then reads the text
// again for its message. Tokens are scanned in place in the held characters; one that the
// buffer cuts is read character by character.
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
        // Most values follow their comma or colon at once.
        if (in.Pos() < in.End() && static_cast<unsigned char>(*in.Pos()) > ' ') return;
        for (;;) {
            const char* p = in.Pos();
            const char* const e = in.End();
            while (p < e && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
            in.SkipTo(p);
            if (p < e || in.AtEnd()) return;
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
            // A run of plain characters, taken at once; then one character of another kind.
            const char* p = in.Pos();
            const char* const held = in.End();
            const char* const run = p;
            while (p < held && static_cast<unsigned char>(*p) >= 0x20 && static_cast<unsigned char>(*p) < 0x80 &&
                   *p != '"' && *p != '\\') {
                ++p;
            }
            text.append(run, static_cast<std::size_t>(p - run));
            in.SkipTo(p);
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

    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    // The longest number read in place: a longer one, or one cut by the end of the buffer, is
    // read character by character.
    static constexpr std::size_t kQuickNumber = 64;

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, scanned where it is held.
    bool Number() {
        in.Fill(kQuickNumber);
        const char* const b = in.Pos();
        const char* const e = in.End();
        // The text may go on beyond what is held: a number that reaches the end is read again.
        const char* p = b;
        const bool negative = p < e && *p == '-';
        if (negative) ++p;
        if (p == e) return !in.Whole() && SlowNumber();
        if (!IsDigit(*p)) return false;
        uint64_t magnitude = 0;
        int digits = 0;  // of the integer part, past a leading zero
        if (*p == '0') {
            ++p;
        } else {
            for (; p < e && IsDigit(*p); ++p, ++digits) magnitude = magnitude * 10 + static_cast<uint64_t>(*p - '0');
        }
        bool integer = true;
        if (p < e && *p == '.') {
            integer = false;
            ++p;
            if (p == e) return !in.Whole() && SlowNumber();
            if (!IsDigit(*p)) return false;
            while (p < e && IsDigit(*p)) ++p;
        }
        if (p < e && (*p == 'e' || *p == 'E')) {
            integer = false;
            ++p;
            if (p < e && (*p == '+' || *p == '-')) ++p;
            if (p == e) return !in.Whole() && SlowNumber();
            if (!IsDigit(*p)) return false;
            while (p < e && IsDigit(*p)) ++p;
        }
        if (p == e && !in.Whole()) return SlowNumber();
        in.SkipTo(p);
        // Up to 19 digits cannot overflow 64 bits.
        if (integer && digits <= 19) return Integer(negative, magnitude);
        return Value(b, p, integer, negative);
    }

    // The same number read character by character into `number`.
    bool SlowNumber() {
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
        bool integer = true;
        if (!in.AtEnd() && in.Get() == '.') {
            integer = false;
            number += '.';
            in.Next();
            if (!Digit()) return false;
            TakeDigits();
        }
        if (!in.AtEnd() && (in.Get() == 'e' || in.Get() == 'E')) {
            integer = false;
            number += in.Get();
            in.Next();
            if (!in.AtEnd() && (in.Get() == '+' || in.Get() == '-')) {
                number += in.Get();
                in.Next();
            }
            if (!Digit()) return false;
            TakeDigits();
        }
        return Value(number.data(), number.data() + number.size(), integer, negative);
    }

    bool Digit() { return !in.AtEnd() && IsDigit(in.Get()); }

    void TakeDigits() {
        while (Digit()) {
            number += in.Get();
            in.Next();
        }
    }

    // The number of text [b, e): a whole number that fits 64 bits as one, any other as a double.
    bool Value(const char* b, const char* e, bool integer, bool negative) {
        if (integer) {
            // The magnitude, unless it overflows 64 bits.
            uint64_t magnitude = 0;
            bool fits = true;
            for (const char* c = negative ? b + 1 : b; c < e && fits; ++c) {
                const uint64_t d = static_cast<uint64_t>(*c - '0');
                fits = magnitude <= (UINT64_MAX - d) / 10;
                magnitude = magnitude * 10 + d;
            }
            if (fits && (!negative || magnitude <= static_cast<uint64_t>(INT64_MAX) + 1)) {
                return Integer(negative, magnitude);
            }
        }
        // Correctly rounded, as strtod reads it; strtod itself for what lies beyond a double's
        // range (an overflow is refused, an underflow is zero).
        double value = 0;
        if (std::from_chars(b, e, value).ec != std::errc()) {
            const std::string digits(b, e);
            value = std::strtod(digits.c_str(), nullptr);
        }
        if (!std::isfinite(value)) return false;
        handler.number_float(value, noText);
        return true;
    }

    // A whole number of the given sign and magnitude, which fits 64 bits.
    bool Integer(bool negative, uint64_t magnitude) {
        if (!negative) {
            handler.number_unsigned(magnitude);
        } else if (magnitude == static_cast<uint64_t>(INT64_MAX) + 1) {
            handler.number_integer(INT64_MIN);
        } else if (magnitude <= static_cast<uint64_t>(INT64_MAX)) {
            handler.number_integer(-static_cast<int64_t>(magnitude));
        } else {
            return BelowInt64(magnitude);
        }
        return true;
    }

    // A negative whole number below the least 64-bit integer: a double, from the same digits.
    [[gnu::noinline]] bool BelowInt64(uint64_t magnitude) {
        number = "-" + std::to_string(magnitude);
        return Value(number.data(), number.data() + number.size(), false, true);
    }

    Chars& in;
    Handler& handler;
    std::string text;    // the last string or key read
    std::string number;  // the text of a number read character by character
    const std::string noText;  // given for a double's text, which no handler here reads
};

}  // namespace jsonread
