// Reading the uncompressed 24-bit TGA files that every picture of the track comes from: the
// header rules and the pixel conversion shared by the texture table and the square-image
// writer.
#pragma once

#include <cstdio>

#include "input_file.h"

namespace tga {

// Outcome of the header check, in the order the checks run.
enum class HeaderCheck {
    Ok,
    Truncated,        // the file ends before the last of its edge*edge pixels
    NotUncompressed,  // bytes 2-3 are not 2: image type 2 followed by a zero byte
    WrongSize,        // the width or the height is not the expected edge
    NotRgb24,         // bytes 16-17 are not 24: depth 24 and image descriptor 0
    ReadFailed,       // a read of the file failed
};

// Reads the 18-byte header of a newly opened file and checks it for a square image of the
// given edge, then that the file's length holds all its pixels. On Ok the file stands at its
// first pixel: after the image-ID field and after any colour map that the header declares (a
// true-colour file may still carry one).
HeaderCheck CheckHeader(InputFile& file, int edge);

// Appends the edge*edge pixels that follow to the track stream as RGB565 words, in the file's
// order: all of them read, converted, then written. Stops at a failed read (nothing written
// then) or write.
CopyResult CopyPixels(InputFile& file, int edge, FILE* out);

}  // namespace tga
