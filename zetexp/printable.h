// How a message quotes names and paths: their control characters as visible escapes, so that
// the message stays one line whatever the names hold. The plug-in's error report and the
// headless host's messages both go through it.
#pragma once

#include <string>

namespace messages {

// `s` with each control character written as an escape: \n, \r and \t, every other byte below
// 32 and DEL as \xNN (two capital hexadecimal digits). Every other byte stays as it is, so a
// text without control characters comes back unchanged, and escaping twice changes nothing.
inline std::string Printable(const std::string& s) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace messages
