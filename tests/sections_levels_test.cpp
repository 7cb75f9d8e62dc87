// The level section: the template plan with checkpoints on and off, its names, the order of
// the checkpoint records and car start blocks, the header offsets, and its refusals.
#include <gtest/gtest.h>

#include "faulty_stream.h"
#include "sections_fixture.h"
#include "trackstream.h"

using namespace sectest;

namespace {
const std::size_t kFullPlanBytes = 225292;
const std::size_t kOffPlanBytes = 144;
// Bytes of earlier sections in front of the level section, so that the header offsets cross a
// container block boundary (every 16380 stream bytes).
const std::size_t kEarlierSections = 16000;

// Checkpoint nodes in a mixed order; node i stands at height 100 i, which identifies its record.
const std::vector<const char*> kCheckpointProps = {"REVERSE 0", "NORMAL 3", "NORMAL 0", "REVERSE 2",
                                                   "NORMAL 1",  "REVERSE 3", "NORMAL 2", "REVERSE 1"};
int CheckpointNode(const std::string& props) {
    for (std::size_t i = 0; i < kCheckpointProps.size(); ++i)
        if (props == kCheckpointProps[i]) return static_cast<int>(i);
    return -1;
}

// Car nodes: NORMAL and REVERSE alternating.
std::vector<CarSpec> Grid() {
    std::vector<CarSpec> cars;
    for (int i = 0; i < 16; ++i) cars.push_back(CarSpec{i % 2 == 0 ? "NORMAL" : "REVERSE"});
    return cars;
}
Bytes CarBlock(int first) {
    Bytes b;
    Put32(b, 8);
    for (int i = first; i < 16; i += 2) PutBytes(b, CarRecord(i));
    return b;
}

struct LevelRig : Rig {
    LevelRig(const std::string& base, bool checkpoints, std::size_t templateBytes,
             std::vector<const char*> cps = kCheckpointProps)
        : Rig(base) {
        exp.checkpointsEnabled = checkpoints ? 1 : 0;
        tpl = PatternBytes(templateBytes);
        WriteFileBytes(dir.file("zetexp.ia"), tpl);
        AddCars(*this, Grid());
        if (checkpoints) {
            std::vector<CpSpec> specs;
            for (const char* p : cps) specs.push_back(CpSpec{p});
            AddCheckpoints(*this, specs);
        }
        const Bytes earlier(kEarlierSections, 0xEE);
        std::fwrite(earlier.data(), 1, earlier.size(), exp.tmpFile.get());
    }
    Bytes tpl;
};

// The section that the plan should write, built from the layout step by step, with the
// header offsets it should record.
struct Expected {
    Expected(const Bytes& t) : tpl(t) {}
    void Text(const std::string& s) { PutText(out, s); }
    void CopyWords(std::size_t n) { CopyBytes(4 * n); }
    void CopyBytes(std::size_t n) {
        out.insert(out.end(), tpl.begin() + static_cast<long>(at), tpl.begin() + static_cast<long>(at + n));
        at += n;
    }
    void Skip(std::size_t bytes) { at += bytes; }
    void Offset(int word) {
        const int64_t p = static_cast<int64_t>(kEarlierSections + out.size());
        offsets[word] = static_cast<int32_t>(p + p / 16380 * 4);
    }
    const Bytes& tpl;
    std::size_t at = 0;
    Bytes out;
    int32_t offsets[12] = {};
};

void ExpectFull(Expected& e, const std::string& base) {
    const std::string reverse = "-" + base.substr(1);
    e.Text(base + ".lev");
    e.Skip(12);
    e.CopyWords(19);
    e.CopyWords(14);
    struct Direction {
        const char* mode;
        std::string name;
        std::size_t firstRun;
        const char* numbers[4];
        int carFirst;
        std::size_t run1[3], run2[3];
        int word;
    };
    const Direction dirs[2] = {
        {"NORMAL", base, 108, {"1", "2", "3", "0"}, 0, {7414, 7525, 6643}, {637, 637, 469}, 3},
        {"REVERSE", reverse, 102, {"3", "2", "1", "0"}, 1, {10345, 10542, 9068}, {590, 567, 491}, 6}};
    const char* words[3] = {"EASY", "MEDIUM", "HARD"};
    const char* suffixes[3] = {"E.lev", "M.lev", "H.lev"};
    const std::size_t nameBytes[3] = {18, 20, 18};
    const std::size_t runs[4] = {19, 53, 36, 85};
    for (const Direction& d : dirs) {
        if (d.word == 6) e.CopyWords(14);
        e.Text(d.name + ".bal");
        e.Skip(12);
        e.CopyWords(d.firstRun);
        for (int i = 0; i < 4; ++i) {
            PutBytes(e.out, CpRecord(CheckpointNode(std::string(d.mode) + " " + d.numbers[i]), {0, 1, 2, 3}));
            e.Skip(60);
            e.CopyWords(runs[i]);
        }
        e.Skip(292);
        PutBytes(e.out, CarBlock(d.carFirst));
        for (int l = 0; l < 3; ++l) {
            e.Text(words[l]);
            e.Text(d.name + suffixes[l]);
            e.Skip(nameBytes[l]);
            e.CopyWords(d.run1[l]);
            e.Text("NEANT");
            e.Skip(19);
            e.Text(d.name + suffixes[l]);
            e.CopyWords(d.run2[l]);
            e.Offset(d.word + l);
        }
    }
    const std::size_t shortRuns[3] = {151, 792, 683};
    for (int l = 0; l < 3; ++l) {
        e.Text(words[l]);
        e.Text(base + suffixes[l]);
        e.Skip(nameBytes[l]);
        e.CopyBytes(shortRuns[l]);
        if (l < 2) e.Offset(9 + l);
    }
}

Bytes Section(Rig& rig) {
    const Bytes s = rig.StreamBytes();
    return Bytes(s.begin() + static_cast<long>(kEarlierSections), s.end());
}

void ExpectHeaderWords(const ZetExp& e, const int32_t (&offsets)[12]) {
    EXPECT_EQ(e.header[1], 10);
    EXPECT_EQ(e.header[2], 48);
    EXPECT_EQ(static_cast<uint32_t>(e.header[11]), 0x34969FC3u);
    for (int w = 3; w <= 10; ++w) EXPECT_EQ(e.header[w], offsets[w]) << "header word " << w;
}
}  // namespace

// The level offsets in the header count the 4-byte checksum that follows every 16380 stream
// bytes in the output file.
TEST(LevelSectionTest, OutputOffsetCountsTheChecksumWords) {
    const int64_t cases[][2] = {{0, 0},         {16379, 16379}, {16380, 16384}, {16381, 16385},
                                {32759, 32763}, {32760, 32768}, {40000, 40008}};
    for (const auto& c : cases) EXPECT_EQ(track::OutputOffset(c[0]), c[1]) << c[0];
}

TEST(LevelSectionTest, FullPlanForSeveralBaseNames) {
    struct Case {
        const char* base;
        std::size_t length;
    };
    const Case cases[] = {{"track01", kFullPlanBytes},
                          {"trackname", kFullPlanBytes + 18 * 2},
                          {"a", kFullPlanBytes - 18 * 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        // A template longer than the plan: what lies behind is never read.
        LevelRig rig(c.base, true, kFullPlanBytes + 100);
        ASSERT_EQ(rig.exp.ExportLevels(), 0) << rig.ErrorLine();
        Expected e(rig.tpl);
        ExpectFull(e, c.base);
        EXPECT_EQ(e.at, kFullPlanBytes);
        EXPECT_EQ(e.out.size(), c.length);
        const Bytes section = Section(rig);
        EXPECT_EQ(section.size(), c.length);
        EXPECT_TRUE(section == e.out);
        ExpectHeaderWords(rig.exp, e.offsets);
        EXPECT_TRUE(rig.exp.checkpointNodes.empty());
        EXPECT_TRUE(rig.exp.carPositionNodes.empty());
        EXPECT_EQ(rig.ErrorLine(), "");
    }
}

TEST(LevelSectionTest, CheckpointsOffWritesPlaceholdersAroundTheCarStarts) {
    // The off plan neither names the track nor looks for checkpoints.
    LevelRig rig("anything-long-name", false, kOffPlanBytes);
    ASSERT_EQ(rig.exp.ExportLevels(), 0) << rig.ErrorLine();
    Expected e(rig.tpl);
    const Bytes run(rig.tpl.begin() + 88, rig.tpl.begin() + 144);
    e.Text("NEANT");
    PutBytes(e.out, run);
    for (int d = 0; d < 2; ++d) {
        if (d == 1) PutBytes(e.out, run);
        e.Text(d == 0 ? "NEANT" : "-EANT");
        PutBytes(e.out, CarBlock(d));
        for (const char* word : {"EASY", "MEDIUM", "HARD"}) {
            e.Text(word);
            e.Text("NEANT");
            e.Text("NEANT");
            e.Offset(d == 0 ? (word[0] == 'E' ? 3 : word[0] == 'M' ? 4 : 5)
                            : (word[0] == 'E' ? 6 : word[0] == 'M' ? 7 : 8));
        }
    }
    for (const char* word : {"EASY", "MEDIUM", "HARD"}) {
        e.Text(word);
        e.Text("NEANT");
        if (word[0] != 'H') e.Offset(word[0] == 'E' ? 9 : 10);
    }
    EXPECT_EQ(e.out.size(), 855u);
    EXPECT_EQ(Section(rig), e.out);
    ExpectHeaderWords(rig.exp, e.offsets);
    EXPECT_TRUE(rig.exp.carPositionNodes.empty());
}

TEST(LevelSectionTest, FailingCarStartEndsTheSectionInBothPlans) {
    for (bool checkpoints : {false, true}) {
        SCOPED_TRACE(checkpoints);
        LevelRig rig("track01", checkpoints, kFullPlanBytes);
        rig.exp.carPositionNodes.pop_back();  // seven REVERSE cars
        EXPECT_EQ(rig.exp.ExportLevels(), 1);
        EXPECT_EQ(rig.ErrorLine(), "Car starting positions number exported in REVERSE mode differs from 8");
        for (int w = 6; w <= 10; ++w) EXPECT_EQ(rig.exp.header[w], 0);
    }
}

// The level offsets are taken from the track stream's position: a stream that cannot tell it is
// reported, in both plans, and no offset is recorded.
TEST(LevelSectionTest, AStreamThatCannotTellItsPositionEndsTheSection) {
    for (bool checkpoints : {false, true}) {
        SCOPED_TRACE(checkpoints);
        fixtures::FaultyFile faulty;  // outlives the stream
        LevelRig rig("track01", checkpoints, kFullPlanBytes);
        rig.exp.tmpFile.reset(faulty.Open(rig.StreamPath()));
        ASSERT_TRUE(rig.exp.tmpFile);
        faulty.FailSeeks(true);
        EXPECT_EQ(rig.exp.ExportLevels(), 1);
        EXPECT_EQ(rig.ErrorLine(), "Unable to write file " + rig.dir.file("zetExp.tmp"));
        EXPECT_FALSE(rig.exp.tmpFile);
        for (int w = 3; w <= 10; ++w) EXPECT_EQ(rig.exp.header[w], 0);
    }
}

TEST(LevelSectionTest, FailingCheckpointStopsEverything) {
    // No node for NORMAL 2: the second checkpoint call fails.
    std::vector<const char*> cps = kCheckpointProps;
    cps[6] = "REVERSE 2";  // NORMAL 2 becomes a second REVERSE 2
    LevelRig rig("track01", true, kFullPlanBytes, cps);
    EXPECT_EQ(rig.exp.ExportLevels(), 1);
    EXPECT_EQ(rig.ErrorLine(), "Unable to find checkpoint 2 in NORMAL mode");

    // The section ends right after the 19 words that follow checkpoint 1.
    Expected e(rig.tpl);
    e.Text("track01.lev");
    e.Skip(12);
    e.CopyWords(33);
    e.Text("track01.bal");
    e.Skip(12);
    e.CopyWords(108);
    PutBytes(e.out, CpRecord(4, {0, 1, 2, 3}));
    e.Skip(60);
    e.CopyWords(19);
    EXPECT_EQ(Section(rig), e.out);
    EXPECT_EQ(rig.exp.carPositionNodes.size(), 16u);
    EXPECT_EQ(rig.exp.checkpointNodes.size(), 7u);
    for (int w = 3; w <= 10; ++w) EXPECT_EQ(rig.exp.header[w], 0);
}

// Cuts of a valid template, for both plans: shorter than the plan it is refused before
// anything is written, else the section is written whole. The placeholder plan is cut at every
// length; the full plan at every length near its start and its end and at a stride between.
TEST(LevelSectionTest, EveryTruncationIsRefusedOrReadWhole) {
    for (bool checkpoints : {false, true}) {
        const std::size_t needed = checkpoints ? kFullPlanBytes : kOffPlanBytes;
        std::vector<std::size_t> lengths;
        for (std::size_t n = 0; n <= needed + 8; ++n)
            if (n < 300 || n + 300 > needed || n % 4099 == 0) lengths.push_back(n);
        for (std::size_t length : lengths) {
            SCOPED_TRACE(testing::Message() << checkpoints << " " << length);
            LevelRig rig("track01", checkpoints, length);
            if (length < needed) {
                EXPECT_EQ(rig.exp.ExportLevels(), 1);
                EXPECT_EQ(rig.ErrorLine(), "File zetexp.ia is too short: it must hold at least " +
                                           std::to_string(needed) + " bytes");
                EXPECT_EQ(rig.StreamBytes().size(), kEarlierSections);
                for (int w = 1; w <= 11; ++w) EXPECT_EQ(rig.exp.header[w], 0);
            } else {
                ASSERT_EQ(rig.exp.ExportLevels(), 0) << rig.ErrorLine();
                EXPECT_EQ(rig.ErrorLine(), "");
                EXPECT_GT(rig.StreamBytes().size(), kEarlierSections);
            }
        }
    }
}

TEST(LevelSectionTest, RefusesMissingOrShortTemplateBeforeWriting) {
    struct Case {
        bool checkpoints;
        long templateBytes;  // -1: no file; -2: a folder in its place
        const char* message;
    };
    const Case cases[] = {
        {true, -1, "Unable to open file zetexp.ia"},
        {false, -1, "Unable to open file zetexp.ia"},
        {true, -2, "Unable to read file zetexp.ia"},
        {false, -2, "Unable to read file zetexp.ia"},
        {true, 225291, "File zetexp.ia is too short: it must hold at least 225292 bytes"},
        {true, 144, "File zetexp.ia is too short: it must hold at least 225292 bytes"},
        {false, 143, "File zetexp.ia is too short: it must hold at least 144 bytes"},
        {false, 0, "File zetexp.ia is too short: it must hold at least 144 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.checkpoints << " " << c.templateBytes);
        LevelRig rig("track01", c.checkpoints, c.templateBytes < 0 ? 0 : static_cast<std::size_t>(c.templateBytes));
        if (c.templateBytes < 0) std::remove(rig.dir.file("zetexp.ia").c_str());
        if (c.templateBytes == -2) std::filesystem::create_directory(rig.dir.file("zetexp.ia"));
        EXPECT_EQ(rig.exp.ExportLevels(), 1);
        EXPECT_EQ(rig.ErrorLine(), c.message);
        EXPECT_EQ(rig.StreamBytes().size(), kEarlierSections);
        for (int w = 1; w <= 11; ++w) EXPECT_EQ(rig.exp.header[w], 0);
        EXPECT_EQ(rig.exp.carPositionNodes.size(), 16u);
    }
}
