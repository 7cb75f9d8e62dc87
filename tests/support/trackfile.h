// The tests' reader of track files: undoes the container (key, checksums, header) and walks the
// sections of the track stream into plain structs that tests assert on. Every walker checks the
// fixed parts of its layout (markers, constant words, counts that must agree) and throws
// TrackFormatError naming the stream offset and the field on the first fault; a section cut
// short ends in the ByteReader's std::runtime_error (DecodeStream and DecodeTrack turn it into a
// TrackFormatError). Nothing reads outside the bytes it was given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures.h"

namespace trackfile {

using fixtures::ByteReader;
using fixtures::Bytes;

struct TrackFormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr uint32_t kKey = 0x34969FC3u;
constexpr std::size_t kStreamBlock = 16380;   // stream bytes per container block
constexpr std::size_t kOutputBlock = 16384;   // the same block in the file, with its checksum

// Output offset of a stream position: every whole block before it adds its 4-byte checksum.
inline uint32_t OutputOffset(std::size_t streamPos) {
    return static_cast<uint32_t>(streamPos + (streamPos / kStreamBlock) * 4);
}
// A 16.16 word as its real value.
inline double Fixed(int32_t word) { return static_cast<double>(word) / 65536.0; }

// ---- Container -----------------------------------------------------------------------------------

struct Unscrambled {
    std::array<uint32_t, 12> header{};  // the stream's first twelve words
    Bytes stream;                       // the track stream, header included, padding included
};

// The track stream inside a track file. The file's length must be a non-zero multiple of 16384;
// every block's checksum must match its unscrambled words; header word 0 must equal the file's
// length and word 11 the key. Throws TrackFormatError otherwise.
Unscrambled Unscramble(const uint8_t* file, std::size_t size);
inline Unscrambled Unscramble(const Bytes& file) { return Unscramble(file.data(), file.size()); }
// The track file of a stream of whole 16380-byte blocks: every word XOR the key, each block
// followed by the plain sum of its words. Throws std::invalid_argument for a stream that does
// not end on a block boundary.
Bytes Scramble(const Bytes& stream);

// ---- Sections ----------------------------------------------------------------------------------
// Every walker reads from the reader's position, which must be a position in the whole track
// stream (offsets recorded below are stream positions), and leaves it after its section.

typedef std::array<int32_t, 3> Vec3;  // three raw int32 (16.16 where the field is fixed point)

struct EventsSection {
    std::size_t begin = 0, end = 0;
    Bytes words;  // the template's whole words as they stand in the stream
};
// The template's length less its last (length mod 4) bytes, then three zero bytes.
EventsSection ReadEvents(ByteReader& r, std::size_t templateLength);

struct TextureRecord {
    int32_t first = 0;             // 1
    std::string fileName;          // the name field up to its first zero byte
    Bytes nameField;               // the 32 bytes of the field
    std::array<int32_t, 5> tail{};  // 0, 0, 255, 255, 0
};

struct FaceRecord {
    std::size_t offset = 0;        // stream position of the record's marker
    bool quad = false;             // "S" (quad) or "T" (triangle)
    int32_t cornerCount = 0;       // 3 or 4
    std::vector<int32_t> indices;  // 3 or 4 vertex indices
    int32_t triangleWord = 0;      // triangles only: 1
    Vec3 normal{};                 // x, y in 16.16; z in 16.16 raised by the group code
    int32_t textureIndex = 0;
    std::vector<int32_t> mapping;  // u, v per corner: 6 or 8 values
    std::vector<uint32_t> cornerWords;
    int32_t attrGroup = 0;         // FaceAttributes: the int32 field
    uint8_t attrTransparency = 0;  // the byte fields in order
    uint8_t attrSurface = 0;
    uint8_t attrLow = 0;
    uint8_t attrZero = 0;
};

struct Sector {
    std::size_t offset = 0;
    std::vector<Vec3> vertices;   // 16.16
    int32_t recordCount = 0, triangleCount = 0, quadCount = 0;
    std::vector<FaceRecord> faces;
    std::vector<Vec3> vertexNormals;  // 16.16
    int32_t sizeWord = 0;            // bounding-box diagonal, 16.16
    Bytes luminosity;                // one byte per vertex
    std::array<int32_t, 6> box{};    // min x, y, z, max x, y, z in 16.16
};

struct VisibilityList {
    int32_t first = 0;            // 0 none, -1 decor, else the number of entries
    std::vector<int32_t> sectors;
};

struct GeometrySection {
    std::size_t begin = 0, end = 0;
    std::string name;       // baseName + ".rte"
    std::string trackName;  // baseName upper-cased
    int32_t textureCount = 0;
    std::vector<TextureRecord> textures;
    std::vector<Bytes> pixels;  // per texture: 65,536 RGB565 words (131,072 bytes)
    int32_t sectorCount = 0;
    std::vector<Sector> sectors;
    std::vector<VisibilityList> visibility;
};
GeometrySection ReadGeometry(ByteReader& r);

// The "NEANT" of an absent section.
void ReadEmptySection(ByteReader& r);

struct LightingSection {
    std::string name;  // baseName + ".lum"
    std::vector<int32_t> words;  // fourteen
};
LightingSection ReadLighting(ByteReader& r);

struct ImageSection {
    std::vector<int32_t> leadWords;  // 6 (background) or 8 (sky)
    std::string name;                // "Fond" / "ciel"
    std::vector<int32_t> words1;     // 1, 1, 1
    std::string fieldText;           // the 40-byte field up to its first zero
    Bytes field;                     // the 40 bytes
    std::vector<int32_t> words2;     // 255, 255, 1
    Bytes image;                     // RGB565 words, 2·N·N bytes
};
ImageSection ReadBackground(ByteReader& r);
ImageSection ReadSky(ByteReader& r);
Bytes ReadLensFlare(ByteReader& r);  // 128x128 RGB565 words

struct AnimSectorList {
    int32_t sector = 0;
    std::vector<int32_t> faces;  // face-record indices (each written after the words 0, 4)
};
struct AnimGroup {
    int32_t slot = 0;  // 0..8: smoothing group 23 + slot
    std::vector<AnimSectorList> lists;
};
struct AnimatedTextureSection {
    bool enabled = false;
    std::string name;  // baseName + ".ita"
    Bytes itaWords;    // the .ita file's whole words
    int32_t usedSlots = 0;
    std::vector<AnimGroup> groups;
};
// itaLength: the length of the .ita file (only read when the section is switched on).
AnimatedTextureSection ReadAnimatedTextures(ByteReader& r, std::size_t itaLength);

// A run copied from the level template: where it was read and where it stands in the stream.
struct TemplateRun {
    std::size_t templateOffset = 0;
    std::size_t streamOffset = 0;
    Bytes bytes;
};
struct CarStartRecord {
    Vec3 position{};  // 16.16
    Vec3 normal{};    // 16.16
    Vec3 zeros{};
};
struct CarStartBlock {
    std::size_t begin = 0;
    int32_t count = 0;  // 8
    std::vector<CarStartRecord> records;
};
struct PathBlock {
    std::string name;
    std::vector<TemplateRun> runs;
    std::array<std::array<int32_t, 15>, 4> checkpoints{};  // in stream order (checkpoints on)
    std::array<std::size_t, 4> checkpointOffsets{};
    CarStartBlock carStarts;
};
struct DifficultyBlock {
    std::string difficulty;
    std::vector<std::string> names;  // on: level name, "NEANT", level name; off: "NEANT" twice
    std::vector<TemplateRun> runs;
    std::size_t end = 0;
};
struct LevelSection {
    std::size_t begin = 0, end = 0;
    std::string headName;  // baseName + ".lev", or "NEANT" with checkpoints off
    std::vector<TemplateRun> headRuns;
    PathBlock normal, reverse;
    std::array<DifficultyBlock, 3> normalLevels, reverseLevels;
    TemplateRun middleRun;  // the 14 words between the directions
    std::array<DifficultyBlock, 3> shortLevels;
    // Output offsets of the block ends that header words 3 to 10 hold, in word order.
    std::array<uint32_t, 8> headerOffsets{};
    std::size_t templateBytesRead = 0;  // how far the plan read the template
};
struct LevelOptions {
    bool checkpoints = true;
    std::string baseName = "track01";
};
LevelSection ReadLevels(ByteReader& r, const LevelOptions& options);
// Every copied run equals the template's bytes at its offset (bytes past the template's end
// are not compared). Throws TrackFormatError naming the first differing stream offset.
void CheckTemplateRuns(const LevelSection& level, const Bytes& levelTemplate);

// ---- The whole track ---------------------------------------------------------------------------

struct DecodeOptions {
    std::size_t eventsTemplateLength = 48;
    std::size_t itaLength = 0;
    bool checkpoints = true;
    std::string baseName = "track01";
    Bytes levelTemplate;  // when not empty, the level section's copied runs are compared with it
    bool padded = true;   // false: a stream before padding, which must end with the level data
};

struct Track {
    std::array<uint32_t, 12> header{};
    Bytes stream;
    EventsSection events;
    GeometrySection geometry;
    LightingSection lighting;
    ImageSection background, sky;
    Bytes lensFlare;
    AnimatedTextureSection animated;
    LevelSection level;
    std::size_t paddingLength = 0;
};

// Walks every section of a track stream in order and checks that only padding follows: fewer
// than 16380 bytes, each 0 to 254, up to a whole number of blocks. The header words are the
// stream's first twelve words.
Track DecodeStream(const Bytes& stream, const DecodeOptions& options);
// Unscramble, then DecodeStream, then the header: word 1 is 10, word 2 is 48 and words 3 to 10
// are the output offsets of the level section's block ends.
Track DecodeTrack(const uint8_t* file, std::size_t size, const DecodeOptions& options);
inline Track DecodeTrack(const Bytes& file, const DecodeOptions& options) {
    return DecodeTrack(file.data(), file.size(), options);
}

}  // namespace trackfile
