// Text helpers that the plug-in, the Win32 stand-in and the hosts share, so that each is
// written once: how a message quotes names and paths, and the file name of a path.
#pragma once

#include <string>

namespace zettext {

// `s` with each control character written as an escape: \n, \r and \t, every other byte below
// 32 and DEL as \xNN (two capital hexadecimal digits). Every other byte stays as it is, so a
// text without control characters comes back unchanged, and escaping twice changes nothing.
// A message that quotes names, paths or pieces of a file through it stays one line whatever
// they hold.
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

// The file name of a path: what follows its last folder separator ('/' or '\', both kinds end
// a folder); the whole path when it has none.
inline std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace zettext
