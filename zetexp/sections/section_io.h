// What the section writers share: reading the game's template files, appending their words to
// the track stream unchanged, and the keywords of the two driving directions.
#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

#include "zetexp.h"

namespace sections {

// The user-property keywords of the two driving directions, as the first word of a car
// position's or a checkpoint's properties and as the mode of the writers' calls.
inline constexpr char kNormal[] = "NORMAL";
inline constexpr char kReverse[] = "REVERSE";

// Whether a node's first user-property word names a driving direction.
inline bool IsDirection(const CStr& word) {
    return !word.isNull() && (word == kNormal || word == kReverse);
}

// "File <name> is too short: it must hold at least <n> bytes".
CStr TooShortMessage(const char* fileName, long minimum);

// Reads up to `count` bytes of `in` into `data` (resized to what was read). Returns false on a
// read error; a file that simply ends early gives fewer bytes and true.
bool ReadPrefix(FILE* in, std::size_t count, std::vector<unsigned char>& data);

// Appends `count` bytes (a multiple of 4) to the track stream as 4-byte words, bytes unchanged.
void AppendWords(FILE* out, const unsigned char* data, std::size_t count);

// Appends every complete 4-byte word that is left in `in`, through a buffer; the last 1 to 3
// bytes of a file whose length is not a multiple of 4 are left out. Returns false on a read
// error.
bool CopyRemainingWords(FILE* in, FILE* out);

}  // namespace sections
