// The animated-texture section: the switch, the .ita words, the count check and the groups,
// and the face lists released whichever way the section ends.
#include <gtest/gtest.h>

#include "sections_fixture.h"

using namespace sectest;

namespace {
// An .ita file: the described count, then some words of the game's own.
Bytes Ita(int32_t count, std::size_t extraBytes = 8) {
    Bytes b;
    Put32(b, count);
    PutBytes(b, PatternBytes(extraBytes));
    return b;
}

void AddList(ZetExp& e, int slot, std::vector<int32_t> list) {
    if (!e.groupLists[slot]) e.groupLists[slot].reset(new GroupFaceList());
    e.groupLists[slot]->push_back(list);
}

bool AllSlotsEmpty(const ZetExp& e) {
    for (const auto& slot : e.groupLists)
        if (slot) return false;
    return true;
}

// Head of an enabled section for base name "track01": 0, 1, "track01.ita", the .ita words.
Bytes EnabledHead(const Bytes& ita) {
    Bytes b;
    Put32(b, 0);
    Put32(b, 1);
    PutText(b, "track01.ita");
    PutBytes(b, Bytes(ita.begin(), ita.begin() + static_cast<long>(ita.size() / 4 * 4)));
    return b;
}
}  // namespace

TEST(AnimatedTexturesTest, OffWritesTwoZeroWordsWhateverTheFile) {
    for (const char* file : {"", "missing.ita"}) {
        SCOPED_TRACE(file);
        Rig rig;
        ZetExp& e = rig.exp;
        e.animTexturesEnabled = 0;
        e.animTextureFile = file;
        AddList(e, 3, {0, 1});
        ASSERT_EQ(e.ExportAnimatedTextures(), 0);
        EXPECT_EQ(rig.StreamBytes(), Bytes(8, 0));
        EXPECT_TRUE(AllSlotsEmpty(e));
    }
}

TEST(AnimatedTexturesTest, WritesUsedSlotsInOrderAndReleasesThem) {
    Rig rig;
    ZetExp& e = rig.exp;
    e.animTexturesEnabled = 1;
    e.animTextureFile = rig.dir.file("anim.ita").c_str();
    const Bytes ita = Ita(2, 11);  // 15 bytes: the last 3 are left out
    WriteFileBytes(e.animTextureFile.data(), ita);
    // Slot 8 filled first, to show that the groups follow slot order, not filling order.
    AddList(e, 8, {0, 3});
    AddList(e, 8, {4, 1, 2});
    AddList(e, 0, {2, 7, 9});

    ASSERT_EQ(e.ExportAnimatedTextures(), 0);
    Bytes expected = EnabledHead(ita);
    Put32(expected, 2);  // used slots
    for (int32_t v : {0, 1, /*sector*/ 2, 2, 0, 4, 7, 0, 4, 9}) Put32(expected, v);
    for (int32_t v : {8, 2, /*sector*/ 0, 1, 0, 4, 3, /*sector*/ 4, 2, 0, 4, 1, 0, 4, 2})
        Put32(expected, v);
    EXPECT_EQ(rig.StreamBytes(), expected);
    EXPECT_TRUE(AllSlotsEmpty(e));
}

TEST(AnimatedTexturesTest, UsedSlotsAreCheckedAgainstTheDescribedCount) {
    struct Case {
        int32_t described;
        int usedSlots;
        int result;
    };
    const Case cases[] = {{3, 3, 0}, {2, 3, 1}, {0, 0, 0}, {-1, 0, 1}, {9, 9, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.described << " described, " << c.usedSlots << " used");
        Rig rig;
        ZetExp& e = rig.exp;
        e.animTexturesEnabled = 1;
        e.animTextureFile = rig.dir.file("anim.ita").c_str();
        WriteFileBytes(e.animTextureFile.data(), Ita(c.described));
        for (int k = 0; k < c.usedSlots; ++k) AddList(e, k, {0, k});
        EXPECT_EQ(e.ExportAnimatedTextures(), c.result);
        if (c.result == 0) {
            EXPECT_EQ(rig.ErrorLine(), "");
            EXPECT_EQ(rig.StreamBytes().size(), EnabledHead(Ita(c.described)).size() + 4 +
                                               static_cast<std::size_t>(c.usedSlots) * 28);
        } else {
            EXPECT_EQ(rig.ErrorLine(),
                      "There are more animated textures assignements than described in .ita file");
        }
        EXPECT_TRUE(AllSlotsEmpty(e));
    }
}

// Every cut of a valid .ita: shorter than its count word it is refused with one line naming
// it and the section stops; from there on its whole words are copied and the section ends
// with the groups, never more or less.
TEST(AnimatedTexturesTest, EveryTruncationIsRefusedOrCopiedWhole) {
    const Bytes ita = Ita(2, 29);
    for (std::size_t length = 0; length <= ita.size(); ++length) {
        SCOPED_TRACE(length);
        Rig rig;
        ZetExp& e = rig.exp;
        e.animTexturesEnabled = 1;
        const std::string path = rig.dir.file("anim.ita");
        e.animTextureFile = path.c_str();
        const Bytes cut(ita.begin(), ita.begin() + static_cast<long>(length));
        WriteFileBytes(path, cut);
        AddList(e, 1, {3, 5});
        if (length < 4) {
            EXPECT_EQ(e.ExportAnimatedTextures(), 1);
            EXPECT_EQ(rig.ErrorLine(), "File " + path + " is too short: it must hold at least 4 bytes");
        } else {
            ASSERT_EQ(e.ExportAnimatedTextures(), 0);
            Bytes expected = EnabledHead(cut);
            for (int32_t v : {1, 1, 1, /*sector*/ 3, 1, 0, 4, 5}) Put32(expected, v);
            EXPECT_EQ(rig.StreamBytes(), expected);
            EXPECT_EQ(rig.ErrorLine(), "");
        }
        EXPECT_TRUE(AllSlotsEmpty(e));
    }
}

TEST(AnimatedTexturesTest, RefusesMissingOrShortItaNamingIt) {
    struct Case {
        long bytes;  // -1: no file; -2: a folder in its place
        const char* message;
    };
    const Case cases[] = {{-1, "Unable to open file "},
                          {-2, "Unable to open file "},
                          {3, " is too short: it must hold at least 4 bytes"},
                          {0, " is too short: it must hold at least 4 bytes"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        Rig rig;
        ZetExp& e = rig.exp;
        e.animTexturesEnabled = 1;
        const std::string path = rig.dir.file("anim.ita");
        e.animTextureFile = path.c_str();
        if (c.bytes >= 0) WriteFileBytes(path, PatternBytes(static_cast<std::size_t>(c.bytes)));
        if (c.bytes == -2) std::filesystem::create_directory(path);
        AddList(e, 0, {0, 1});
        EXPECT_EQ(e.ExportAnimatedTextures(), 1);
        const std::string error = rig.ErrorLine();
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_TRUE(AllSlotsEmpty(e));
    }
}
