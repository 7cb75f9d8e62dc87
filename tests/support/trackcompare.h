// The comparer of two track files written for the same scene, one by the Linux build and one by
// the Windows build. The exporter seeds its padding generator with the time of the export, so
// two runs differ in the padding at the end of the stream (and in the last block's checksum)
// unless they ran in the same second. The comparer undoes the container of both files (through
// trackfile::Unscramble: checksums, header words 0 and 11), finds for each file the seed in a
// window whose generator bytes are exactly its padding, requires the stream bytes before the
// padding to be equal, then rebuilds the Linux track with the Windows run's seed and requires
// the rebuilt file to equal the Windows file byte for byte.
#pragma once

#include <cstdint>
#include <string>

namespace trackcompare {

struct Comparison {
    bool match = false;
    // One line: "tracks identical for the same padding seed: ..." or "tracks differ: <why>".
    std::string line;
};

// Compares the track files at the two paths; firstSeed and lastSeed bound the seeds to try
// (the times, in seconds since 1970, around both exports). A file that cannot be read is a
// difference naming it.
Comparison CompareTracks(const std::string& linuxPath, const std::string& windowsPath,
                         uint32_t firstSeed, uint32_t lastSeed);

}  // namespace trackcompare
