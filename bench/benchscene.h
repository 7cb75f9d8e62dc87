// Scene files of a chosen size for benchmarks: sectors that are grids of quadrilaterals
// modelled as triangle pairs (every face in smoothing group 32, the shared diagonal the hidden
// edge of both halves, mapped and weighted), 16 car positions and 8 checkpoints, all under one
// multi/sub-object material, with the "export" choices that pick them. Paths of images are left
// to the command line of zetexp-host.
#pragma once

#include <ostream>
#include <string>

namespace benchscene {

struct Size {
    int sectors = 190;
    int faces = 8000;   // per sector
    int vertices = 0;   // per sector; 0: as few as the faces need (rows of 256)
};

// The vertices a sector of `faces` faces needs at least.
int VerticesNeeded(int faces);

// Writes the scene file; `texture` is the path of the one submaterial's bitmap. Throws
// std::invalid_argument when the size cannot be made (too few vertices for the faces).
void Write(std::ostream& out, const Size& size, const std::string& texture = "road.tga");

}  // namespace benchscene
