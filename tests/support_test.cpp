// Checks of the tests' own fixture makers and byte reader.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "trackstream.h"

using namespace fixtures;

// Writes a TGA with every optional header part set to a distinct value, then checks each field's
// byte position. The header is 18 bytes, followed by the 2-byte id ("II") and the 2 map bytes, so
// pixel data starts at offset 22.
TEST(Fixtures, TgaHeaderFieldsLandAtTheirOffsets) {
    TempDir dir;
    TgaSpec spec;
    spec.width = 3;
    spec.height = 2;
    spec.idLength = 2;
    spec.colourMapType = 1;
    spec.colourMapFirst = 0x0102;
    spec.colourMapLength = 0x0304;
    spec.colourMapEntrySize = 24;
    spec.mapBytes = {0xAA, 0xBB};
    spec.xOrigin = 0x0506;
    spec.yOrigin = 0x0708;
    spec.descriptor = 0x20;
    spec.trailing = {9, 9};
    // Blue is x and green is y, so each stored pixel's bytes show which position it came from.
    spec.pixel = [](int x, int y) { return Bgr{uint8_t(x), uint8_t(y), 0xEE}; };
    const Bytes b = WriteTga(dir.file("a.tga"), spec);
    EXPECT_EQ(b, ReadFileBytes(dir.file("a.tga")));
    // Multi-byte fields are little-endian: colourMapFirst 0x0102 is stored as 02 01, and width 3
    // is stored as 3, 0.
    const Bytes head = {2, 1, 2, 0x02, 0x01, 0x04, 0x03, 24, 0x06, 0x05, 0x08, 0x07,
                        3, 0, 2, 0, 24, 0x20, 'I', 'I', 0xAA, 0xBB};
    // 22 bytes of header, id and map, then 3×2 pixels of 3 bytes (18 bytes), then the 2 trailing
    // bytes: 42 bytes in all.
    ASSERT_EQ(b.size(), head.size() + 3 * 6 + 2);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 22), head);
    // Pixel (x=1, y=1) is the fifth stored pixel.
    EXPECT_EQ(Bytes(b.begin() + 22 + 12, b.begin() + 22 + 15), (Bytes{1, 1, 0xEE}));

    // truncateTo cuts the produced bytes to that length whatever the rest of the spec says.
    spec.truncateTo = 10;
    EXPECT_EQ(TgaBytes(spec).size(), 10u);
}

// The default spec gives a 128×128, 24-bit image with no id and no colour map, so the pixels start
// right after the 18-byte header.
TEST(Fixtures, DefaultTgaIsAValidImageAndItsRgb565) {
    TgaSpec spec;
    const Bytes b = TgaBytes(spec);
    EXPECT_EQ(b.size(), 18u + 3u * 128u * 128u);
    // Rgb565 keeps the top 5, 6 and 5 bits. Red 0xFF>>3 = 31 shifted 11 gives 0xF800, green
    // 0x80>>2 = 32 shifted 5 gives 0x0400, blue 0x40>>3 = 8; together 0xFC08. The next line shows
    // that low bits alone give 0.
    EXPECT_EQ(Rgb565(Bgr{0x40, 0x80, 0xFF}), 0xFC08);
    EXPECT_EQ(Rgb565(Bgr{0x07, 0x03, 0x07}), 0x0000);
    const Bytes words = SquareImageBytes(spec);
    ASSERT_EQ(words.size(), 2u * 128u * 128u);
    // The first word of SquareImageBytes is the RGB565 of the first stored pixel, written low byte
    // first.
    const uint16_t first = Rgb565(Bgr{b[18], b[19], b[20]});
    EXPECT_EQ(words[0], first & 0xFF);
    EXPECT_EQ(words[1], first >> 8);
}

// Each read consumes its field and advances the position. A read that does not fit throws
// std::runtime_error and leaves the position where it was.
TEST(Fixtures, ByteReaderDecodesAndRefusesReadsPastTheEnd) {
    // 0xFFFF8000 read as a signed 16.16 word is -32768 / 65536 = -0.5.
    const Bytes b = {0x00, 0x80, 0xFF, 0xFF,  // fixed -0.5
                     0x03, 0x9E, 0x9C, 0x9E,  // "abc"
                     'h', 'i', 0, 'x',        // raw field of 4
                     0x34, 0x12, 0x7F};
    ByteReader r(b);
    EXPECT_DOUBLE_EQ(r.fixed(), -0.5);
    EXPECT_EQ(r.trackString(), "abc");
    // rawField(4) consumes all four bytes but returns only the text before the first zero.
    EXPECT_EQ(r.rawField(4), "hi");
    EXPECT_EQ(r.u16(), 0x1234);
    EXPECT_EQ(r.remaining(), 1u);
    // Only one byte is left after the 14 read so far, so a two-byte read is refused.
    EXPECT_THROW(r.u16(), std::runtime_error);
    EXPECT_EQ(r.pos(), 14u);  // a refused read moves nothing
    EXPECT_EQ(r.u8(), 0x7F);
    EXPECT_THROW(r.u8(), std::runtime_error);

    // The length byte promises five bytes but only two follow, so trackString must throw rather
    // than read past the buffer.
    const Bytes shortString = {5, 1, 2};
    ByteReader s(shortString);
    EXPECT_THROW(s.trackString(), std::runtime_error);
    try {
        // The reader starts at offset 1, where only two bytes remain. The error message names the
        // offset where the refused read began.
        ByteReader t(shortString, 1);
        t.i32();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("offset 1"), std::string::npos) << e.what();
    }
}

// The harness makes a temporary directory, points the exporter and the scene's plug-in
// configuration directory at it, and removes it on destruction.
TEST(Fixtures, HarnessOpensItsStreamInItsOwnDirectory) {
    std::string where;
    {
        ExporterHarness h;
        where = h.dir.path();
        EXPECT_EQ(std::string(h.exp.currentDir.data()), where + "/");
        EXPECT_EQ(h.exp.ip, &h.scene);
        EXPECT_EQ(std::string(h.scene.GetDir(APP_PLUGCFG_DIR)), where);
        // WriteInt32 puts the word into the exporter's stream little-endian.
        track::WriteInt32(h.exp.tmpFile.get(), 0x01020304);
        EXPECT_EQ(h.StreamBytes(), (Bytes{4, 3, 2, 1}));
        EXPECT_EQ(h.ErrorLine(), "");
        // ErrorLine returns the error file's first line without its CR LF, and an empty string
        // before anything has been written.
        WriteFileText(h.ErrorFilePath(), "Bad thing\r\n");
        EXPECT_EQ(h.ErrorLine(), "Bad thing");
        mem::Node* n = h.scene.AddMeshNode("S1");
        h.AddSector(n);
        EXPECT_EQ(h.exp.sectorNodes.size(), 1u);
    }
    // Leaving the scope removed the harness's directory.
    EXPECT_FALSE(FileExists(where));
}

// ---- The track decoder -----------------------------------------------------------------------------

#include "sections_fixture.h"
#include "trackfile.h"

namespace {

using namespace trackfile;

// Writes a car-start block of 4 + 8×36 = 292 bytes: the count 8, then for each car a position
// (base+i, 2, 3), a normal of z = 65536 (1.0), and three zero words.
void CarStarts(Bytes& o, int base) {
    Put32(o, 8);
    for (int i = 0; i < 8; ++i) PutWords(o, {base + i, 2, 3, 0, 0, 65536, 0, 0, 0});
}

// The level section with checkpoints off: 855 bytes whatever the base name.
void LevelOff(Bytes& o, const Bytes& tmpl) {
    // Head name, 6 bytes (length byte plus text), followed by the 56 template bytes copied from
    // offset 88. The plan reads the template no further than 88 + 56 = 144, which is the
    // templateBytesRead the decoder test expects.
    PutText(o, "NEANT");
    PutRange(o, tmpl, 88, 56);
    PutText(o, "NEANT");
    CarStarts(o, 100);
    // Each difficulty block is its name and two "NEANT": 17 bytes for EASY and HARD, 19 for
    // MEDIUM.
    for (const char* d : {"EASY", "MEDIUM", "HARD"}) {
        PutText(o, d);
        PutText(o, "NEANT");
        PutText(o, "NEANT");
    }
    PutRange(o, tmpl, 88, 56);
    PutText(o, "-EANT");
    CarStarts(o, 200);
    for (const char* d : {"EASY", "MEDIUM", "HARD"}) {
        PutText(o, d);
        PutText(o, "NEANT");
        PutText(o, "NEANT");
    }
    // The short blocks hold a single "NEANT" each: 11, 13 and 11 bytes. That brings the section to
    // 855.
    for (const char* d : {"EASY", "MEDIUM", "HARD"}) {
        PutText(o, d);
        PutText(o, "NEANT");
    }
}

// The level section with checkpoints on as the exporter writes it after `before` bytes of
// earlier sections: sixteen cars, NORMAL and REVERSE alternating; checkpoint nodes NORMAL 0 to
// 3, then REVERSE 0 to 3, node i at height 100 i. Returns the whole stream.
Bytes ExportedLevels(const Bytes& tmpl, const std::string& base, std::size_t before) {
    // Builds the exporter's level section rather than writing it by hand, so the decoder is
    // checked against what ExportLevels really produces.
    sectest::Rig rig(base);
    WriteFileBytes(rig.dir.file("zetexp.ia"), tmpl);
    rig.exp.SetCheckpointsEnabled(1);
    std::vector<sectest::CarSpec> cars;
    for (int i = 0; i < 16; ++i) cars.push_back(sectest::CarSpec{i % 2 == 0 ? "NORMAL" : "REVERSE"});
    sectest::AddCars(rig, cars);
    std::vector<sectest::CpSpec> checkpoints;
    for (const char* mode : {"NORMAL", "REVERSE"})
        for (int k = 0; k < 4; ++k) checkpoints.push_back(sectest::CpSpec{std::string(mode) + " " + std::to_string(k)});
    sectest::AddCheckpoints(rig, checkpoints);
    // The leading zero bytes put the level section at stream position `before`, so the block-end
    // offsets depend on where container blocks fall.
    rig.AppendToStream(std::string(before, '\0'));
    EXPECT_EQ(rig.exp.ExportLevels(), 0) << rig.ErrorLine();
    return rig.StreamBytes();
}

// A track in both forms: the plain stream that the walkers read, and the scrambled file that
// DecodeTrack reads.
struct BuiltTrack {
    Bytes stream;  // padded, header in place
    Bytes file;    // scrambled with checksums
    DecodeOptions options;
};

// A small but complete track: 50-byte events template, one texture, two sectors (a triangle
// and a quad), animated textures on with one group, level data with checkpoints off.
BuiltTrack BuildTrack() {
    // Every length and count written below must agree with these options, because the decoder
    // takes the template and .ita lengths from them.
    BuiltTrack t;
    t.options.eventsTemplateLength = 50;
    t.options.itaLength = 10;
    t.options.checkpoints = false;
    t.options.baseName = "track01";
    Bytes levelTemplate(200);
    // A non-constant pattern, so a run copied from the wrong template offset would differ.
    for (std::size_t i = 0; i < levelTemplate.size(); ++i) levelTemplate[i] = static_cast<uint8_t>(i * 7);
    t.options.levelTemplate = levelTemplate;

    Bytes o;
    // The header words share the stream's first 48 bytes with the events template's whole words.
    // They are filled in once the padded size is known.
    PutZeros(o, 48);  // the header goes here
    PutBytes(o, Bytes{1, 2, 3, 4, 5});   // rest of the template's whole words... 48 + 0 more words
    // A 50-byte template contributes 12 whole words (48 bytes). Its last 50 mod 4 = 2 bytes are
    // not written.
    o.resize(48);                // 50-byte template: 12 whole words, then the tail
    // The three zero bytes end the events section at 51. The "events tail" case changes byte 49.
    PutZeros(o, 3);
    PutText(o, "track01.rte");
    // Sixteen words of 1 follow the 12-byte name. The "sixteen ones" case changes word 5 at
    // geometry.begin + 12 + 20.
    for (int i = 0; i < 16; ++i) Put32(o, 1);
    PutText(o, "TRACK01");
    // The texture count 1 sits at geometry.begin + 12 + 64 + 8, after the name, the sixteen words
    // and "TRACK01". The "huge texture count" case sets it to 0x40000000.
    PutWords(o, {1, 0, 1});
    PutField(o, "road.tga", 32);
    PutWords(o, {0, 0, 255, 255, 0});
    // 65,536 words with low byte i and high byte 0x12, so pixels[0][2] is 1 and pixels[0][3] is
    // 0x12.
    for (int i = 0; i < 65536; ++i) o.push_back(static_cast<uint8_t>(i)), o.push_back(0x12);
    PutWords(o, {1, 2});
    // Sector 0: 3 vertices, one triangle.
    Put32(o, 3);
    // Vertex v has coordinates 3v, 3v+1 and 3v+2 in 16.16, so vertex 2 is (6, 7, 8)·65536.
    for (int v = 0; v < 9; ++v) Put32(o, v * 65536);
    // Record, triangle and quad counts. The walker requires them to agree with the records that
    // follow.
    PutWords(o, {1, 1, 0});
    // The face record's offset is this text's length byte. The marker letter is at offset + 1.
    PutText(o, "T");
    // Corner count 3, indices 0 1 2, the triangle word 1, and a normal of (0, 0, 1.0).
    PutWords(o, {3, 0, 1, 2, 1, 0, 0, 65536});
    PutText(o, "TEXGOU");
    // Texture index 0, then one u, v pair per corner: 6 values.
    PutWords(o, {0, 0, 0, 255, 0, 0, 255});
    // One corner word per corner. The "corner word" case changes the first one, at offset + 2 + 32
    // + 7 + 28.
    PutWords(o, {static_cast<int32_t>(0x816A3B10u), static_cast<int32_t>(0xBFF7AEBEu), static_cast<int32_t>(0x816A3B10u)});
    Put32(o, 0);
    // The attribute bytes: transparency 9, then surface, low and zero.
    PutBytes(o, Bytes{9, 0, 0, 0});
    for (int v = 0; v < 9; ++v) Put32(o, v);
    // 327680 is 5.0 in 16.16.
    Put32(o, 327680);
    // One luminosity byte per vertex: 3 bytes for 3 vertices.
    PutBytes(o, Bytes{10, 20, 30});
    PutWords(o, {0, 0, 0, 65536, 65536, 65536});
    // Sector 1: 4 vertices, one quad.
    Put32(o, 4);
    // Vertex v's coordinates are -0.5 times 3v, 3v+1 and 3v+2.
    for (int v = 0; v < 12; ++v) Put32(o, -v * 32768);
    PutWords(o, {1, 0, 1});
    PutText(o, "S");
    // A quad has no triangle word: the four indices are followed directly by the normal (0, 1.0,
    // 0).
    PutWords(o, {4, 0, 1, 3, 2, 0, 65536, 0});
    PutText(o, "TEXGOU");
    // Four corners give 8 mapping values.
    PutWords(o, {0, 0, 0, 255, 0, 255, 255, 0, 255});
    PutWords(o, {static_cast<int32_t>(0x816A3B10u), static_cast<int32_t>(0xBFF7AEBEu), static_cast<int32_t>(0x816A3B10u),
             static_cast<int32_t>(0x816A3B10u)});
    Put32(o, 3);
    // Attribute bytes 33, 170, 255, 0. The test reads attrLow as the third, 255.
    PutBytes(o, Bytes{33, 170, 255, 0});
    for (int v = 0; v < 12; ++v) Put32(o, v);
    Put32(o, 65536);
    PutBytes(o, Bytes{0, 1, 2, 255});
    PutWords(o, {-1, -2, -3, 4, 5, 6});
    // The number of visibility lists, one per sector. Each list starts with its own count or
    // marker.
    Put32(o, 2);
    // Count 1, then sector 1. The "visibility count" case writes -16 over this count, at
    // geometry.end - 12.
    PutWords(o, {1, 1});  // sector 0 sees sector 1
    Put32(o, -1);        // sector 1 is decor
    // The first absent section. The "empty section" case changes its first letter.
    PutText(o, "NEANT");
    PutText(o, "track01.lum");
    // Fourteen lighting words.
    PutWords(o, {1, 7000, 45781, 37347, -28358, 25, 65, 4500, 30, 65280, 65280, 65280, 0, 0});
    PutText(o, "NEANT");
    PutText(o, "NEANT");
    PutWords(o, {2147483647, -50, -200000, -180, 1, 0});
    PutText(o, "Fond");
    PutWords(o, {1, 1, 1});
    PutField(o, "sky_bg.tga", 40);
    PutWords(o, {255, 255, 1});
    // 131,072 zero bytes: a 256×256 image of RGB565 words.
    PutZeros(o, 131072);
    PutWords(o, {-2500, 20900, 19, 52000000, 10, -5000, 0, 0});
    PutText(o, "ciel");
    PutWords(o, {1, 1, 1});
    PutField(o, "sky_", 40);
    PutWords(o, {255, 255, 1});
    // The sky image, 2·128·128 bytes. The next 32,768 bytes are the 128×128 lens flare.
    PutZeros(o, 32768);
    PutZeros(o, 32768);
    PutWords(o, {0, 1});
    PutText(o, "track01.ita");
    // A 10-byte .ita gives two whole words (8 bytes), which is what itaWords holds.
    PutWords(o, {3, 77});  // a 10-byte .ita: two whole words
    // One slot is used, so one group follows.
    Put32(o, 1);
    // Slot 2, one list, sector 1, two faces. Each face index comes after the words 0, 4: (0, 4, 0)
    // and (0, 4, 5) give faces 0 and 5.
    PutWords(o, {2, 1, 1, 2, 0, 4, 0, 0, 4, 5});  // slot 2: sector 1, faces 0 and 5
    const std::size_t levelBegin = o.size();
    LevelOff(o, levelTemplate);
    EXPECT_EQ(o.size() - levelBegin, 855u);

    // Header offsets after the level blocks (checkpoints off): fixed sizes from the level start.
    // Head 6 + 56, "NEANT" 6, car starts 292, then blocks of 17, 19, 17 bytes; the 14 words, "-EANT",
    // car starts, the same three blocks; short blocks of 11, 13, 11 bytes.
    const std::size_t ends[8] = {377, 396, 413, 784, 803, 820, 831, 844};
    // Header words 1 and 2 must be 10 and 48 for DecodeTrack to accept the track.
    uint32_t header[12] = {0, 10, 48};
    // Header words 3 to 10 are the output offsets of the eight level block ends: each whole
    // 16,380-byte block before a position adds 4 bytes.
    for (int i = 0; i < 8; ++i) header[3 + i] = OutputOffset(levelBegin + ends[i]);
    header[11] = kKey;
    // Pad with bytes 0..254.
    std::size_t n = 0;
    while (o.size() % kStreamBlock != 0) o.push_back(static_cast<uint8_t>(n++ % 255));
    // The stream is now whole blocks, so this is blocks × 16384, which is the file's length.
    header[0] = OutputOffset(o.size());
    for (int i = 0; i < 12; ++i)
        for (int s = 0; s < 4; ++s) o[4 * i + s] = static_cast<uint8_t>(header[i] >> (8 * s));
    t.stream = o;
    t.file = Scramble(t.stream);
    return t;
}

}  // namespace

TEST(TrackDecoder, DecodesAWholeTrack) {
    const BuiltTrack built = BuildTrack();
    // The decode goes through the whole container, so matching stream bytes also proves the
    // unscrambling.
    const Track t = DecodeTrack(built.file, built.options);
    EXPECT_EQ(t.stream, built.stream);
    EXPECT_EQ(t.header[0], built.file.size());
    EXPECT_EQ(t.events.end, 51u);
    ASSERT_EQ(t.geometry.textures.size(), 1u);
    EXPECT_EQ(t.geometry.textures[0].fileName, "road.tga");
    EXPECT_EQ(t.geometry.pixels[0][2], 1);
    EXPECT_EQ(t.geometry.pixels[0][3], 0x12);
    ASSERT_EQ(t.geometry.sectors.size(), 2u);
    const Sector& s0 = t.geometry.sectors[0];
    EXPECT_EQ(s0.vertices[2], (Vec3{6 * 65536, 7 * 65536, 8 * 65536}));
    ASSERT_EQ(s0.faces.size(), 1u);
    EXPECT_FALSE(s0.faces[0].quad);
    EXPECT_EQ(s0.faces[0].indices, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(s0.faces[0].mapping, (std::vector<int32_t>{0, 0, 255, 0, 0, 255}));
    EXPECT_EQ(s0.faces[0].attrTransparency, 9);
    EXPECT_EQ(s0.luminosity, (Bytes{10, 20, 30}));
    EXPECT_EQ(s0.sizeWord, 327680);
    const Sector& s1 = t.geometry.sectors[1];
    ASSERT_EQ(s1.faces.size(), 1u);
    EXPECT_TRUE(s1.faces[0].quad);
    EXPECT_EQ(s1.faces[0].indices, (std::vector<int32_t>{0, 1, 3, 2}));
    EXPECT_EQ(s1.faces[0].attrGroup, 3);
    EXPECT_EQ(s1.faces[0].attrLow, 255);
    EXPECT_EQ(s1.box, (std::array<int32_t, 6>{-1, -2, -3, 4, 5, 6}));
    EXPECT_EQ(t.geometry.visibility[0].sectors, (std::vector<int32_t>{1}));
    EXPECT_EQ(t.geometry.visibility[1].first, -1);
    EXPECT_TRUE(t.animated.enabled);
    EXPECT_EQ(t.animated.itaWords.size(), 8u);
    ASSERT_EQ(t.animated.groups.size(), 1u);
    EXPECT_EQ(t.animated.groups[0].slot, 2);
    EXPECT_EQ(t.animated.groups[0].lists[0].faces, (std::vector<int32_t>{0, 5}));
    EXPECT_EQ(t.level.end - t.level.begin, 855u);
    // 88 + 56: the furthest template byte the checkpoints-off plan copies.
    EXPECT_EQ(t.level.templateBytesRead, 144u);
    // NORMAL car starts use base 100, so record 7's x is 107.
    EXPECT_EQ(t.level.normal.carStarts.records[7].position[0], 107);
    EXPECT_EQ(t.level.reverse.carStarts.records[0].position[0], 200);
    EXPECT_EQ(t.paddingLength, t.stream.size() - t.level.end);
}

// Bytes of a refused decode must never be read past, and every refusal is an exception with a
// message: under AddressSanitizer this sweep also proves no read leaves the buffer.
TEST(TrackDecoder, RefusesEveryTruncationAndEveryFlippedByte) {
    const BuiltTrack built = BuildTrack();
    // Every length over the same buffer; lengths near whole blocks, the only ones that pass the
    // length check, again as exact copies so that a read past the cut would be caught.
    for (std::size_t len = 0; len < built.file.size(); ++len) {
        // No proper prefix is accepted. Lengths that are multiples of 16384 pass the length check
        // but fail on the header's word 0 or a checksum.
        EXPECT_THROW(DecodeTrack(built.file.data(), len, built.options), TrackFormatError) << "length " << len;
        // Near block boundaries the bytes are copied to a buffer of exactly len bytes, so any read
        // past the cut would leave the allocation.
        if (len % kOutputBlock <= 1 || len % kOutputBlock == kOutputBlock - 1) {
            const Bytes cut(built.file.begin(), built.file.begin() + static_cast<std::ptrdiff_t>(len));
            EXPECT_THROW(DecodeTrack(cut, built.options), TrackFormatError) << "length " << len;
        }
    }
    const std::size_t blocks = built.file.size() / kOutputBlock;
    for (std::size_t b = 0; b < blocks; ++b) {
        // One bit is flipped at a block's first byte, a middle byte and its last byte, which lies
        // in the checksum.
        for (std::size_t where : {std::size_t{0}, std::size_t{5001}, kOutputBlock - 1}) {
            Bytes bad = built.file;
            bad[b * kOutputBlock + where] ^= 0x10;
            EXPECT_THROW(DecodeTrack(bad, built.options), TrackFormatError) << "block " << b << " byte " << where;
        }
    }
}

TEST(TrackDecoder, ContainerFaultsNameTheirCause) {
    const BuiltTrack built = BuildTrack();
    struct Case {
        const char* what;
        std::function<Bytes()> make;
        const char* message;
    };
    // A changed stream scrambled again, so that only the intended fault remains.
    auto withStreamByte = [&](std::size_t at, uint8_t value) {
        Bytes s = built.stream;
        s[at] = value;
        return Scramble(s);
    };
    const std::size_t levelHeadAt = DecodeTrack(built.file, built.options).level.begin;
    // The expected text for "header word 1" ends in a space, so that messages for words 10 and 11
    // do not match it. Byte 28 is the low byte of word 7.
    const Case cases[] = {
        {"empty file", [] { return Bytes(); }, "not a non-zero multiple of 16384"},
        {"one byte short", [&] { return Bytes(built.file.begin(), built.file.end() - 1); }, "multiple of 16384"},
        {"one block more", [&] { Bytes b = built.file; b.resize(b.size() + kOutputBlock); return b; }, "checksum"},
        {"checksum changed", [&] { Bytes b = built.file; b[kOutputBlock - 2] ^= 1; return b; }, "block 0"},
        {"header word 0", [&] { return withStreamByte(0, uint8_t(built.stream[0] + 1)); }, "header word 0"},
        {"header word 11", [&] { return withStreamByte(44, 0); }, "header word 11"},
        {"header word 1", [&] { return withStreamByte(4, 11); }, "header word 1 "},
        {"header word 7", [&] { return withStreamByte(28, uint8_t(built.stream[28] + 4)); }, "header word 7"},
        {"events tail", [&] { return withStreamByte(49, 1); }, "events tail"},
        {"padding 255", [&] { return withStreamByte(built.stream.size() - 1, 255); }, "padding byte 255"},
        {"level head", [&] { return withStreamByte(levelHeadAt + 1, 0); }, "level head name"},
    };
    for (const Case& c : cases) {
        try {
            DecodeTrack(c.make(), built.options);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const TrackFormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

// Truncated streams and broken records end in one exception, never a read outside the bytes.
TEST(TrackDecoder, StreamWalkersRefuseTruncatedAndBrokenStreams) {
    const BuiltTrack built = BuildTrack();
    DecodeOptions unpadded = built.options;
    // Without padding, the stream must end exactly at the level data, so every shorter cut is a
    // truncation.
    unpadded.padded = false;
    const Track whole = DecodeStream(built.stream, built.options);
    const std::size_t end = whole.level.end;
    // Steps of one cover the first 400 bytes and the last 2000. Steps of 331 cover the long pixel
    // runs in between.
    for (std::size_t len = 0; len < end; len += (len < 400 || len + 2000 > end) ? 1 : 331) {
        const Bytes cut(built.stream.begin(), built.stream.begin() + static_cast<std::ptrdiff_t>(len));
        EXPECT_THROW(DecodeStream(cut, unpadded), TrackFormatError) << "length " << len;
    }
    EXPECT_NO_THROW(DecodeStream(Bytes(built.stream.begin(), built.stream.begin() + static_cast<std::ptrdiff_t>(end)),
                                 unpadded));

    const Sector& s0 = whole.geometry.sectors[0];
    // Skips the vertex count (4 bytes) and three vertices (36 bytes) to reach the record count.
    // The triangle count follows it.
    const std::size_t countsAt = s0.offset + 4 + 36;
    struct Case {
        const char* what;
        std::size_t at;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // Each case overwrites bytes of a good stream and expects the walker to name the broken field.
    // The 0x0FFFFFFF record count and the 0x40000000 texture count ask for more records than the
    // bytes hold.
    const Case cases[] = {
        {"record marker", s0.faces[0].offset + 1, {'X' ^ 0xFF}, "face record marker"},
        {"counts disagree", countsAt + 4, {0}, "is not triangles"},
        {"count beyond the bytes", countsAt, {0xFF, 0xFF, 0xFF, 0x0F}, "face record count"},
        {"negative vertex count", s0.offset + 3, {0x80}, "vertex count is negative"},
        {"texture marker", s0.faces[0].offset + 2 + 4 * 8 + 1, {0}, "texture marker"},
        {"corner word", s0.faces[0].offset + 2 + 4 * 8 + 7 + 4 * 7, {0}, "corner word 0"},
        {"sixteen ones", whole.geometry.begin + 12 + 4 * 5, {2}, "geometry head word 5"},
        {"empty section", whole.geometry.end + 1, {0}, "empty section"},
        {"huge texture count", whole.geometry.begin + 12 + 64 + 8, {0, 0, 0, 0x40}, "texture count"},
        {"visibility count", whole.geometry.end - 12, {0xF0, 0xFF, 0xFF, 0xFF}, "visibility list count"},
    };
    for (const Case& c : cases) {
        Bytes bad = built.stream;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<std::ptrdiff_t>(c.at));
        try {
            DecodeStream(bad, built.options);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const TrackFormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

// The plan with checkpoints on reads 225,292 template bytes and writes as many with a
// seven-character base name; each further character adds 18 bytes. Read from the exporter's
// own section: the decoder is the tests' one statement of the plan.
TEST(TrackDecoder, LevelSectionWithCheckpointsFollowsThePlan) {
    Bytes tmpl(225292);
    // The i >> 9 term keeps the pattern from repeating every 256 bytes, so a run copied from the
    // wrong offset would differ.
    for (std::size_t i = 0; i < tmpl.size(); ++i) tmpl[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
    for (const std::string base : {"track01", "track0123", "t"}) {
        // 16000 bytes before, so that block ends cross container blocks at various places.
        const Bytes o = ExportedLevels(tmpl, base, 16000);
        // The reader starts after the 16,000 prefix bytes, so recorded offsets are positions in
        // the whole stream.
        ByteReader r(o, 16000);
        LevelOptions opt;
        opt.baseName = base;
        const LevelSection l = ReadLevels(r, opt);
        EXPECT_TRUE(r.atEnd());
        EXPECT_EQ(l.templateBytesRead, 225292u);
        // The length is 225,292 for a seven-character name, plus 18 bytes for each further
        // character. "t" gives 225,292 - 108 = 225,184.
        EXPECT_EQ(l.end - l.begin, 225292u + 18u * base.size() - 18u * 7u) << base;
        EXPECT_NO_THROW(CheckTemplateRuns(l, tmpl));
        // The second NORMAL checkpoint is NORMAL 2 (node 2, height 200); the last REVERSE one
        // is REVERSE 0, whose normal's z is 1.
        EXPECT_EQ(l.normal.checkpoints[1][2], 200 * 65536);
        EXPECT_EQ(l.reverse.checkpoints[3][14], 65536);
        // headerOffsets[0] is the end of NORMAL EASY, and headerOffsets[7] is the end of the
        // second short block.
        EXPECT_EQ(l.headerOffsets[0], OutputOffset(l.normalLevels[0].end));
        EXPECT_EQ(l.headerOffsets[7], OutputOffset(l.shortLevels[1].end));

        // A copied byte that differs from the template is named by its stream offset.
        Bytes bad = o;
        // Changes a byte inside a copied run of REVERSE HARD. ReadLevels still accepts it, because
        // only CheckTemplateRuns compares runs with the template.
        const std::size_t at = l.reverseLevels[2].runs[1].streamOffset + 3;
        bad[at] ^= 1;
        ByteReader r2(bad, 16000);
        const LevelSection l2 = ReadLevels(r2, opt);
        try {
            CheckTemplateRuns(l2, tmpl);
            ADD_FAILURE() << "changed run accepted";
        } catch (const TrackFormatError& e) {
            EXPECT_NE(std::string(e.what()).find(std::to_string(at)), std::string::npos) << e.what();
        }
    }
    // A wrong base name is refused.
    const Bytes o = ExportedLevels(tmpl, "track01", 0);
    ByteReader r(o);
    LevelOptions other;
    // Same length as the real name but a different text: the names in the section must match
    // exactly.
    other.baseName = "trick01";
    EXPECT_THROW(ReadLevels(r, other), TrackFormatError);
}

// The decoder reads what the exporter's own writers produce, container included: a one-sector
// track with a quad and an animated-texture face, with checkpoints off and on.
TEST(TrackDecoder, ReadsTheExportersOwnTrack) {
    for (const bool checkpoints : {false, true}) {
        SCOPED_TRACE(checkpoints ? "checkpoints on" : "checkpoints off");
        ExporterHarness h;
        // The template must be 225,292 bytes: the checkpoints-on plan reads that much.
        const Bytes levelTemplate = MakePatternFile(h.dir.file("zetexp.ia"), 225292, 3);
        MakePatternFile(h.dir.file("zetexp.evt"), 61, 4);
        TgaSpec texture;
        texture.width = texture.height = 256;
        WriteTga(h.dir.file("road.tga"), texture);
        TgaSpec small;
        WriteTga(h.dir.file("sky.tga"), small);
        WriteTga(h.dir.file("bg.tga"), texture);
        // A 13-byte .ita, so itaWords keeps 12 bytes.
        MakeItaFile(h.dir.file("anim.ita"), {2, 11, 12}, 1);
        h.exp.SetBackgroundTexture(CStr(h.dir.file("bg.tga")));
        h.exp.SetSkyTexture(CStr(h.dir.file("sky.tga")));
        h.exp.SetLensFlareTexture(CStr(h.dir.file("sky.tga")));
        h.exp.SetAnimTextureFile(CStr(h.dir.file("anim.ita")));
        h.exp.SetAnimTexturesEnabled(1);
        h.exp.SetQuadOptimization(1);
        h.exp.SetCheckpointsEnabled(checkpoints ? 1 : 0);

        // One sector: a unit square of two triangles sharing a hidden diagonal, then a lone
        // triangle in smoothing group 23.
        mem::Material* mtl = h.scene.AddMultiMaterial("track", {h.dir.file("road.tga")});
        mem::Node* sector = h.scene.AddMeshNode("S1");
        sector->material = mtl;
        sector->transform.SetTrans(Point3(10.0f, 0.0f, 0.0f));
        Mesh& m = sector->MakeMesh();
        m.verts = {Point3(0.0f, 0.0f, 0.0f), Point3(1.0f, 0.0f, 0.0f), Point3(1.0f, 1.0f, 0.0f),
                   Point3(0.0f, 1.0f, 0.0f)};
        m.tVerts = {Point3(0.0f, 0.0f, 0.0f), Point3(1.0f, 0.0f, 0.0f), Point3(1.0f, 1.0f, 0.0f),
                    Point3(0.0f, 1.0f, 0.0f)};
        m.faces.resize(3);
        m.tvFace.resize(3);
        m.faces[0].setVerts(0, 1, 2);
        // Faces 0 and 1 both hide their shared diagonal from vertex 0 to vertex 2. With quad
        // optimization on, the exporter writes them as the single quad that the test expects as
        // face record 0.
        m.faces[0].setEdgeVisFlags(1, 1, 0);
        m.faces[1].setVerts(0, 2, 3);
        m.faces[1].setEdgeVisFlags(0, 1, 1);
        m.faces[2].setVerts(1, 2, 3);
        m.tvFace[0].setTVerts(0, 1, 2);
        m.tvFace[1].setTVerts(0, 2, 3);
        m.tvFace[2].setTVerts(1, 2, 3);
        m.faces[0].setSmGroup(0x80000000u);
        m.faces[1].setSmGroup(0x80000000u);
        // Bit 22 is smoothing group 23, which is animated-texture slot 0. This triangle becomes
        // face record 1, and its normal's z is raised by 1.
        m.faces[2].setSmGroup(0x80000000u | (1u << 22));
        // These weights become the luminosity bytes 0, 10, 20, 255.
        m.setWeights({0.0f, 10.0f, 20.0f, 255.0f});
        h.AddSector(sector);

        // Car positions: eight boxes per direction, each of 8 vertices and one face.
        for (int i = 0; i < 16; ++i) {
            // Even nodes are NORMAL and odd nodes are REVERSE, so NORMAL record 1 comes from node
            // i = 2 and REVERSE record 0 from node i = 1.
            mem::Node* car = h.scene.AddMeshNode("C" + std::to_string(10 + i), i % 2 ? "REVERSE" : "NORMAL");
            Mesh& cm = car->MakeMesh();
            for (int v = 0; v < 8; ++v) cm.verts.push_back(Point3(float(v), float(i), 0.0f));
            cm.faces.resize(1);
            cm.faces[0].setVerts(0, 1, 2);
            h.AddCarPosition(car);
        }
        // Checkpoints: one square per direction and number.
        for (int i = 0; i < 8; ++i) {
            // Node Pi lies at height i. NORMAL numbers 0 to 3 come from P0 to P3, and REVERSE
            // numbers 0 to 3 from P4 to P7.
            mem::Node* cp = h.scene.AddMeshNode("P" + std::to_string(i), std::string(i < 4 ? "NORMAL " : "REVERSE ") +
                                                                          std::to_string(i % 4));
            Mesh& pm = cp->MakeMesh();
            pm.verts = {Point3(0.0f, 0.0f, float(i)), Point3(1.0f, 0.0f, float(i)), Point3(1.0f, 1.0f, float(i)),
                        Point3(0.0f, 1.0f, float(i))};
            pm.faces.resize(2);
            pm.faces[0].setVerts(0, 1, 2);
            pm.faces[1].setVerts(0, 2, 3);
            h.AddCheckpoint(cp);
        }

        ZetExp& e = h.exp;
        // The exporters run in stream order, and each returns 0 on success.
        ASSERT_EQ(e.ExportEvents(), 0) << h.ErrorLine();
        ASSERT_EQ(e.ExportTrackGeometry(), 0) << h.ErrorLine();
        ASSERT_EQ(e.ExportEmptySection1() + e.ExportLighting() + e.ExportEmptySection2() + e.ExportEmptySection3(), 0);
        ASSERT_EQ(e.ExportBackground() + e.ExportSky() + e.ExportLensFlare(), 0) << h.ErrorLine();
        ASSERT_EQ(e.ExportAnimatedTextures(), 0) << h.ErrorLine();
        ASSERT_EQ(e.ExportLevels(), 0) << h.ErrorLine();
        e.PadToBlockSize();
        // The header is written only after padding, since word 0 is the final length.
        e.WriteHeader();
        ASSERT_EQ(e.WriteOutputFile(), 0) << h.ErrorLine();
        // Releases the output file before the test reads track01.zet back.
        e.outFile.reset();

        DecodeOptions opt;
        opt.eventsTemplateLength = 61;
        opt.itaLength = 13;
        opt.checkpoints = checkpoints;
        opt.baseName = "track01";
        opt.levelTemplate = levelTemplate;
        Track t;
        ASSERT_NO_THROW(t = DecodeTrack(ReadFileBytes(h.dir.file("track01.zet")), opt));

        EXPECT_EQ(t.geometry.textures[0].fileName, "road.tga");
        EXPECT_EQ(t.geometry.pixels[0], SquareImageBytes(texture));
        const Sector& s = t.geometry.sectors.at(0);
        EXPECT_EQ(s.vertices.at(2), (Vec3{11 * 65536, 65536, 0}));
        ASSERT_EQ(s.faces.size(), 2u);
        EXPECT_TRUE(s.faces[0].quad);
        EXPECT_FALSE(s.faces[1].quad);
        // The face's normal z is 1.0, plus 1 for group 23.
        EXPECT_EQ(s.faces[1].normal[2], 2 * 65536);  // group 23 adds 1 to z
        EXPECT_EQ(s.luminosity, (Bytes{0, 10, 20, 255}));
        EXPECT_EQ(s.box, (std::array<int32_t, 6>{10 * 65536, 0, 0, 11 * 65536, 65536, 0}));
        EXPECT_EQ(t.background.image, SquareImageBytes(texture));
        EXPECT_EQ(t.sky.image, SquareImageBytes(small));
        EXPECT_EQ(t.lensFlare, SquareImageBytes(small));
        EXPECT_EQ(t.animated.itaWords.size(), 12u);
        ASSERT_EQ(t.animated.groups.size(), 1u);
        EXPECT_EQ(t.animated.groups[0].slot, 0);
        EXPECT_EQ(t.animated.groups[0].lists.at(0).faces, (std::vector<int32_t>{1}));
        // Car starts: midpoint of vertices 0 and 7 (x 3.5), y the node's number.
        EXPECT_EQ(t.level.normal.carStarts.records[1].position, (Vec3{229376, 2 * 65536, 0}));
        EXPECT_EQ(t.level.reverse.carStarts.records[0].position, (Vec3{229376, 65536, 0}));
        if (checkpoints) {
            // NORMAL numbers 1, 2, 3, 0 in stream order: node P1 first, z = 1.
            EXPECT_EQ(t.level.normal.checkpoints[0][2], 65536);
            // The first REVERSE checkpoint in stream order is P7, at height 7.
            EXPECT_EQ(t.level.reverse.checkpoints[0][2], 7 * 65536);
            // "track01" has seven characters, so the section is exactly the 225,292 template bytes
            // the plan reads.
            EXPECT_EQ(t.level.end - t.level.begin, 225292u);
        } else {
            EXPECT_EQ(t.level.end - t.level.begin, 855u);
        }
    }
}
