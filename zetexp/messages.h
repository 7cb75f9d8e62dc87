// Error texts that several writers report, each defined here once. A writer's own texts stay
// beside the code that reports them. Most of these are the start or the end of a line that the
// writer completes with an object's or a file's name.
#pragma once

namespace messages {

// Files: followed by the file's path or name.
inline constexpr char kUnableToOpenFile[] = "Unable to open file ";
inline constexpr char kUnableToReadFile[] = "Unable to read file ";
inline constexpr char kUnableToWriteFile[] = "Unable to write file ";
// The track file at the chosen path, or the temporary stream behind it.
inline constexpr char kUnableToOpenOutputFile[] = "Unable to open output file";

// "Object <name>" begins a line about one scene object.
inline constexpr char kObject[] = "Object ";

// After a node's name: a world position of one of its vertices, as it would be written, has
// a coordinate that no 16.16 word holds: infinite, not a number, or beyond its range (the
// largest float below 32768 is 32767.998, so no float lies between 32767.99998 and 32768).
inline constexpr char kVertexCoordinateNotHeld[] =
    " has a vertex coordinate that the track cannot hold (not a finite number, or outside "
    "-32768 to 32767.99998)";

// After a node's name: its first user-property word is no driving direction.
inline constexpr char kMustBeNormalOrReverse[] = " must be NORMAL or REVERSE";

// After a texture file's name or path: its pixels are not 24-bit RGB.
inline constexpr char kTextureNotRgb24[] = " texture format is not RGB 24 bits";

}  // namespace messages
