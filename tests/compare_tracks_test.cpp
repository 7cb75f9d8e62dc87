// The comparer of a Linux and a Windows track of the same scene, over tracks written by the
// exporter's own container: identical but for the padding seed they match; anything else is
// refused in one line naming the difference.
#include <gtest/gtest.h>

#include <string>

#include "fixtures.h"
#include "trackcompare.h"
#include "trackfile.h"

using fixtures::Bytes;
using trackcompare::CompareTracks;

namespace {

// A stream body of n bytes that differ from one position to the next; the container writes
// the header over its first 48.
Bytes Body(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 7 + 3) & 0xFF);
    return b;
}

// The track the exporter's container makes of a body with this padding seed, copied to path.
void WriteTrack(const std::string& path, const Bytes& body, uint32_t seed) {
    fixtures::ExporterHarness h;
    h.AppendToStream(std::string(body.begin(), body.end()));
    h.exp.header[11] = static_cast<int32_t>(trackfile::kKey);
    h.exp.paddingSeed = seed;
    ASSERT_EQ(h.exp.PadToBlockSize(), 0);
    ASSERT_EQ(h.exp.WriteHeader(), 0);
    ASSERT_EQ(h.exp.WriteOutputFile(), 0) << h.ErrorLine();
    fixtures::WriteFileBytes(path, fixtures::ReadFileBytes(h.exp.exportPath.data()));
}

}  // namespace

TEST(CompareTracks, MatchesTracksThatDifferOnlyInTheirPaddingSeed) {
    fixtures::TempDir dir;
    const std::string linuxPath = dir.file("linux.zet"), windowsPath = dir.file("windows.zet");
    WriteTrack(linuxPath, Body(20000), 1000);
    WriteTrack(windowsPath, Body(20000), 1007);
    const trackcompare::Comparison c = CompareTracks(linuxPath, windowsPath, 990, 1010);
    EXPECT_TRUE(c.match);
    EXPECT_EQ(c.line, "tracks identical for the same padding seed: 32768 bytes; 20000 stream bytes equal, "
                      "12760 padding bytes from seed 1007 (Windows) and 1000 (Linux)");

    // A stream that fills its blocks exactly has no padding to explain.
    WriteTrack(linuxPath, Body(16380), 1000);
    WriteTrack(windowsPath, Body(16380), 1007);
    EXPECT_TRUE(CompareTracks(linuxPath, windowsPath, 990, 1010).match);
}

TEST(CompareTracks, RefusesEveryOtherDifferenceNamingIt) {
    fixtures::TempDir dir;
    const std::string linuxPath = dir.file("linux.zet"), windowsPath = dir.file("windows.zet");
    WriteTrack(linuxPath, Body(20000), 1000);
    Bytes changed = Body(20000);
    changed[5000] ^= 0x01;
    struct Case {
        const char* what;
        Bytes windowsBody;
        uint32_t windowsSeed;
        std::ptrdiff_t flippedFileByte;  // -1: none
        std::string line;                // the line's start
    };
    const Case cases[] = {
        {"one stream byte changed", changed, 1007, -1,
         "tracks differ: stream byte 5000 differs: 0xBB (Linux), 0xBA (Windows)"},
        {"one block shorter", Body(16000), 1007, -1,
         "tracks differ: the files differ in length: 32768 (Linux), 16384 (Windows)"},
        {"checksum of block 0 wrong", Body(20000), 1007, 16380,
         "tracks differ: " + windowsPath + ": block 0 (file offset 0) checksum"},
        {"seed outside the window", Body(20000), 2000, -1, "tracks differ: padding lengths differ: 12760 (Linux, seed 1000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteTrack(windowsPath, c.windowsBody, c.windowsSeed);
        if (c.flippedFileByte >= 0) {
            Bytes file = fixtures::ReadFileBytes(windowsPath);
            file[static_cast<std::size_t>(c.flippedFileByte)] ^= 0x01;
            fixtures::WriteFileBytes(windowsPath, file);
        }
        const trackcompare::Comparison result = CompareTracks(linuxPath, windowsPath, 990, 1010);
        EXPECT_FALSE(result.match);
        EXPECT_EQ(result.line.substr(0, c.line.size()), c.line) << result.line;
        EXPECT_EQ(result.line.find('\n'), std::string::npos);
    }
}
