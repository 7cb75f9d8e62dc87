#include "trackcompare.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <sstream>
#include <stdexcept>

#include "fixtures.h"
#include "trackfile.h"
#include "zetexp.h"

namespace trackcompare {

namespace {

using fixtures::Bytes;

struct Mismatch : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The padding the exporter writes for a seed: its generator's values modulo 255.
Bytes PaddingBytes(uint32_t seed, std::size_t length) {
    PaddingGenerator generator;
    generator.Seed(seed);
    Bytes out(length);
    for (uint8_t& b : out) b = static_cast<uint8_t>(generator.Next() % 255);
    return out;
}

struct Padding {
    bool seeded = false;  // false: no seed of the window ends the stream (length 0)
    uint32_t seed = 0;
    std::size_t length = 0;
};

// The longest padding that ends the stream among the seeds' generator bytes (the first seed to
// give it). Padding fills at most a block less one byte; a stream that filled its last block
// exactly has none.
Padding FindPadding(const Bytes& stream, uint32_t first, uint32_t last) {
    const std::size_t longest = trackfile::kStreamBlock - 1;
    const std::size_t tailStart = stream.size() > longest ? stream.size() - longest : 0;
    Padding best;
    for (uint64_t seed = first; seed <= last; ++seed) {
        const Bytes pad = PaddingBytes(static_cast<uint32_t>(seed), longest);
        // The longest start first: the first that matches is this seed's longest padding.
        for (std::size_t start = tailStart; stream.size() - start > best.length; ++start) {
            const std::size_t length = stream.size() - start;
            if (std::equal(stream.begin() + static_cast<std::ptrdiff_t>(start), stream.end(), pad.begin())) {
                best = Padding{true, static_cast<uint32_t>(seed), length};
                break;
            }
        }
    }
    return best;
}

std::string SeedText(const Padding& p) { return p.seeded ? std::to_string(p.seed) : "none"; }

std::string Hex(uint8_t b) {
    std::ostringstream s;
    s << "0x" << std::uppercase << std::hex << (b < 16 ? "0" : "") << static_cast<int>(b);
    return s.str();
}

// The track stream of a file, or a Mismatch naming the file and the decoder's reason.
Bytes StreamOf(const std::string& path, const Bytes& file) {
    try {
        return trackfile::Unscramble(file).stream;
    } catch (const trackfile::TrackFormatError& e) {
        throw Mismatch(path + ": " + e.what());
    }
}

std::string Compare(const std::string& linuxPath, const std::string& windowsPath, uint32_t first,
                    uint32_t last) {
    const Bytes linuxFile = fixtures::ReadFileBytes(linuxPath);
    const Bytes windowsFile = fixtures::ReadFileBytes(windowsPath);
    if (linuxFile.size() != windowsFile.size())
        throw Mismatch("the files differ in length: " + std::to_string(linuxFile.size()) + " (Linux), " +
                       std::to_string(windowsFile.size()) + " (Windows)");
    const Bytes linuxStream = StreamOf(linuxPath, linuxFile);
    const Bytes windowsStream = StreamOf(windowsPath, windowsFile);
    const Padding linuxPad = FindPadding(linuxStream, first, last);
    const Padding windowsPad = FindPadding(windowsStream, first, last);
    if (linuxPad.length != windowsPad.length)
        throw Mismatch("padding lengths differ: " + std::to_string(linuxPad.length) + " (Linux, seed " +
                       SeedText(linuxPad) + "), " + std::to_string(windowsPad.length) + " (Windows, seed " +
                       SeedText(windowsPad) + "); no seed in " + std::to_string(first) + ".." +
                       std::to_string(last) + " explains both");
    const std::size_t data = linuxStream.size() - linuxPad.length;
    for (std::size_t i = 0; i < data; ++i) {
        if (linuxStream[i] != windowsStream[i])
            throw Mismatch("stream byte " + std::to_string(i) + " differs: " + Hex(linuxStream[i]) + " (Linux), " +
                           Hex(windowsStream[i]) + " (Windows)");
    }
    Bytes rebuilt(linuxStream.begin(), linuxStream.begin() + static_cast<std::ptrdiff_t>(data));
    const Bytes pad = PaddingBytes(windowsPad.seed, windowsPad.length);
    rebuilt.insert(rebuilt.end(), pad.begin(), pad.end());
    if (trackfile::Scramble(rebuilt) != windowsFile)
        throw Mismatch("the Linux track rebuilt with the Windows seed differs from the Windows track");
    return "tracks identical for the same padding seed: " + std::to_string(windowsFile.size()) + " bytes; " +
           std::to_string(data) + " stream bytes equal, " + std::to_string(windowsPad.length) +
           " padding bytes from seed " + SeedText(windowsPad) + " (Windows) and " + SeedText(linuxPad) +
           " (Linux)";
}

}  // namespace

Comparison CompareTracks(const std::string& linuxPath, const std::string& windowsPath, uint32_t firstSeed,
                         uint32_t lastSeed) {
    try {
        return Comparison{true, Compare(linuxPath, windowsPath, firstSeed, lastSeed)};
    } catch (const std::exception& e) {
        return Comparison{false, std::string("tracks differ: ") + e.what()};
    }
}

}  // namespace trackcompare
