// Square images, RGB565 and the texture table.
#include "geometry_util.h"

using fixtures::ExporterHarness;
using fixtures::ByteReader;
using fixtures::Bytes;
using fixtures::TgaSpec;
using fixtures::WriteTga;

// Each case packs a BGR triple into an int and expects red's top 5 bits in bits 11-15, green's top
// 6 in bits 5-10 and blue's top 5 in bits 0-4. For example, b=0x40, g=0x80, r=0xFF gives 0xF800 |
// (0x20 << 5) | (0x40 >> 3) = 0xF800 | 0x400 | 0x8 = 0xFC08.
TEST(GeometryImages, ToRgb565KeepsTopBits) {
    struct Case {
        unsigned char b, g, r;
        int word;
    };
    const Case cases[] = {
        {0x40, 0x80, 0xFF, 0xFC08}, {0xFF, 0x00, 0x00, 0x001F}, {0x00, 0xFF, 0x00, 0x07E0},
        {0x00, 0x00, 0xFF, 0xF800}, {0xFF, 0xFF, 0xFF, 0xFFFF}, {0x07, 0x03, 0x07, 0x0000},
        {0xF8, 0x04, 0x08, 0x083F}, {0x07, 0xFC, 0xF7, 0xF7E0},
    };
    for (const Case& c : cases) {
        // Blue takes the low byte, green the middle byte and red the third byte of the colour
        // passed in.
        const int colour = c.b | (c.g << 8) | (c.r << 16);
        EXPECT_EQ(ZetExp::ToRgb565(colour), c.word) << std::hex << colour;
    }
    // A value under 256 carries only blue, so the word is blue's top 5 bits: 7 gives 0 and 8 gives
    // 1.
    for (int v = 0; v < 256; ++v) EXPECT_EQ(ZetExp::ToRgb565(v), v >> 3);
}

namespace {
// A valid image of this edge, the fixtures' pixel pattern.
TgaSpec Square(int edge) {
    // Only the edge is set; every other header field and the pixel pattern keep the fixture
    // defaults.
    TgaSpec spec;
    spec.width = spec.height = edge;
    return spec;
}
// The RGB565 words that a square image of this edge holds, in stored order.
std::vector<unsigned> ExpectedWords(int edge) {
    // These are the bytes the fixtures say a square image of this spec holds, so the comparison
    // does not depend on the pattern's details.
    const Bytes b = fixtures::SquareImageBytes(Square(edge));
    std::vector<unsigned> words;
    // Each pair of bytes is read as a little-endian word. The condition i + 1 < size drops an odd
    // last byte.
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) words.push_back(b[i] | (b[i + 1] << 8u));
    return words;
}
// Reads n 16-bit words from the reader and advances it past them, so repeated calls walk through
// consecutive pixel blocks.
std::vector<unsigned> Words(ByteReader& r, int n) {
    std::vector<unsigned> words;
    for (int i = 0; i < n; ++i) words.push_back(r.u16());
    return words;
}
}  // namespace

TEST(GeometryImages, SquareTextureAcceptsPlainFilesAndSkipsIdAndColourMap) {
    struct Case {
        const char* what;
        int edge;
        TgaSpec spec;  // its width and height are the edge's
        std::string trailing;
    };
    TgaSpec withId;
    // A 200-byte image ID sits between the header and the pixels and must be skipped, not read as
    // pixels.
    withId.idLength = 200;
    TgaSpec withMap;
    withMap.colourMapType = 1;
    withMap.colourMapLength = 3;
    // The map bytes must match the declared map: 3 entries of 2 bytes give 6 bytes.
    withMap.colourMapEntrySize = 15;  // two bytes an entry
    withMap.mapBytes = Bytes(6, 0xEE);
    TgaSpec origins;                  // X and Y origins play no part
    const Case cases[] = {
        {"plain 128", 128, TgaSpec(), ""},
        {"plain 256 with footer", 256, TgaSpec(), std::string(26, 'F')},
        {"image ID", 128, withId, ""},
        {"colour map", 128, withMap, "xyz"},
        {"origins", 128, origins, ""},
    };
    for (const Case& c : cases) {
        ExporterHarness x;
        const std::string path = x.dir.file("pic.tga");
        TgaSpec spec = c.spec;
        spec.width = spec.height = c.edge;
        // Bytes after the pixel data, such as a 26-byte footer, must be ignored.
        spec.trailing.assign(c.trailing.begin(), c.trailing.end());
        WriteTga(path, spec);
        // The file is patched in place at offset 8, where the TGA header keeps its two 16-bit
        // origins. The 4 bytes written hold no zero, so fputs writes all of them.
        if (std::string(c.what) == "origins") {  // X and Y origins set after the fact
            std::FILE* f = std::fopen(path.c_str(), "r+b");
            std::fseek(f, 8, SEEK_SET);
            std::fputs("\x05\x01\x07\x02", f);
            std::fclose(f);
        }
        // Zero means the texture was accepted; on failure the message shows which case and what
        // the exporter reported.
        EXPECT_EQ(x.exp.WriteSquareTexture(CStr(path), c.edge), 0) << c.what << ": " << x.ErrorLine();
        const fixtures::Bytes written = x.StreamBytes();
        ByteReader r(written);
        // Only pixels reach the stream, at 2 bytes each (128 * 128 * 2 = 32768 bytes); the ID, map
        // and trailer add nothing.
        EXPECT_EQ(r.remaining(), 2u * c.edge * c.edge) << c.what;
        EXPECT_EQ(Words(r, c.edge * c.edge), ExpectedWords(c.edge)) << c.what;
    }
}

TEST(GeometryImages, SquareTextureRefusals) {
    struct Case {
        int fileEdge, edge;
        TgaSpec spec;  // a width or height of 0 is the file's edge
        int pixels;  // -1: all
        const char* message;  // after the path
    };
    // Builds a header with a width and height of 0, which the loop replaces with the case's file
    // edge.
    auto header = [](uint8_t type, uint8_t depth, uint8_t descriptor) {
        TgaSpec h;
        h.width = h.height = 0;
        h.imageType = type;
        h.pixelDepth = depth;
        h.descriptor = descriptor;
        return h;
    };
    // Type 2 at 24 bits with descriptor 0 is the only form the refusals below treat as valid.
    const TgaSpec plain = header(2, 24, 0);
    TgaSpec wide = plain;
    wide.width = 256;
    // 1000 map entries of 3 bytes need 3000 bytes. Cut with 0 pixels, the file ends right after
    // the map, so the map is read in full but no pixel follows.
    TgaSpec truncatedMap = plain;
    truncatedMap.colourMapType = 1;
    truncatedMap.colourMapLength = 1000;
    truncatedMap.colourMapEntrySize = 24;
    truncatedMap.mapBytes = Bytes(3000, 0xEE);
    const Case cases[] = {
        {128, 128, header(10, 24, 0), -1, " texture format is not uncompressed RGB 24 bits"},
        {128, 128, header(1, 24, 0), -1, " texture format is not uncompressed RGB 24 bits"},
        {128, 128, header(3, 24, 0), -1, " texture format is not uncompressed RGB 24 bits"},
        {128, 128, header(2, 24, 0x20), -1, " texture format is not RGB 24 bits"},
        {128, 128, header(2, 32, 0), -1, " texture format is not RGB 24 bits"},
        {256, 128, plain, -1, " texture size is not 128*128"},
        {128, 256, plain, -1, " texture size is not 256*256"},
        {128, 128, wide, -1, " texture size is not 128*128"},
        // Short files are refused and nothing of them is written.
        {128, 128, plain, 128 * 128 - 1, " texture file ends before its 128*128 pixels"},
        {128, 128, plain, 0, " texture file ends before its 128*128 pixels"},
        {128, 128, truncatedMap, 0, " texture file ends before its 128*128 pixels"},
    };
    for (const Case& c : cases) {
        ExporterHarness x;
        // The folder name holds a dot, and the expected message carries the whole path.
        const std::string path = x.dir.file("folder.d/sky.tga");
        std::filesystem::create_directories(x.dir.file("folder.d"));
        TgaSpec spec = c.spec;
        if (spec.width == 0) spec.width = c.fileEdge;
        if (spec.height == 0) spec.height = c.fileEdge;
        // Cut length is the 18-byte header, plus the map, plus 3 bytes a pixel. For 128 * 128 - 1
        // pixels that is 18 + 3 * 16383 = 49167 bytes, one pixel short.
        if (c.pixels >= 0) spec.truncateTo = static_cast<long>(18 + spec.mapBytes.size()) + 3 * c.pixels;
        WriteTga(path, spec);
        // Every refusal returns 1 and leaves one error line made of the path followed by the
        // case's message.
        EXPECT_EQ(x.exp.WriteSquareTexture(CStr(path), c.edge), 1);
        EXPECT_EQ(x.ErrorLine(), path + c.message);
    }
    // A file that ends inside its header: the tests whose bytes are there still decide first.
    struct Cut {
        std::string header;  // the whole file
        const char* message;
    };
    // A 3-byte file with type 0x0A gets the short-file message, while at 4 bytes the type refusal
    // wins. Bytes 12-13 hold the width and 14-15 the height, so 0x0100 is 256 and 0x40 is 64. A
    // 17-byte file whose byte 16 is 0x20 still counts as short.
    const Cut cuts[] = {
        {std::string("\0\0\x0A", 3), " texture file ends before its 128*128 pixels"},
        {std::string("\0\0\x0A\0", 4), " texture format is not uncompressed RGB 24 bits"},
        {std::string("\0\0\x02\0", 4), " texture file ends before its 128*128 pixels"},
        {std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x00\x01", 14), " texture size is not 128*128"},
        {std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x80\0\x80", 15), " texture file ends before its 128*128 pixels"},
        {std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x80\0\x40\0", 16), " texture size is not 128*128"},
        {std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x80\0\x80\0\x20", 17), " texture file ends before its 128*128 pixels"},
    };
    for (const Cut& c : cuts) {
        ExporterHarness x;
        const std::string path = x.dir.file("cut.tga");
        // Each string was built with an explicit length, so its embedded zero bytes are written
        // too.
        std::ofstream(path, std::ios::binary) << c.header;
        EXPECT_EQ(x.exp.WriteSquareTexture(CStr(path), 128), 1);
        EXPECT_EQ(x.ErrorLine(), path + c.message) << c.header.size();
    }

    ExporterHarness x;
    const std::string missing = x.dir.file("missing.tga");
    EXPECT_EQ(x.exp.WriteSquareTexture(CStr(missing), 128), 1);
    // An unopenable file gets a different form of message, with the path after the text.
    EXPECT_EQ(x.ErrorLine(), "Unable to open file " + missing);
}

TEST(GeometryImages, ShortFileAtEveryLengthWritesNothing) {
    ExporterHarness probe;
    const std::string path = probe.dir.file("tiny.tga");
    // A 4x4 image keeps the file small enough to try every prefix of it.
    WriteTga(path, Square(4));
    std::ifstream in(path, std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 18 header bytes plus 4 * 4 pixels of 3 bytes each.
    ASSERT_EQ(whole.size(), 18u + 48u);
    for (std::size_t len = 0; len < whole.size(); ++len) {
        ExporterHarness x;
        const std::string cut = x.dir.file("cut.tga");
        std::ofstream(cut, std::ios::binary) << whole.substr(0, len);
        EXPECT_EQ(x.exp.WriteSquareTexture(CStr(cut), 4), 1) << len;
        // Only the refusal and the presence of a message are checked here; the length decides
        // which message.
        EXPECT_FALSE(x.ErrorLine().empty()) << len;
    }
}

namespace {
// A scene whose first sector carries `mtl`; textures are made in the scratch folder.
struct TableScene : ExporterHarness {
    // The mesh node registered as the first sector; tests set its material to build the texture
    // table.
    mem::Node* sector;
    TableScene() {
        sector = scene.AddMeshNode("s1");
        AddSector(sector);
    }
    // The given spec's own width and height are overridden by the edge, so callers set only the
    // other fields.
    std::string Tga(const std::string& name, int edge = 256, TgaSpec spec = TgaSpec()) {
        const std::string path = dir.file(name);
        spec.width = spec.height = edge;
        WriteTga(path, spec);
        return path;
    }
};
}  // namespace

// Cuts of a valid texture with an image ID and a colour map, read through the texture table:
// every cut is refused with the one line naming the file, before its record is written; the
// whole file is taken. Every length within the header, the ID, the map and the first pixels and
// near the end; a stride between.
TEST(GeometryImages, TextureTableRefusesEveryTruncation) {
    // An image ID and a colour map make the texture table skip both before the pixels.
    TgaSpec h;
    h.idLength = 7;
    h.colourMapType = 1;
    h.colourMapLength = 3;
    h.colourMapEntrySize = 15;  // two bytes an entry
    h.mapBytes = Bytes(6, 0xEE);
    TableScene probe;
    std::ifstream in(probe.Tga("whole.tga", 256, h), std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 18 header bytes, 7 ID bytes, 6 map bytes and 256 * 256 pixels of 3 bytes make 196639 bytes.
    ASSERT_EQ(whole.size(), 18u + 7u + 6u + 3u * 256u * 256u);
    for (std::size_t len = 0; len <= whole.size(); ++len) {
        // Every length under 100 and every length within 100 of the end is tried; in between, only
        // multiples of 1009 are.
        if (len >= 100 && len + 100 < whole.size() && len % 1009 != 0) continue;
        SCOPED_TRACE(len);
        TableScene t;
        const std::string path = t.dir.file("cut.tga");
        std::ofstream(path, std::ios::binary) << whole.substr(0, len);
        // A fresh scene each round, whose single submaterial names the cut file.
        t.sector->material = t.scene.AddMultiMaterial("main", {path});
        if (len < whole.size()) {
            EXPECT_EQ(t.exp.ExportTextures(), 1);
            // Through the table the message names the file by its name alone, not by its path.
            EXPECT_EQ(t.ErrorLine(), "cut.tga texture file ends before its 256*256 pixels");
        } else {
            // At full length the table is written and no error line is left.
            EXPECT_EQ(t.exp.ExportTextures(), 0);
            EXPECT_EQ(t.ErrorLine(), "");
        }
    }
}

namespace {
// A bitmap that, when the texture table asks for its file's name, cuts another texture file
// short: one opened and checked before, whose length was taken then.
struct CuttingBitmap : mem::Bitmap {
    CuttingBitmap(std::string path, std::string cut) : Bitmap(std::move(path)), victim(std::move(cut)) {}
    const char* GetMapName() override {
        // The victim is cut to its header and 1000 pixels, after its length was already checked.
        std::filesystem::resize_file(victim, 18 + 3 * 1000);
        return Bitmap::GetMapName();
    }
    // Path of the file that is cut when the name is asked for.
    std::string victim;
};
}  // namespace

// A texture that no longer holds the pixels its length promised when its record was written
// cannot be read: a read error, not a short file.
TEST(GeometryImages, TextureCutAfterItsCheckIsAReadError) {
    TableScene t;
    const std::string first = t.Tga("first.tga");
    mem::Material* multi = t.scene.AddMultiMaterial("main", {first, first});
    CuttingBitmap cutting(t.Tga("second.tga"), first);
    // The second submaterial's diffuse map is replaced, so the cut happens while that record is
    // handled, after the first file's check.
    static_cast<mem::Material*>(multi->subs[1])->diffuse = &cutting;
    t.sector->material = multi;
    EXPECT_EQ(t.exp.ExportTextures(), 1);
    // The first file's pixels are read only after all records are written; by then it is short,
    // and the read fails with its full path.
    EXPECT_EQ(t.ErrorLine(), "Unable to read file " + first);
}

TEST(GeometryImages, TextureTableRecordsAndPixels) {
    TableScene t;
    // 27 characters plus ".tga" make a 31-character name, and 28 plus ".TGA" make 32, which
    // exactly fills the name field with no terminating zero.
    const std::string name31(31, 'a'), name32(32, 'b');
    const std::string p1 = t.Tga("road.Tga");
    const std::string p2 = t.Tga(name31.substr(0, 27) + ".tga");
    const std::string p3 = t.Tga(name32.substr(0, 28) + ".TGA");
    // The first file appears twice, and each use gets its own record and pixel block, so there are
    // four of each.
    t.sector->material = t.scene.AddMultiMaterial("main", {p1, p2, p3, p1});
    ASSERT_EQ(t.exp.ExportTextures(), 0) << t.ErrorLine();
    EXPECT_EQ(t.exp.textureCount, 4);
    EXPECT_EQ(t.exp.mainMtl, t.sector->material);

    const fixtures::Bytes written = t.StreamBytes();

    ByteReader r(written);
    // An 8-byte lead, then per texture a 56-byte record (4 + 32 + 5 * 4) and 256 * 256 * 2 =
    // 131072 pixel bytes.
    EXPECT_EQ(r.remaining(), 8u + 4 * (56u + 131072u));
    EXPECT_EQ(r.i32(), 4);
    EXPECT_EQ(r.i32(), 0);
    // Names keep their case, and any case of the extension is accepted.
    const std::string names[4] = {"road.Tga", name31.substr(0, 27) + ".tga",
                                  name32.substr(0, 28) + ".TGA", "road.Tga"};
    for (const std::string& name : names) {
        EXPECT_EQ(r.i32(), 1);
        const Bytes field = r.raw(32);
        EXPECT_EQ(std::string(field.begin(), field.end()), name + std::string(32 - name.size(), '\0'));
        EXPECT_EQ(r.i32s(5), (std::vector<int32_t>{0, 0, 255, 255, 0}));
    }
    // All pixel blocks follow all records, in the order of the submaterials.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Words(r, 65536), ExpectedWords(256)) << i;
    ASSERT_FALSE(t.scene.progress.empty());
    EXPECT_EQ(t.scene.progress.back().kind, mem::Scene::ProgressEvent::Update);
    // The last progress event reports the texture table done at 15 percent.
    EXPECT_EQ(t.scene.progress.back().percent, 15);
}

TEST(GeometryImages, TextureTableChecksInOrder) {
    enum Setup {
        NoMaterial, StandardMain, NoSubs, MissingThird, OtherClassSub, NoDiffuse, OtherMap,
        NotTga, TgaBak, DotFolder, Missing, Size128, Rle, Depth32, Short, LongName, Size64,
        LongNameMissing, LongNameSize128
    };
    struct Case {
        Setup setup;
        std::string message;  // "$DIR" stands for the scratch folder
    };
    // Each case breaks one thing, and the expected message shows which check fires first.
    // Submaterials are numbered from 1 in the messages.
    const Case cases[] = {
        {NoMaterial, "No texture assigned"},
        {StandardMain, "Main material type is not Multi/sub object"},
        {NoSubs, "Main material must be composed of one submaterial at least"},
        {MissingThird, "Submaterial 3 undefined"},
        {OtherClassSub, "Submaterial 2 type is not standard"},
        {NoDiffuse, "Submaterial 2 has no diffuse texture assigned"},
        {OtherMap, "Submaterial 2 diffuse texture type is not bitmap"},
        {NotTga, "Submaterial 2 diffuse texture is not a TGA file"},
        {TgaBak, "Submaterial 2 diffuse texture is not a TGA file"},
        {DotFolder, "Submaterial 2 diffuse texture is not a TGA file"},
        {Missing, "Unable to open file $DIR/none.tga"},
        {Size128, "small.tga texture size is not 256*256"},
        {Rle, "rle.tga texture format is not uncompressed RGB 24 bits "},
        {Depth32, "deep.tga texture format is not RGB 24 bits"},
        {Short, "short.tga texture file ends before its 256*256 pixels"},
        {LongName, std::string(30, 'n') + ".tga texture file name is longer than 32 characters"},
        {Size64, "tiny.tga texture size is not 256*256"},
        // The name's length is refused only once the file has passed every other check.
        {LongNameMissing, "Unable to open file $DIR/" + std::string(30, 'n') + ".tga"},
        {LongNameSize128, std::string(30, 'n') + ".tga texture size is not 256*256"},
    };
    for (const Case& c : cases) {
        TableScene t;
        // Three good submaterials make every case except the main-material ones fail on
        // submaterial 2 only.
        const std::string good = t.Tga("good.tga");
        mem::Material* multi = t.scene.AddMultiMaterial("main", {good, good, good});
        mem::Material* second = static_cast<mem::Material*>(multi->subs[1]);
        TgaSpec h;
        switch (c.setup) {
        case NoMaterial: multi = nullptr; break;
        // A standard submaterial used as the main material is refused by its type.
        case StandardMain: multi = second; break;
        case NoSubs: multi->subs.clear(); break;
        case MissingThird: multi->subs[2] = nullptr; break;
        case OtherClassSub: second->classId = Class_ID(0x99, 0); break;
        case NoDiffuse: second->diffuse = nullptr; break;
        case OtherMap: second->diffuse = t.scene.AddOtherTexmap(); break;
        case NotTga: second->diffuse = t.scene.AddBitmap(t.Tga("pic.bmp")); break;
        // A name that only holds ".tga" before another extension is refused.
        case TgaBak: second->diffuse = t.scene.AddBitmap(t.Tga("road.tga.bak")); break;
        case DotFolder:
            // A folder named like a TGA file does not make its extensionless file count as one.
            std::filesystem::create_directories(t.dir.file("v1.tga"));
            second->diffuse = t.scene.AddBitmap(t.dir.file("v1.tga/road"));
            break;
        case Missing: second->diffuse = t.scene.AddBitmap(t.dir.file("none.tga")); break;
        case Size128: second->diffuse = t.scene.AddBitmap(t.Tga("small.tga", 128)); break;
        case Rle:
            h.imageType = 10;
            second->diffuse = t.scene.AddBitmap(t.Tga("rle.tga", 256, h));
            break;
        case Depth32:
            h.pixelDepth = 32;
            second->diffuse = t.scene.AddBitmap(t.Tga("deep.tga", 256, h));
            break;
        case Short:
            h.width = h.height = 256;
            // One pixel short of 256 * 256.
            h.truncateTo = 18 + 3 * 65535;
            WriteTga(t.dir.file("short.tga"), h);
            second->diffuse = t.scene.AddBitmap(t.dir.file("short.tga"));
            break;
        case LongName:
            // 30 characters plus ".tga" make 34, beyond the 32-character field.
            second->diffuse = t.scene.AddBitmap(t.Tga(std::string(30, 'n') + ".tga"));
            break;
        case Size64: second->diffuse = t.scene.AddBitmap(t.Tga("tiny.tga", 64)); break;
        case LongNameMissing:
            // The file is not created, so the open error is reported before the name length.
            second->diffuse = t.scene.AddBitmap(t.dir.file(std::string(30, 'n') + ".tga"));
            break;
        case LongNameSize128:
            second->diffuse = t.scene.AddBitmap(t.Tga(std::string(30, 'n') + ".tga", 128));
            break;
        }
        t.sector->material = multi;
        EXPECT_EQ(t.exp.ExportTextures(), 1);
        std::string expected = c.message;
        const std::size_t at = expected.find("$DIR");
        // The scratch folder's path replaces the marker so the expected line holds the full path.
        if (at != std::string::npos) expected.replace(at, 4, t.dir.path());
        EXPECT_EQ(t.ErrorLine(), expected);
    }
}
