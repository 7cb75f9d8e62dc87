// Scene files of a chosen size for benchmarks: sectors that are grids of quadrilaterals
// modelled as triangle pairs (mapped and weighted; the shared diagonal is the hidden edge of
// both halves where its edge key fits, that is where its smaller end lies below 32768, else
// both halves stay triangles), 16 car positions and 8 checkpoints, all under one
// multi/sub-object material, with the "export" choices that pick them. Every face of a cell
// carries smoothing group 32, one of the animated-texture groups 23 to 31 and one attribute
// group of 1 to 22, in turn, and the cell's turn of the submaterials as its material id.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace benchscene {

struct Size {
    int sectors = 190;
    int faces = 8000;   // per sector
    int vertices = 0;   // per sector; 0: as few as the faces need (rows of 256)
};

// The vertices a sector of `faces` faces needs at least.
int VerticesNeeded(int faces);

// The files the scene names: the bitmap of each submaterial, and the export choices (empty: not
// chosen). An animated-textures file turns animated textures on.
struct Files {
    std::vector<std::string> textures = {"road.tga"};
    std::string background, sky, lensFlare, animatedTextures, output;
};

// Writes the scene file. Throws std::invalid_argument when the size cannot be made (too few
// vertices for the faces, no texture, sectors whose vertices would lie beyond the coordinates a
// track holds).
void Write(std::ostream& out, const Size& size, const Files& files = Files());

}  // namespace benchscene
