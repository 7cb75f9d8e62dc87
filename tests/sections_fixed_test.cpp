// The sections that do not depend on the scene: events, empty sections, lighting, background,
// sky and lens flare.
#include <gtest/gtest.h>

#include "sections_fixture.h"

using namespace sectest;

namespace {

// The stream bytes of a square image made by fixtures::WriteSquareTga: its RGB565 words.
Bytes SquarePixels(int edge) {
    // The square's bytes as the section writers should copy them, taken from the same fixture spec
    // that WriteSquareTga writes.
    fixtures::TgaSpec spec;
    spec.width = spec.height = edge;
    return fixtures::SquareImageBytes(spec);
}
// The bytes each empty section writes; the expected stream below holds them three times.
const Bytes kNeant = {0x05, 0xB1, 0xBB, 0xBC, 0xB2, 0xAF};
}

TEST(EventsSectionTest, CopiesWholeWordsThenThreeZeroBytes) {
    struct Case {
        std::size_t templateBytes;
        std::size_t copied;
    };
    // Only whole 4-byte words are copied. 50 and 51 bytes give 48 (50 / 4 * 4), 52 gives 52, and
    // 100003 gives 100000.
    const Case cases[] = {{50, 48}, {48, 48}, {51, 48}, {52, 52}, {100003, 100000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templateBytes);
        Rig rig;
        const Bytes evt = PatternBytes(c.templateBytes);
        WriteFileBytes(rig.dir.file("zetexp.evt"), evt);
        ASSERT_EQ(rig.exp.ExportEvents(), 0);
        // The expected stream is the copied words and then three zero bytes.
        Bytes expected(evt.begin(), evt.begin() + static_cast<long>(c.copied));
        PutBytes(expected, {0, 0, 0});
        EXPECT_EQ(rig.StreamBytes(), expected);
        EXPECT_EQ(rig.ErrorLine(), "");
    }
}

TEST(EventsSectionTest, RefusesMissingOrShortTemplateBeforeWriting) {
    struct Case {
        long templateBytes;  // -1: no file; -2: a folder in its place
        const char* message;
    };
    const Case cases[] = {
        {-1, "Unable to open file zetexp.evt"},
        {-2, "Unable to open file zetexp.evt"},
        {47, "File zetexp.evt is too short: it must hold at least 48 bytes"},
        {0, "File zetexp.evt is too short: it must hold at least 48 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templateBytes);
        Rig rig;
        if (c.templateBytes >= 0)
            WriteFileBytes(rig.dir.file("zetexp.evt"), PatternBytes(static_cast<std::size_t>(c.templateBytes)));
        // A folder at the template's path makes the open fail, and the message is the same as for
        // a missing file.
        if (c.templateBytes == -2) std::filesystem::create_directory(rig.dir.file("zetexp.evt"));
        EXPECT_EQ(rig.exp.ExportEvents(), 1);
        EXPECT_EQ(rig.ErrorLine(), c.message);
        // The refusal comes before any byte reaches the stream.
        EXPECT_TRUE(rig.StreamBytes().empty());
    }
}

// Every cut of a valid events template: shorter than the twelve words the track header takes
// it is refused before anything is written; from there on its whole words are copied.
TEST(EventsSectionTest, EveryTruncationIsRefusedOrCopiedWhole) {
    const Bytes evt = PatternBytes(75);
    for (std::size_t length = 0; length <= evt.size(); ++length) {
        SCOPED_TRACE(length);
        Rig rig;
        WriteFileBytes(rig.dir.file("zetexp.evt"), Bytes(evt.begin(), evt.begin() + static_cast<long>(length)));
        // 48 bytes is the shortest template taken. Every shorter cut, 0 included, is refused with
        // nothing written.
        if (length < 48) {
            EXPECT_EQ(rig.exp.ExportEvents(), 1);
            EXPECT_EQ(rig.ErrorLine(), "File zetexp.evt is too short: it must hold at least 48 bytes");
            EXPECT_TRUE(rig.StreamBytes().empty());
        } else {
            ASSERT_EQ(rig.exp.ExportEvents(), 0);
            // length / 4 * 4 drops a trailing partial word: 75 bytes copy 72, and 51 copy 48.
            Bytes expected(evt.begin(), evt.begin() + static_cast<long>(length / 4 * 4));
            PutBytes(expected, {0, 0, 0});
            EXPECT_EQ(rig.StreamBytes(), expected);
            EXPECT_EQ(rig.ErrorLine(), "");
        }
    }
}

TEST(FixedSectionsTest, EmptyAndLightingSectionsHaveTheirExactBytes) {
    Rig rig("abcde");
    ZetExp& e = rig.exp;
    ASSERT_EQ(e.ExportEmptySection1(), 0);
    ASSERT_EQ(e.ExportLighting(), 0);
    ASSERT_EQ(e.ExportEmptySection2(), 0);
    ASSERT_EQ(e.ExportEmptySection3(), 0);

    // The expected bytes follow the call order: empty section 1, lighting, empty section 2, empty
    // section 3.
    Bytes expected = kNeant;
    Bytes lighting;
    // The lighting record opens with the Rig's base name plus ".lum", here "abcde.lum".
    PutText(lighting, "abcde.lum");
    for (int32_t v : {1, 7000, 45781, 37347, -28358, 25, 65, 4500, 30, 65280, 65280, 65280, 0, 0})
        Put32(lighting, v);
    // 66 bytes are the 10 bytes of the name text plus 14 words of 4 bytes.
    ASSERT_EQ(lighting.size(), 66u);
    PutBytes(expected, lighting);
    PutBytes(expected, kNeant);
    PutBytes(expected, kNeant);
    EXPECT_EQ(rig.StreamBytes(), expected);
}

TEST(FixedSectionsTest, ImageSectionsHaveFixedFieldsWhateverImagesWereChosen) {
    Rig rig;
    ZetExp& e = rig.exp;
    // Image names unlike the fixed ones, to show that the 40-byte fields do not take them.
    e.backgroundTexture = rig.dir.file("my background.tga").c_str();
    e.skyTexture = rig.dir.file("clouds.tga").c_str();
    e.lensFlareTexture = rig.dir.file("flare.tga").c_str();
    // The edges are those the writers accept: 256 for the background, and 128 for the sky and the
    // lens flare.
    fixtures::WriteSquareTga(e.backgroundTexture.data(), 256);
    fixtures::WriteSquareTga(e.skyTexture.data(), 128);
    fixtures::WriteSquareTga(e.lensFlareTexture.data(), 128);

    ASSERT_EQ(e.ExportBackground(), 0);
    const std::size_t afterBackground = rig.StreamBytes().size();
    ASSERT_EQ(e.ExportSky(), 0);
    const std::size_t afterSky = rig.StreamBytes().size();
    ASSERT_EQ(e.ExportLensFlare(), 0);

    Bytes background;
    for (int32_t v : {2147483647, -50, -200000, -180, 1, 0}) Put32(background, v);
    PutText(background, "Fond");
    for (int32_t v : {1, 1, 1}) Put32(background, v);
    const std::string bgName = "sky_bg.tga";
    background.insert(background.end(), bgName.begin(), bgName.end());
    // The name field is 40 bytes: the 10 characters of sky_bg.tga followed by 30 zeros.
    background.resize(background.size() + 30, 0);
    for (int32_t v : {255, 255, 1}) Put32(background, v);
    // 93 = 24 + 5 + 12 + 40 + 12, so the text field of "Fond" takes 5 bytes.
    ASSERT_EQ(background.size(), 93u);
    PutBytes(background, SquarePixels(256));

    Bytes sky;
    for (int32_t v : {-2500, 20900, 19, 52000000, 10, -5000, 0, 0}) Put32(sky, v);
    PutText(sky, "ciel");
    for (int32_t v : {1, 1, 1}) Put32(sky, v);
    const std::string skyName = "sky_";
    sky.insert(sky.end(), skyName.begin(), skyName.end());
    // "sky_" with 36 zeros fills the same 40-byte name field.
    sky.resize(sky.size() + 36, 0);
    for (int32_t v : {255, 255, 1}) Put32(sky, v);
    ASSERT_EQ(sky.size(), 101u);
    PutBytes(sky, SquarePixels(128));

    Bytes expected = background;
    PutBytes(expected, sky);
    // The lens flare section is only its 128-edge pixels, with no header in front.
    PutBytes(expected, SquarePixels(128));
    // 131165 = 93 + 256 * 256 * 2 pixel bytes, and 32869 = 101 + 128 * 128 * 2.
    EXPECT_EQ(afterBackground, 131165u);
    EXPECT_EQ(afterSky - afterBackground, 32869u);
    EXPECT_EQ(rig.StreamBytes(), expected);
}

TEST(FixedSectionsTest, ImageOfWrongSizeFailsItsSection) {
    struct Case {
        const char* section;
        int (ZetExp::*writer)();
        int edgeGiven;
    };
    // Each case gives an edge other than the one its section takes.
    const Case cases[] = {{"background", &ZetExp::ExportBackground, 128},
                          {"sky", &ZetExp::ExportSky, 256},
                          {"lens flare", &ZetExp::ExportLensFlare, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        Rig rig;
        const std::string path = rig.dir.file("image.tga");
        fixtures::WriteSquareTga(path, c.edgeGiven);
        // All three fields point at one file, so whichever writer runs reads the wrong-sized
        // image.
        rig.exp.backgroundTexture = rig.exp.skyTexture =
            rig.exp.lensFlareTexture = path.c_str();
        EXPECT_EQ((rig.exp.*c.writer)(), 1);
        // The error line names the image file.
        EXPECT_NE(rig.ErrorLine().find("image.tga"), std::string::npos) << rig.ErrorLine();
    }
}
