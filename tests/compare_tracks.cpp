// Compares two track files written for the same scene, one by the Linux build and one by the
// Windows build, and passes when they are byte-identical for the same padding seed (see
// trackcompare.h):
//
//     compare_tracks LINUX.zet WINDOWS.zet --seeds FIRST LAST
//
// FIRST and LAST bound the seeds to try (the times, in seconds since 1970, around both
// exports). Prints one line; exit status 0 on a match, 1 on a difference, 2 on a bad command
// line.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "trackcompare.h"

namespace {

const char kUsage[] = "usage: compare_tracks LINUX.zet WINDOWS.zet --seeds FIRST LAST";

// A seed given in decimal, 0 to 4294967295.
bool ParseSeed(const char* text, uint32_t& seed) {
    if (*text < '0' || *text > '9') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || value > UINT32_MAX) return false;
    seed = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t first = 0, last = 0;
    if (argc != 6 || std::string(argv[3]) != "--seeds" || !ParseSeed(argv[4], first) ||
        !ParseSeed(argv[5], last)) {
        std::fprintf(stderr, "%s\n", kUsage);
        return 2;
    }
    const trackcompare::Comparison result = trackcompare::CompareTracks(argv[1], argv[2], first, last);
    std::printf("%s\n", result.line.c_str());
    return result.match ? 0 : 1;
}
