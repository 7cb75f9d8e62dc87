// Reading the uncompressed 24-bit TGA files that every picture of the track comes from: the
// header rules shared by the texture table and the square-image writer, and the pixel block.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace tga {

// Outcome of the header check, in the order the checks run.
enum class HeaderCheck {
    Ok,
    Truncated,        // the file ends inside the header, the image ID or the colour map
    NotUncompressed,  // bytes 2-3 are not 2: image type 2 followed by a zero byte
    WrongSize,        // the width or the height is not the expected edge
    NotRgb24,         // bytes 16-17 are not 24: depth 24 and image descriptor 0
};

// Reads the 18-byte header of an open file from its start and checks it for a square image of
// the given edge. On Ok the file stands at its first pixel: after the image-ID field and after
// any colour map that the header declares (a true-colour file may still carry one).
HeaderCheck CheckHeader(FILE* file, int edge);

// Reads edge*edge pixels of 3 bytes (blue, green, red) from the file's current position.
// Returns false, with nothing usable in pixels, when the file ends before the last pixel.
bool ReadPixels(FILE* file, int edge, std::vector<unsigned char>& pixels);

// The colour word of one pixel as ToRgb565 takes it: blue in bits 0-7, green 8-15, red 16-23.
inline int PixelColour(const unsigned char* bgr) {
    return static_cast<int>(bgr[0]) | (static_cast<int>(bgr[1]) << 8) |
           (static_cast<int>(bgr[2]) << 16);
}

}  // namespace tga
