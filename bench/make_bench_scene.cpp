// Writes a benchmark scene file (see benchscene.h):
//   make_bench_scene OUT.json [--sectors N] [--faces F] [--vertices V] [--texture PATH]
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "benchscene.h"

int main(int argc, char** argv) {
    benchscene::Size size;
    std::string out, texture = "road.tga";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--sectors" && hasValue) {
            size.sectors = std::atoi(argv[++i]);
        } else if (arg == "--faces" && hasValue) {
            size.faces = std::atoi(argv[++i]);
        } else if (arg == "--vertices" && hasValue) {
            size.vertices = std::atoi(argv[++i]);
        } else if (arg == "--texture" && hasValue) {
            texture = argv[++i];
        } else if (out.empty() && arg[0] != '-') {
            out = arg;
        } else {
            std::cerr << "usage: make_bench_scene OUT.json [--sectors N] [--faces F] [--vertices V] [--texture PATH]\n";
            return 2;
        }
    }
    if (out.empty()) {
        std::cerr << "make_bench_scene: no output file given\n";
        return 2;
    }
    std::ofstream file(out, std::ios::binary);
    try {
        benchscene::Write(file, size, texture);
    } catch (const std::invalid_argument& e) {
        std::cerr << "make_bench_scene: " << e.what() << "\n";
        return 2;
    }
    file.close();
    if (!file) {
        std::cerr << out << ": cannot write\n";
        return 1;
    }
    return 0;
}
