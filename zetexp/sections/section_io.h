// What the section writers share: reading the game's template files, appending their words to
// the track stream unchanged, and the keywords of the two driving directions.
#pragma once

#include <cstdio>

#include "input_file.h"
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

// The line that refuses an input that did not open, naming it: a folder in its place is
// unreadable, anything else (missing, a FIFO, a device) cannot be opened.
CStr UnopenedMessage(InputFile::Status status, const char* name);

// Appends every complete 4-byte word left in `in` to the track stream, bytes unchanged, through
// a buffer; the last 1 to 3 bytes of a file whose length is not a multiple of 4 are left out.
// Stops at the first failed read or write.
CopyResult CopyWholeWords(InputFile& in, FILE* out);

}  // namespace sections
