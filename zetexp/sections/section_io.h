// What the section writers share: opening the game files they copy from, appending their words
// to the track stream unchanged, and the keywords of the two driving directions.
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

// A node's name for a message; a host that gives none gets an empty one.
inline const char* NodeName(INode* node) {
    const char* name = node->GetName();
    return name ? name : "";
}

// Opens the game file at `path` into `in` and checks that it holds at least `minimum` bytes,
// before anything of it is written. Refuses it in one line that names it `name`, and returns 1:
// "Unable to open file <name>" when it cannot be opened (missing, a folder, a FIFO, a device),
// "File <name> is too short: it must hold at least <minimum> bytes". Else 0.
int OpenGameFile(ZetExp& exporter, InputFile& in, const char* path, const char* name,
                 long minimum);

// Appends every complete 4-byte word left in `in` to the track stream, bytes unchanged, through
// a buffer; the last 1 to 3 bytes of a file whose length is not a multiple of 4 are left out.
// Stops at the first failed read or write.
CopyResult CopyWholeWords(InputFile& in, FILE* out);

}  // namespace sections
