// Writes a benchmark scene file (see benchscene.h):
//   make_bench_scene OUT.json [--sectors N] [--faces F] [--vertices V] [--texture PATH]...
//                    [--background PATH] [--sky PATH] [--lens-flare PATH] [--ita PATH]
// Each --texture adds a submaterial; without any, the one submaterial maps road.tga.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "benchscene.h"

// Reads the options and the output path, adds the default texture, then writes the scene. Exits 2
// on bad arguments or a refused size, 1 when the file cannot be written, 0 otherwise.
int main(int argc, char** argv) {
    benchscene::Size size;
    benchscene::Files files;
    // Starts the list empty so that only --texture paths fill it; road.tga is added after parsing
    // only when none were given.
    files.textures.clear();
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given last has no value and falls to the usage branch: with 'out.json
        // --faces', --faces is refused and main returns 2.
        const bool hasValue = i + 1 < argc;
        if (arg == "--sectors" && hasValue) {
            // atoi gives 0 for text that is not a number; this loop checks no range.
            size.sectors = std::atoi(argv[++i]);
        } else if (arg == "--faces" && hasValue) {
            size.faces = std::atoi(argv[++i]);
        } else if (arg == "--vertices" && hasValue) {
            size.vertices = std::atoi(argv[++i]);
        } else if (arg == "--texture" && hasValue) {
            files.textures.push_back(argv[++i]);
        } else if (arg == "--background" && hasValue) {
            files.background = argv[++i];
        } else if (arg == "--sky" && hasValue) {
            files.sky = argv[++i];
        } else if (arg == "--lens-flare" && hasValue) {
            files.lensFlare = argv[++i];
        } else if (arg == "--ita" && hasValue) {
            files.animatedTextures = argv[++i];
        } else if (out.empty() && arg[0] != '-') {
            out = arg;
        } else {
            std::cerr << "usage: make_bench_scene OUT.json [--sectors N] [--faces F] [--vertices V] [--texture PATH]..."
                         " [--background PATH] [--sky PATH] [--lens-flare PATH] [--ita PATH]\n";
            return 2;
        }
    }
    if (out.empty()) {
        std::cerr << "make_bench_scene: no output file given\n";
        return 2;
    }
    if (files.textures.empty()) files.textures.push_back("road.tga");
    std::ofstream file(out, std::ios::binary);
    try {
        benchscene::Write(file, size, files);
    } catch (const std::invalid_argument& e) {
        std::cerr << "make_bench_scene: " << e.what() << "\n";
        return 2;
    }
    // Closing flushes the stream, so a failed open or a failed final write shows in the state
    // checked next.
    file.close();
    if (!file) {
        std::cerr << out << ": cannot write\n";
        return 1;
    }
    return 0;
}
