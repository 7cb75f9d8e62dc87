/*
 * Decodes track files for the tests. Unscramble undoes the block container into one stream, and
 * Scramble rebuilds a container from a stream. DecodeStream walks the stream with a ByteReader,
 * section by section in a fixed order: events, geometry, an empty marker, lighting, two empty
 * markers, background, sky, lens flare, animated textures, level data, then padding. DecodeTrack
 * chains Unscramble and DecodeStream and then checks the header words against the level offsets.
 * Every format fault becomes a TrackFormatError naming an offset. The level walk also keeps a
 * second cursor into the level template, so that CheckTemplateRuns can compare the copied bytes
 * with it.
 */
#include "trackfile.h"

#include <cctype>
#include <sstream>

namespace trackfile {

namespace {

// The offset passed in is where the faulty value began, which callers take before reading it, so
// the message points at the field rather than at the reader's position after it.
[[noreturn]] void Fail(std::size_t at, const std::string& what) {
    throw TrackFormatError("track stream offset " + std::to_string(at) + ": " + what);
}

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// Reads a TrackString and requires it to be `want`.
std::string ExpectString(ByteReader& r, const std::string& want, const char* what) {
    // The position is taken before the read so that a failure names the string's length byte.
    const std::size_t at = r.pos();
    std::string s = r.trackString();
    if (s != want) Fail(at, std::string(what) + " is " + Quote(s) + ", expected " + Quote(want));
    return s;
}

int32_t ExpectWord(ByteReader& r, int32_t want, const char* what) {
    const std::size_t at = r.pos();
    const int32_t v = r.i32();
    if (v != want)
        Fail(at, std::string(what) + " is " + std::to_string(v) + ", expected " + std::to_string(want));
    return v;
}

std::vector<int32_t> ExpectWords(ByteReader& r, const std::vector<int32_t>& want, const char* what) {
    // Reads want.size() words and stops at the first one that differs; on success the result
    // equals want.
    std::vector<int32_t> got;
    for (std::size_t i = 0; i < want.size(); ++i) {
        const std::size_t at = r.pos();
        const int32_t v = r.i32();
        if (v != want[i])
            Fail(at, std::string(what) + " word " + std::to_string(i) + " is " + std::to_string(v) +
                         ", expected " + std::to_string(want[i]));
        got.push_back(v);
    }
    return got;
}

// A count read from the stream, refused when negative or when `minBytesEach` bytes per item
// would run past the end (so no walker allocates for a count the bytes cannot hold).
std::size_t ReadCount(ByteReader& r, std::size_t minBytesEach, const char* what) {
    // The count is checked with a division, not a multiplication, so it cannot overflow. With 100
    // bytes left and 12 bytes per item, at most 8 items fit, so a count of 9 fails. A minBytesEach
    // of 0 skips this check, and the caller then bounds the count itself.
    const std::size_t at = r.pos();
    const int32_t n = r.i32();
    if (n < 0) Fail(at, std::string(what) + " is negative (" + std::to_string(n) + ")");
    const std::size_t count = static_cast<std::size_t>(n);
    if (minBytesEach != 0 && count > r.remaining() / minBytesEach)
        Fail(at, std::string(what) + " " + std::to_string(n) + " needs more bytes than remain (" +
                     std::to_string(r.remaining()) + ")");
    return count;
}

Vec3 ReadVec3(ByteReader& r) {
    Vec3 v{};
    for (int32_t& c : v) c = r.i32();
    return v;
}

// Raises only ASCII a-z, whatever the locale, unlike toupper; all other bytes pass through
// unchanged.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

constexpr uint32_t kCornerA = 0x816A3B10u;
constexpr uint32_t kCornerB = 0xBFF7AEBEu;

// A face record is: marker "T" (triangle, 3 corners) or "S" (quad, 4 corners), the corner count,
// the vertex indices, an extra word 1 for triangles only, a normal, "TEXGOU", a texture index, two
// mapping words per corner, one fixed word per corner, a group word and four attribute bytes, the
// last of which must be 0.
FaceRecord ReadFaceRecord(ByteReader& r) {
    FaceRecord f;
    f.offset = r.pos();
    const std::string marker = r.trackString();
    if (marker != "T" && marker != "S") Fail(f.offset, "face record marker is " + Quote(marker) + ", expected \"T\" or \"S\"");
    f.quad = marker == "S";
    const int corners = f.quad ? 4 : 3;
    f.cornerCount = ExpectWord(r, corners, f.quad ? "quad corner count" : "triangle corner count");
    for (int i = 0; i < corners; ++i) f.indices.push_back(r.i32());
    if (!f.quad) f.triangleWord = ExpectWord(r, 1, "triangle word after the indices");
    f.normal = ReadVec3(r);
    ExpectString(r, "TEXGOU", "texture marker");
    f.textureIndex = r.i32();
    for (int i = 0; i < 2 * corners; ++i) f.mapping.push_back(r.i32());
    // The expected corner words by corner position; a triangle checks only the first three.
    const uint32_t cornerWords[4] = {kCornerA, kCornerB, kCornerA, kCornerA};
    for (int i = 0; i < corners; ++i) {
        const std::size_t at = r.pos();
        const uint32_t w = r.u32();
        if (w != cornerWords[i]) Fail(at, "corner word " + std::to_string(i) + " is wrong");
        f.cornerWords.push_back(w);
    }
    f.attrGroup = r.i32();
    f.attrTransparency = r.u8();
    f.attrSurface = r.u8();
    f.attrLow = r.u8();
    const std::size_t at = r.pos();
    f.attrZero = r.u8();
    if (f.attrZero != 0) Fail(at, "last face attribute byte is not 0");
    return f;
}

// The smallest face record, a triangle: 2 marker bytes + 4 count + 12 indices + 4 extra word + 12
// normal + 7 "TEXGOU" + 4 texture index + 24 mapping + 12 corner words + 4 group + 4 attribute
// bytes = 89. A quad takes 101 bytes.
constexpr std::size_t kTriangleRecordBytes = 89;

// A sector is: a vertex count and the vertices, then three counts, the face records, one normal
// per vertex, a size word, one luminosity byte per vertex, and the box words. Each vertex needs at
// least its 12 bytes, which bounds the vertex count.
Sector ReadSector(ByteReader& r) {
    Sector s;
    s.offset = r.pos();
    const std::size_t nV = ReadCount(r, 12, "vertex count");
    for (std::size_t i = 0; i < nV; ++i) s.vertices.push_back(ReadVec3(r));
    const std::size_t countsAt = r.pos();
    s.recordCount = static_cast<int32_t>(ReadCount(r, 0, "face record count"));
    s.triangleCount = static_cast<int32_t>(ReadCount(r, 0, "triangle count"));
    s.quadCount = static_cast<int32_t>(ReadCount(r, 0, "quad count"));
    // The counts are summed in 64 bits so that two large counts cannot wrap around to the record
    // count and pass.
    if (static_cast<int64_t>(s.triangleCount) + s.quadCount != s.recordCount)
        Fail(countsAt, "face record count " + std::to_string(s.recordCount) + " is not triangles " +
                           std::to_string(s.triangleCount) + " + quads " + std::to_string(s.quadCount));
    // Bounds the record count before the loop allocates. For example, 890 bytes left allow at most
    // 10 records of the smallest size.
    if (static_cast<std::size_t>(s.recordCount) > r.remaining() / kTriangleRecordBytes)
        Fail(countsAt, "face record count " + std::to_string(s.recordCount) + " exceeds the bytes left");
    int32_t triangles = 0, quads = 0;
    for (int32_t i = 0; i < s.recordCount; ++i) {
        s.faces.push_back(ReadFaceRecord(r));
        ++(s.faces.back().quad ? quads : triangles);
    }
    // The counts in the header must agree with what the markers actually held, and not only sum to
    // the same total.
    if (triangles != s.triangleCount || quads != s.quadCount)
        Fail(countsAt, "counts say " + std::to_string(s.triangleCount) + " triangles and " +
                           std::to_string(s.quadCount) + " quads, records hold " +
                           std::to_string(triangles) + " and " + std::to_string(quads));
    for (std::size_t i = 0; i < nV; ++i) s.vertexNormals.push_back(ReadVec3(r));
    s.sizeWord = r.i32();
    s.luminosity = r.raw(nV);
    for (int32_t& b : s.box) b = r.i32();
    return s;
}

}  // namespace

// ---- Container -----------------------------------------------------------------------------------

Unscrambled Unscramble(const uint8_t* file, std::size_t size) {
    // Each 16384-byte output block holds 16380 stream bytes as 4095 words, each XORed with kKey,
    // followed by one checksum word. The checksum is the sum of the unkeyed words modulo 2^32. A
    // length of 0 or a partial block is refused before anything is read.
    if (size == 0 || size % kOutputBlock != 0)
        throw TrackFormatError("track file length " + std::to_string(size) +
                               " is not a non-zero multiple of 16384");
    Unscrambled out;
    // Each block yields exactly kStreamBlock stream bytes, so this reserve is the final size.
    out.stream.reserve(size / kOutputBlock * kStreamBlock);
    for (std::size_t block = 0; block < size / kOutputBlock; ++block) {
        ByteReader r(file + block * kOutputBlock, kOutputBlock);
        uint32_t sum = 0;
        for (std::size_t i = 0; i < kStreamBlock / 4; ++i) {
            const uint32_t w = r.u32() ^ kKey;
            sum += w;
            // The word's bytes are pushed low byte first, which keeps the stream in the file's
            // little-endian order.
            for (int s = 0; s < 32; s += 8) out.stream.push_back(static_cast<uint8_t>((w >> s) & 0xFFu));
        }
        const uint32_t stored = r.u32();
        if (stored != sum) {
            std::ostringstream m;
            m << "block " << block << " (file offset " << block * kOutputBlock << ") checksum 0x"
              << std::hex << stored << " does not match its words' sum 0x" << sum;
            throw TrackFormatError(m.str());
        }
    }
    // The header is the stream's first words, which always exist because a valid file has at least
    // one block. Word 0 must equal the file length and word 11 must equal the key.
    ByteReader h(out.stream);
    for (uint32_t& w : out.header) w = h.u32();
    if (out.header[0] != size)
        throw TrackFormatError("header word 0 is " + std::to_string(out.header[0]) +
                               ", the file length is " + std::to_string(size));
    if (out.header[11] != kKey) throw TrackFormatError("header word 11 is not the output key");
    return out;
}

// The inverse of Unscramble. The checksum is recomputed the same way, so scrambling the stream of
// a file that unscrambles cleanly gives back that file byte for byte. A stream that is not whole
// blocks throws std::invalid_argument instead of TrackFormatError.
Bytes Scramble(const Bytes& stream) {
    if (stream.size() % kStreamBlock != 0)
        throw std::invalid_argument("a stream of " + std::to_string(stream.size()) +
                                    " bytes is not whole blocks of 16380");
    Bytes file;
    file.reserve(stream.size() / kStreamBlock * kOutputBlock);
    ByteReader r(stream);
    while (!r.atEnd()) {
        uint32_t sum = 0;
        for (std::size_t i = 0; i < kStreamBlock / 4; ++i) {
            const uint32_t w = r.u32();
            sum += w;
            fixtures::Put32(file, static_cast<int32_t>(w ^ kKey));
        }
        fixtures::Put32(file, static_cast<int32_t>(sum));
    }
    return file;
}

// ---- Sections ------------------------------------------------------------------------------------

EventsSection ReadEvents(ByteReader& r, std::size_t templateLength) {
    // Copies the template length rounded down to whole words, then requires three zero bytes. For
    // example, a template of 1030 bytes gives 1028 copied bytes, then the 3 zeros.
    EventsSection e;
    e.begin = r.pos();
    e.words = r.raw(templateLength - templateLength % 4);
    for (int i = 0; i < 3; ++i) {
        const std::size_t at = r.pos();
        if (r.u8() != 0) Fail(at, "events tail byte is not 0");
    }
    e.end = r.pos();
    return e;
}

// The geometry section is: a name, sixteen words of 1, a track name, then the texture table. The
// table is a count (at least 1), a 0 word, and one 56-byte record per texture, followed by one
// 131072-byte pixel block per texture. After that come a 1 word, the sector count (at least 1),
// the sectors, the count again, and one visibility list per sector.
GeometrySection ReadGeometry(ByteReader& r) {
    GeometrySection g;
    g.begin = r.pos();
    g.name = r.trackString();
    ExpectWords(r, std::vector<int32_t>(16, 1), "geometry head");
    g.trackName = r.trackString();

    const std::size_t tableAt = r.pos();
    // 56 record bytes plus 131072 pixel bytes per texture is what each counted texture must find
    // left.
    const std::size_t count = ReadCount(r, 56 + 131072, "texture count");
    if (count < 1) Fail(tableAt, "texture count is 0");
    g.textureCount = static_cast<int32_t>(count);
    ExpectWord(r, 0, "texture table's second word");
    for (std::size_t i = 0; i < count; ++i) {
        TextureRecord t;
        t.first = ExpectWord(r, 1, "texture record's first word");
        t.nameField = r.raw(32);
        ByteReader field(t.nameField);
        // The file name is the text of the 32-byte field up to its first zero byte; the raw field
        // is kept as well.
        t.fileName = field.rawField(32);
        const std::vector<int32_t> tail = ExpectWords(r, {0, 0, 255, 255, 0}, "texture record");
        std::copy(tail.begin(), tail.end(), t.tail.begin());
        g.textures.push_back(t);
    }
    for (std::size_t i = 0; i < count; ++i) g.pixels.push_back(r.raw(131072));

    ExpectWord(r, 1, "sector block head word");
    const std::size_t sectorsAt = r.pos();
    const std::size_t nS = ReadCount(r, 40, "sector count");
    if (nS < 1) Fail(sectorsAt, "sector count is 0");
    g.sectorCount = static_cast<int32_t>(nS);
    for (std::size_t i = 0; i < nS; ++i) g.sectors.push_back(ReadSector(r));
    ExpectWord(r, g.sectorCount, "sector count after the sectors");
    for (std::size_t i = 0; i < nS; ++i) {
        VisibilityList v;
        const std::size_t at = r.pos();
        v.first = r.i32();
        // A first word of -1 or 0 carries no sector words. A positive value N is followed by N
        // sector words, which must fit in the bytes left at 4 each.
        if (v.first < -1) Fail(at, "visibility list count " + std::to_string(v.first));
        if (v.first > 0) {
            if (static_cast<std::size_t>(v.first) > r.remaining() / 4)
                Fail(at, "visibility list count " + std::to_string(v.first) + " exceeds the bytes left");
            for (int32_t k = 0; k < v.first; ++k) v.sectors.push_back(r.i32());
        }
        g.visibility.push_back(v);
    }
    g.end = r.pos();
    return g;
}

void ReadEmptySection(ByteReader& r) { ExpectString(r, "NEANT", "empty section"); }

LightingSection ReadLighting(ByteReader& r) {
    LightingSection l;
    l.name = r.trackString();
    // The lighting section is a name followed by these fourteen fixed words.
    l.words = ExpectWords(r, {1, 7000, 45781, 37347, -28358, 25, 65, 4500, 30, 65280, 65280, 65280, 0, 0},
                          "lighting");
    return l;
}

// An image section is: lead words, a fixed name, the words 1 1 1, a 40-byte field holding
// fieldText and zero padding, the words 255 255 1, and then 2 bytes per pixel. With an edge of 256
// that is 131072 image bytes; with 128 it is 32768.
static ImageSection ReadImageSection(ByteReader& r, const std::vector<int32_t>& lead, const char* name,
                                     const std::string& fieldText, std::size_t edge, const char* what) {
    ImageSection s;
    s.leadWords = ExpectWords(r, lead, what);
    s.name = ExpectString(r, name, what);
    s.words1 = ExpectWords(r, {1, 1, 1}, what);
    const std::size_t at = r.pos();
    s.field = r.raw(40);
    Bytes want(fieldText.begin(), fieldText.end());
    want.resize(40, 0);
    if (s.field != want) Fail(at, std::string(what) + " name field is not " + Quote(fieldText) + " and zeros");
    s.fieldText = fieldText;
    s.words2 = ExpectWords(r, {255, 255, 1}, what);
    s.image = r.raw(2 * edge * edge);
    return s;
}

ImageSection ReadBackground(ByteReader& r) {
    return ReadImageSection(r, {2147483647, -50, -200000, -180, 1, 0}, "Fond", "sky_bg.tga", 256,
                            "background");
}

ImageSection ReadSky(ByteReader& r) {
    return ReadImageSection(r, {-2500, 20900, 19, 52000000, 10, -5000, 0, 0}, "ciel", "sky_", 128, "sky");
}

// Taken as 32768 raw bytes with no checks.
Bytes ReadLensFlare(ByteReader& r) { return r.raw(2 * 128 * 128); }

// Starts with a 0 word and an on/off switch (0 or 1); when off, nothing more follows. When on, it
// holds a name, the .ita words rounded down to whole words, and at most 9 used-slot groups. Each
// group is at least 8 bytes (slot and list count), each sector list at least 20 (sector, count and
// one face entry), and each face entry is 12 bytes: 0, 4 and the face index.
AnimatedTextureSection ReadAnimatedTextures(ByteReader& r, std::size_t itaLength) {
    AnimatedTextureSection a;
    ExpectWord(r, 0, "animated textures' first word");
    const std::size_t at = r.pos();
    const int32_t on = r.i32();
    if (on != 0 && on != 1) Fail(at, "animated textures switch is " + std::to_string(on));
    a.enabled = on == 1;
    if (!a.enabled) return a;
    a.name = r.trackString();
    a.itaWords = r.raw(itaLength - itaLength % 4);
    const std::size_t usedAt = r.pos();
    const std::size_t used = ReadCount(r, 8, "used slot count");
    if (used > 9) Fail(usedAt, "used slot count " + std::to_string(used) + " is above 9");
    a.usedSlots = static_cast<int32_t>(used);
    int32_t lastSlot = -1;
    for (std::size_t g = 0; g < used; ++g) {
        AnimGroup group;
        const std::size_t slotAt = r.pos();
        group.slot = r.i32();
        // lastSlot starts at -1, so the first slot may be 0. Slots must strictly increase, which
        // also rules out duplicates, and stay at or below 8.
        if (group.slot <= lastSlot || group.slot > 8)
            Fail(slotAt, "slot " + std::to_string(group.slot) + " out of order or above 8");
        lastSlot = group.slot;
        const std::size_t lists = ReadCount(r, 20, "sector list count");
        if (lists < 1) Fail(slotAt, "a used slot without sector lists");
        for (std::size_t l = 0; l < lists; ++l) {
            AnimSectorList list;
            list.sector = r.i32();
            const std::size_t mAt = r.pos();
            const std::size_t m = ReadCount(r, 12, "face index count");
            if (m < 1) Fail(mAt, "a sector list without face indices");
            for (std::size_t k = 0; k < m; ++k) {
                ExpectWords(r, {0, 4}, "face entry");
                list.faces.push_back(r.i32());
            }
            group.lists.push_back(list);
        }
        a.groups.push_back(group);
    }
    return a;
}

// ---- Level data ----------------------------------------------------------------------------------

namespace {

// Follows the plan that builds the level section: a cursor in the template beside the stream.
struct LevelWalk {
    // r is the stream cursor and t the offset in the level template. Copy advances both by the
    // same amount and records the bytes copied. Skip advances only t, for template bytes that have
    // no same-length counterpart in the stream.
    ByteReader& r;
    std::size_t t = 0;

    void Copy(std::vector<TemplateRun>& runs, std::size_t bytes) {
        TemplateRun run;
        run.templateOffset = t;
        run.streamOffset = r.pos();
        run.bytes = r.raw(bytes);
        runs.push_back(std::move(run));
        t += bytes;
    }
    void Skip(std::size_t bytes) { t += bytes; }

    // Reads the word 8 and then eight records of position, normal and zero words. It does not move
    // the template cursor.
    CarStartBlock CarStarts() {
        CarStartBlock b;
        b.begin = r.pos();
        b.count = ExpectWord(r, 8, "car start count");
        for (int i = 0; i < 8; ++i) {
            CarStartRecord c;
            c.position = ReadVec3(r);
            c.normal = ReadVec3(r);
            for (int32_t& z : c.zeros) z = ExpectWord(r, 0, "car start record's zero word");
            b.records.push_back(c);
        }
        return b;
    }

    // Records where checkpoint k starts in the stream, reads its words, and moves the template
    // cursor past 60 bytes.
    void Checkpoint(PathBlock& p, int k) {
        p.checkpointOffsets[static_cast<std::size_t>(k)] = r.pos();
        for (int32_t& w : p.checkpoints[static_cast<std::size_t>(k)]) w = r.i32();
        Skip(60);
    }
};

// skipBytes are the template bytes skipped after the level name. run1Words and run2Words are the
// lengths of the two copied runs, counted in words; ReadShortLevel counts run1Words in bytes.
struct DifficultyPlan {
    const char* word;
    const char* suffix;
    std::size_t skipBytes, run1Words, run2Words;
};

const DifficultyPlan kNormalPlan[3] = {{"EASY", "E.lev", 18, 7414, 637},
                                       {"MEDIUM", "M.lev", 20, 7525, 637},
                                       {"HARD", "H.lev", 18, 6643, 469}};
const DifficultyPlan kReversePlan[3] = {{"EASY", "E.lev", 18, 10345, 590},
                                        {"MEDIUM", "M.lev", 20, 10542, 567},
                                        {"HARD", "H.lev", 18, 9068, 491}};
const DifficultyPlan kShortPlan[3] = {{"EASY", "E.lev", 18, 151, 0},
                                      {"MEDIUM", "M.lev", 20, 792, 0},
                                      {"HARD", "H.lev", 18, 683, 0}};

// Without checkpoints, a path is only its name and the car starts, and the template cursor stays
// put. With checkpoints, the template advances by 12 + 4 × firstRunWords + 4 × 60 + 772 (runs of
// 19, 53, 36 and 85 words) + 292. For the normal path, with 108 words, that is 1748 bytes.
void ReadPath(LevelWalk& w, PathBlock& p, bool checkpoints, const std::string& name,
              std::size_t firstRunWords) {
    if (!checkpoints) {
        p.name = ExpectString(w.r, name, "path block name");
        p.carStarts = w.CarStarts();
        return;
    }
    p.name = ExpectString(w.r, name, "path name");
    w.Skip(12);
    w.Copy(p.runs, firstRunWords * 4);
    w.Checkpoint(p, 0);
    w.Copy(p.runs, 19 * 4);
    w.Checkpoint(p, 1);
    w.Copy(p.runs, 53 * 4);
    w.Checkpoint(p, 2);
    w.Copy(p.runs, 36 * 4);
    w.Checkpoint(p, 3);
    w.Copy(p.runs, 85 * 4);
    w.Skip(73 * 4);
    p.carStarts = w.CarStarts();
}

// With checkpoints, a difficulty block is: the level name, a template skip, a run, "NEANT", a
// 19-byte skip, the name again, and a second run. For normal EASY the template advances by 18 +
// 29656 + 19 + 2548 = 32241 bytes. Without checkpoints the block is two "NEANT" strings and the
// template does not move.
void ReadDifficulty(LevelWalk& w, DifficultyBlock& d, bool checkpoints, const DifficultyPlan& plan,
                    const std::string& namePrefix) {
    d.difficulty = ExpectString(w.r, plan.word, "difficulty word");
    if (!checkpoints) {
        d.names.push_back(ExpectString(w.r, "NEANT", "level name"));
        d.names.push_back(ExpectString(w.r, "NEANT", "level name"));
    } else {
        const std::string levelName = namePrefix + plan.suffix;
        d.names.push_back(ExpectString(w.r, levelName, "level name"));
        w.Skip(plan.skipBytes);
        w.Copy(d.runs, plan.run1Words * 4);
        d.names.push_back(ExpectString(w.r, "NEANT", "level block's middle string"));
        w.Skip(19);
        d.names.push_back(ExpectString(w.r, levelName, "level name repeated"));
        w.Copy(d.runs, plan.run2Words * 4);
    }
    d.end = w.r.pos();
}

// The single run here is run1Words bytes long, so for EASY the walk copies 151 bytes, not 604.
void ReadShortLevel(LevelWalk& w, DifficultyBlock& d, bool checkpoints, const DifficultyPlan& plan,
                    const std::string& baseName) {
    d.difficulty = ExpectString(w.r, plan.word, "difficulty word");
    if (!checkpoints) {
        d.names.push_back(ExpectString(w.r, "NEANT", "short level name"));
    } else {
        d.names.push_back(ExpectString(w.r, baseName + plan.suffix, "short level name"));
        w.Skip(plan.skipBytes);
        w.Copy(d.runs, plan.run1Words);  // single bytes here
    }
    d.end = w.r.pos();
}

}  // namespace

LevelSection ReadLevels(ByteReader& r, const LevelOptions& options) {
    LevelSection l;
    LevelWalk w{r};
    const bool on = options.checkpoints;
    const std::string& base = options.baseName;
    // The reverse name is "-" followed by the base name without its first character; for example,
    // "track01" gives "-rack01". An empty base gives "-".
    const std::string reverseName = "-" + (base.empty() ? std::string() : base.substr(1));
    l.begin = r.pos();

    std::size_t returnPoint = 0;
    if (on) {
        l.headName = ExpectString(r, base + ".lev", "level head name");
        w.Skip(12);
        w.Copy(l.headRuns, 19 * 4);
        w.Copy(l.headRuns, 14 * 4);
    } else {
        // Without checkpoints, the walk skips 88 template bytes and remembers the offset before
        // the 14-word head run.
        l.headName = ExpectString(r, "NEANT", "level head name");
        w.Skip(22 * 4);
        returnPoint = w.t;
        w.Copy(l.headRuns, 14 * 4);
    }

    ReadPath(w, l.normal, on, on ? base + ".bal" : "NEANT", 108);
    // Rewinding to returnPoint makes the middle run below be checked against the same 56 template
    // bytes as the head's second run.
    if (!on) w.t = returnPoint;
    for (int i = 0; i < 3; ++i) {
        ReadDifficulty(w, l.normalLevels[i], on, kNormalPlan[i], base);
        // Header words 3 to 10 must hold these eight offsets: three normal blocks, three reverse
        // blocks and the first two short levels. The third short level's end is not recorded.
        // DecodeTrack does the comparison.
        l.headerOffsets[i] = OutputOffset(l.normalLevels[i].end);
    }
    std::vector<TemplateRun> middle;
    w.Copy(middle, 14 * 4);
    l.middleRun = middle.front();

    ReadPath(w, l.reverse, on, on ? reverseName + ".bal" : "-EANT", 102);
    for (int i = 0; i < 3; ++i) {
        ReadDifficulty(w, l.reverseLevels[i], on, kReversePlan[i], reverseName);
        l.headerOffsets[3 + i] = OutputOffset(l.reverseLevels[i].end);
    }
    for (int i = 0; i < 3; ++i) {
        ReadShortLevel(w, l.shortLevels[i], on, kShortPlan[i], base);
        if (i < 2) l.headerOffsets[6 + i] = OutputOffset(l.shortLevels[i].end);
    }
    l.end = r.pos();
    // How far the template cursor moved, skips included; CheckRuns does not require the template
    // to be this long.
    l.templateBytesRead = w.t;
    return l;
}

// Run bytes that lie beyond the end of the template are not compared, so a shorter template checks
// only the part it covers.
static void CheckRuns(const std::vector<TemplateRun>& runs, const Bytes& levelTemplate) {
    for (const TemplateRun& run : runs) {
        for (std::size_t i = 0; i < run.bytes.size(); ++i) {
            const std::size_t t = run.templateOffset + i;
            if (t >= levelTemplate.size()) break;
            if (run.bytes[i] != levelTemplate[t])
                Fail(run.streamOffset + i, "copied level byte differs from template byte " + std::to_string(t));
        }
    }
}

void CheckTemplateRuns(const LevelSection& level, const Bytes& levelTemplate) {
    CheckRuns(level.headRuns, levelTemplate);
    CheckRuns(level.normal.runs, levelTemplate);
    CheckRuns(level.reverse.runs, levelTemplate);
    // The single middle run is wrapped in a one-element list so it can go through the same check.
    CheckRuns({level.middleRun}, levelTemplate);
    for (const auto* blocks : {&level.normalLevels, &level.reverseLevels, &level.shortLevels})
        for (const DifficultyBlock& d : *blocks) CheckRuns(d.runs, levelTemplate);
}

// ---- The whole track -----------------------------------------------------------------------------

Track DecodeStream(const Bytes& stream, const DecodeOptions& options) {
    // The header is read by a second reader. The main reader still starts at offset 0, so the
    // header's 48 bytes are also the first of the events words. A stream shorter than 48 bytes
    // leaves the header as Track initializes it.
    Track t;
    t.stream = stream;
    try {
        ByteReader r(stream);
        if (stream.size() >= 48) {
            ByteReader h(stream);
            for (uint32_t& w : t.header) w = h.u32();
        }
        t.events = ReadEvents(r, options.eventsTemplateLength);
        t.geometry = ReadGeometry(r);
        // The names are checked after their sections have been read, and each failure points at
        // the start of its section.
        if (t.geometry.name != options.baseName + ".rte")
            Fail(t.geometry.begin, "geometry name is " + Quote(t.geometry.name));
        if (t.geometry.trackName != Upper(options.baseName))
            Fail(t.geometry.begin, "track name is " + Quote(t.geometry.trackName));
        ReadEmptySection(r);
        const std::size_t lightingAt = r.pos();
        t.lighting = ReadLighting(r);
        if (t.lighting.name != options.baseName + ".lum")
            Fail(lightingAt, "lighting name is " + Quote(t.lighting.name));
        ReadEmptySection(r);
        ReadEmptySection(r);
        t.background = ReadBackground(r);
        t.sky = ReadSky(r);
        t.lensFlare = ReadLensFlare(r);
        const std::size_t animAt = r.pos();
        t.animated = ReadAnimatedTextures(r, options.itaLength);
        if (t.animated.enabled && t.animated.name != options.baseName + ".ita")
            Fail(animAt, "animated textures name is " + Quote(t.animated.name));
        LevelOptions lo;
        lo.checkpoints = options.checkpoints;
        lo.baseName = options.baseName;
        t.level = ReadLevels(r, lo);
        if (!options.levelTemplate.empty()) CheckTemplateRuns(t.level, options.levelTemplate);

        // An unpadded stream must end exactly after the level data. A padded stream must be whole
        // blocks, with less than one block of padding, and contain no byte 255. Padding made as
        // generator values modulo 255, as trackcompare's PaddingBytes makes it, lies in 0..254.
        t.paddingLength = r.remaining();
        if (!options.padded) {
            if (t.paddingLength != 0) Fail(r.pos(), std::to_string(t.paddingLength) + " bytes after the level data");
        } else {
            if (stream.size() % kStreamBlock != 0)
                Fail(stream.size(), "stream length is not a multiple of 16380");
            if (t.paddingLength >= kStreamBlock)
                Fail(r.pos(), "a whole block or more of padding after the level data");
            while (!r.atEnd()) {
                const std::size_t at = r.pos();
                if (r.u8() == 255) Fail(at, "padding byte 255");
            }
        }
    } catch (const TrackFormatError&) {
        throw;
    } catch (const std::runtime_error& e) {
        throw TrackFormatError(e.what());
    }
    return t;
}

Track DecodeTrack(const uint8_t* file, std::size_t size, const DecodeOptions& options) {
    // Unscramble has already checked header words 0 and 11 and every block checksum.
    Unscrambled u = Unscramble(file, size);
    Track t = DecodeStream(u.stream, options);
    if (t.header[1] != 10) throw TrackFormatError("header word 1 is " + std::to_string(t.header[1]) + ", not 10");
    if (t.header[2] != 48) throw TrackFormatError("header word 2 is " + std::to_string(t.header[2]) + ", not 48");
    // Header words 3 to 10 must each equal the output offset recorded at the end of the matching
    // level block.
    for (std::size_t i = 0; i < 8; ++i)
        if (t.header[3 + i] != t.level.headerOffsets[i])
            throw TrackFormatError("header word " + std::to_string(3 + i) + " is " +
                                   std::to_string(t.header[3 + i]) + ", the block ends at output offset " +
                                   std::to_string(t.level.headerOffsets[i]));
    return t;
}

}  // namespace trackfile
