// Checks of the tests' own fixture makers and byte reader.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "trackstream.h"

using namespace fixtures;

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
    spec.pixel = [](int x, int y) { return Bgr{uint8_t(x), uint8_t(y), 0xEE}; };
    const Bytes b = WriteTga(dir.file("a.tga"), spec);
    EXPECT_EQ(b, ReadFileBytes(dir.file("a.tga")));
    const Bytes head = {2, 1, 2, 0x02, 0x01, 0x04, 0x03, 24, 0x06, 0x05, 0x08, 0x07,
                        3, 0, 2, 0, 24, 0x20, 'I', 'I', 0xAA, 0xBB};
    ASSERT_EQ(b.size(), head.size() + 3 * 6 + 2);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 22), head);
    // Pixel (x=1, y=1) is the fifth stored pixel.
    EXPECT_EQ(Bytes(b.begin() + 22 + 12, b.begin() + 22 + 15), (Bytes{1, 1, 0xEE}));

    spec.truncateTo = 10;
    EXPECT_EQ(TgaBytes(spec).size(), 10u);
}

TEST(Fixtures, DefaultTgaIsAValidImageAndItsRgb565) {
    TgaSpec spec;
    const Bytes b = TgaBytes(spec);
    EXPECT_EQ(b.size(), 18u + 3u * 128u * 128u);
    EXPECT_EQ(Rgb565(Bgr{0x40, 0x80, 0xFF}), 0xFC08);
    EXPECT_EQ(Rgb565(Bgr{0x07, 0x03, 0x07}), 0x0000);
    const Bytes words = SquareImageBytes(spec);
    ASSERT_EQ(words.size(), 2u * 128u * 128u);
    const uint16_t first = Rgb565(Bgr{b[18], b[19], b[20]});
    EXPECT_EQ(words[0], first & 0xFF);
    EXPECT_EQ(words[1], first >> 8);
}

TEST(Fixtures, ByteReaderDecodesAndRefusesReadsPastTheEnd) {
    const Bytes b = {0x00, 0x80, 0xFF, 0xFF,  // fixed -0.5
                     0x03, 0x9E, 0x9C, 0x9E,  // "abc"
                     'h', 'i', 0, 'x',        // raw field of 4
                     0x34, 0x12, 0x7F};
    ByteReader r(b);
    EXPECT_DOUBLE_EQ(r.fixed(), -0.5);
    EXPECT_EQ(r.trackString(), "abc");
    EXPECT_EQ(r.rawField(4), "hi");
    EXPECT_EQ(r.u16(), 0x1234);
    EXPECT_EQ(r.remaining(), 1u);
    EXPECT_THROW(r.u16(), std::runtime_error);
    EXPECT_EQ(r.pos(), 14u);  // a refused read moves nothing
    EXPECT_EQ(r.u8(), 0x7F);
    EXPECT_THROW(r.u8(), std::runtime_error);

    const Bytes shortString = {5, 1, 2};
    ByteReader s(shortString);
    EXPECT_THROW(s.trackString(), std::runtime_error);
    try {
        ByteReader t(shortString, 1);
        t.i32();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("offset 1"), std::string::npos) << e.what();
    }
}

TEST(Fixtures, HarnessOpensItsStreamInItsOwnDirectory) {
    std::string where;
    {
        ExporterHarness h;
        where = h.dir.path();
        EXPECT_EQ(std::string(h.exp.currentDir.data()), where + "/");
        EXPECT_EQ(h.exp.ip, &h.scene);
        EXPECT_EQ(std::string(h.scene.GetDir(APP_PLUGCFG_DIR)), where);
        track::WriteInt32(h.exp.tmpFile.get(), 0x01020304);
        EXPECT_EQ(h.StreamBytes(), (Bytes{4, 3, 2, 1}));
        EXPECT_EQ(h.ErrorLine(), "");
        WriteFileText(h.ErrorFilePath(), "Bad thing\r\n");
        EXPECT_EQ(h.ErrorLine(), "Bad thing");
        mem::Node* n = h.scene.AddMeshNode("S1");
        h.AddSector(n);
        EXPECT_EQ(h.exp.sectorCount, 1);
    }
    EXPECT_FALSE(FileExists(where));
}
