// The level section: the template plan with checkpoints on and off, its names, the order of
// the checkpoint records and car start blocks, the header offsets, and its refusals. The plan
// itself is read back by the tests' decoder (tests/support/trackfile.h), its one statement on
// the tests' side.
#include <gtest/gtest.h>

#include <algorithm>

#include "faulty_stream.h"
#include "sections_fixture.h"
#include "trackfile.h"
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

// The stream after the earlier sections.
Bytes Section(Rig& rig) {
    const Bytes s = rig.StreamBytes();
    return Bytes(s.begin() + static_cast<long>(kEarlierSections), s.end());
}

// The level section read back by the tests' decoder, which states the template's plan: every
// name it meets is checked, and every copied run is compared with the template at the offset
// the plan reads it from. `stream` is the whole track stream.
trackfile::LevelSection Decode(const Bytes& stream, const Bytes& tpl, bool checkpoints,
                               const std::string& base) {
    fixtures::ByteReader r(stream, kEarlierSections);
    trackfile::LevelOptions options;
    options.checkpoints = checkpoints;
    options.baseName = base;
    const trackfile::LevelSection level = trackfile::ReadLevels(r, options);
    EXPECT_TRUE(r.atEnd()) << "bytes after the level section";
    trackfile::CheckTemplateRuns(level, tpl);
    return level;
}

// The bytes of the stream from `at`, as many as `expected` holds.
Bytes At(const Bytes& stream, std::size_t at, const Bytes& expected) {
    if (at > stream.size()) return Bytes();
    const std::size_t n = std::min(expected.size(), stream.size() - at);
    return Bytes(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + n));
}

// Header words 1, 2 and 11, and words 3 to 10: the output offsets of the level blocks' ends.
void ExpectHeaderWords(const ZetExp& e, const trackfile::LevelSection& level) {
    EXPECT_EQ(e.header[1], 10);
    EXPECT_EQ(e.header[2], 48);
    EXPECT_EQ(static_cast<uint32_t>(e.header[11]), 0x34969FC3u);
    for (int w = 3; w <= 10; ++w)
        EXPECT_EQ(static_cast<uint32_t>(e.header[w]), level.headerOffsets[static_cast<std::size_t>(w - 3)])
            << "header word " << w;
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
        const Bytes stream = rig.StreamBytes();
        trackfile::LevelSection level;
        ASSERT_NO_THROW(level = Decode(stream, rig.tpl, true, c.base));
        EXPECT_EQ(level.templateBytesRead, kFullPlanBytes);
        EXPECT_EQ(level.end - level.begin, c.length);
        EXPECT_EQ(Section(rig).size(), c.length);
        // Each direction's four checkpoints in the order 1, 2, 3, 0 (NORMAL) and 3, 2, 1, 0
        // (REVERSE), then its eight car starts.
        const struct {
            const trackfile::PathBlock& path;
            const char* mode;
            const char* numbers[4];
            int carFirst;
        } dirs[2] = {{level.normal, "NORMAL", {"1", "2", "3", "0"}, 0},
                     {level.reverse, "REVERSE", {"3", "2", "1", "0"}, 1}};
        for (const auto& d : dirs) {
            for (std::size_t k = 0; k < 4; ++k) {
                const Bytes record = CpRecord(CheckpointNode(std::string(d.mode) + " " + d.numbers[k]), {0, 1, 2, 3});
                EXPECT_EQ(At(stream, d.path.checkpointOffsets[k], record), record) << d.mode << " " << k;
            }
            const Bytes cars = CarBlock(d.carFirst);
            EXPECT_EQ(At(stream, d.path.carStarts.begin, cars), cars) << d.mode;
        }
        ExpectHeaderWords(rig.exp, level);
        EXPECT_TRUE(rig.exp.checkpointNodes.empty());
        EXPECT_TRUE(rig.exp.carPositionNodes.empty());
        EXPECT_EQ(rig.ErrorLine(), "");
    }
}

TEST(LevelSectionTest, CheckpointsOffWritesPlaceholdersAroundTheCarStarts) {
    // The off plan neither names the track nor looks for checkpoints.
    LevelRig rig("anything-long-name", false, kOffPlanBytes);
    ASSERT_EQ(rig.exp.ExportLevels(), 0) << rig.ErrorLine();
    const Bytes stream = rig.StreamBytes();
    trackfile::LevelSection level;
    ASSERT_NO_THROW(level = Decode(stream, rig.tpl, false, "anything-long-name"));
    EXPECT_EQ(level.end - level.begin, 855u);
    // The template's last 56 bytes, once before each direction.
    ASSERT_EQ(level.headRuns.size(), 1u);
    EXPECT_EQ(level.headRuns[0].templateOffset, 88u);
    EXPECT_EQ(level.headRuns[0].bytes.size(), 56u);
    EXPECT_EQ(level.middleRun.templateOffset, 88u);
    EXPECT_EQ(level.middleRun.bytes.size(), 56u);
    for (int d = 0; d < 2; ++d) {
        const Bytes cars = CarBlock(d);
        EXPECT_EQ(At(stream, (d == 0 ? level.normal : level.reverse).carStarts.begin, cars), cars) << d;
    }
    ExpectHeaderWords(rig.exp, level);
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

    // The section is the valid one up to the end of the 19 words that follow checkpoint 1.
    LevelRig valid("track01", true, kFullPlanBytes);
    ASSERT_EQ(valid.exp.ExportLevels(), 0) << valid.ErrorLine();
    const Bytes whole = valid.StreamBytes();
    trackfile::LevelSection level;
    ASSERT_NO_THROW(level = Decode(whole, valid.tpl, true, "track01"));
    ASSERT_EQ(level.normal.runs.size(), 5u);
    const trackfile::TemplateRun& afterCheckpoint1 = level.normal.runs[1];
    EXPECT_EQ(afterCheckpoint1.bytes.size(), 19u * 4u);
    const std::size_t end = afterCheckpoint1.streamOffset + afterCheckpoint1.bytes.size();
    EXPECT_EQ(rig.StreamBytes(), Bytes(whole.begin(), whole.begin() + static_cast<long>(end)));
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
        {true, -2, "Unable to open file zetexp.ia"},
        {false, -2, "Unable to open file zetexp.ia"},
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
