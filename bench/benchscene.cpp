#include "benchscene.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <utility>

namespace benchscene {

namespace {

// Vertices of a sector lie in rows of this many; the largest sector (65,536 vertices,
// 130,050 faces) is then a full 256 x 256 grid.
const int kRow = 256;
// A hidden edge whose smaller end is this or more has no edge key.
const int kEdgeKeyEnds = 32768;

// Sectors stand 300 units apart in rows of 200, the first at (-30000, -30000): so the vertices
// of up to 200 x 200 sectors (each 256 units wide, and as deep as its rows of vertices) lie
// within the coordinates a track holds, -32768 to just below 32768.
const int kSpacing = 300;
const int kPerRow = 200;
const int kFirst = -30000;
int SectorX(int k) { return kFirst + kSpacing * (k % kPerRow); }
int SectorY(int k) { return kFirst + kSpacing * (k / kPerRow); }

// A JSON string of a path.
std::string Quoted(const std::string& text) {
    std::string q = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

// Output through a buffer of its own: a scene of the largest size is gigabytes of text.
class Text {
public:
    explicit Text(std::ostream& o) : out(o) {}
    ~Text() { Flush(); }
    Text& operator<<(const char* s) {
        text += s;
        return Check();
    }
    Text& operator<<(const std::string& s) {
        text += s;
        return Check();
    }
    Text& operator<<(long long n) {
        char buf[24];
        text.append(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, n).ptr - buf));
        return Check();
    }
    Text& operator<<(int n) { return *this << static_cast<long long>(n); }
    Text& operator<<(double d) {
        char buf[32];
        const auto end = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 6).ptr;
        text.append(buf, static_cast<std::size_t>(end - buf));
        return Check();
    }
    void Flush() {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        text.clear();
    }

private:
    Text& Check() {
        if (text.size() >= (1u << 20)) Flush();
        return *this;
    }
    std::ostream& out;
    std::string text;
};

std::string Numbered(const char* prefix, int n, int width) {
    std::string digits = std::to_string(n);
    return prefix + std::string(static_cast<std::size_t>(width) - std::min<std::size_t>(digits.size(), width), '0') + digits;
}

void Sector(Text& t, int k, int faces, int vertices, int textures) {
    const int rows = (vertices + kRow - 1) / kRow;
    t << "{\"name\": \"" << Numbered("Sector", k + 1, 3) << "\", \"object\": \"mesh\", \"material\": \"Track\", "
      << "\"userProps\": \"ALL\", \"transform\": [[1,0,0],[0,1,0],[0,0,1],[" << SectorX(k) << "," << SectorY(k)
      << ",0]],\n"
      << " \"mesh\": {\"vertices\": [";
    for (int i = 0; i < vertices; ++i) {
        t << (i ? ",[" : "[") << i % kRow << "," << i / kRow << ",0]";
    }
    t << "],\n  \"faces\": [";
    auto corners = [&](int f, int out[3]) {
        const int cell = f / 2, row = cell / (kRow - 1), col = cell % (kRow - 1);
        const int a = row * kRow + col, b = a + 1, c = a + kRow + 1, d = a + kRow;
        // Both halves of the cell: the diagonal c-a is the shared edge of each.
        if (f % 2 == 0) {
            out[0] = a, out[1] = b, out[2] = c;
        } else {
            out[0] = c, out[1] = d, out[2] = a;
        }
    };
    int v[3];
    for (int f = 0; f < faces; ++f) {
        corners(f, v);
        const int cell = f / 2;
        // The diagonal's smaller end is v[0] of the first half and v[2] of the second.
        const bool hidden = std::min(v[0], v[2]) < kEdgeKeyEnds;
        t << (f ? ",{" : "{") << "\"vertices\": [" << v[0] << "," << v[1] << "," << v[2] << "], \"smoothing\": [32,"
          << 23 + cell % 9 << "," << 1 + cell % 22 << "], \"edges\": " << (hidden ? "[1,1,0]" : "[1,1,1]")
          << ", \"materialId\": " << cell % textures << "}";
    }
    t << "],\n  \"textureVertices\": [";
    for (int i = 0; i < vertices; ++i) {
        t << (i ? ",[" : "[") << static_cast<double>(i % kRow) / (kRow - 1) << ","
          << (rows > 1 ? static_cast<double>(i / kRow) / (rows - 1) : 0.0) << "]";
    }
    t << "],\n  \"textureFaces\": [";
    for (int f = 0; f < faces; ++f) {
        corners(f, v);
        t << (f ? ",[" : "[") << v[0] << "," << v[1] << "," << v[2] << "]";
    }
    t << "],\n  \"weights\": [";
    for (int i = 0; i < vertices; ++i) t << (i ? ",128" : "128");
    t << "]}}";
}

}  // namespace

int VerticesNeeded(int faces) {
    const int cells = (faces + 1) / 2;
    const int rows = (cells + kRow - 2) / (kRow - 1);
    return faces > 0 ? (rows + 1) * kRow : 0;
}

void Write(std::ostream& out, const Size& size, const Files& files) {
    const int vertices = size.vertices > 0 ? size.vertices : VerticesNeeded(size.faces);
    if (vertices < VerticesNeeded(size.faces)) {
        throw std::invalid_argument(std::to_string(size.faces) + " faces need at least " +
                                    std::to_string(VerticesNeeded(size.faces)) + " vertices");
    }
    const int textures = static_cast<int>(files.textures.size());
    if (textures == 0) throw std::invalid_argument("a scene needs a texture");
    // The last row of sectors reaches furthest; a sector's rows of vertices lie 1 unit apart.
    const int depth = (vertices + kRow - 1) / kRow;
    if (size.sectors > kPerRow * kPerRow ||
        (size.sectors > 0 && SectorY(size.sectors - 1) + depth - 1 >= 32768)) {
        throw std::invalid_argument(std::to_string(size.sectors) + " sectors of " + std::to_string(vertices) +
                                    " vertices do not fit the coordinates a track holds");
    }
    Text t(out);
    t << "{\"materials\": [{\"name\": \"Track\", \"type\": \"multi\", \"submaterials\": [";
    for (int i = 0; i < textures; ++i) t << (i ? ", " : "") << Quoted(Numbered("Road", i + 1, 3));
    t << "]}";
    for (int i = 0; i < textures; ++i) {
        t << ",\n {\"name\": " << Quoted(Numbered("Road", i + 1, 3))
          << ", \"type\": \"standard\", \"diffuse\": {\"type\": \"bitmap\", \"path\": "
          << Quoted(files.textures[static_cast<std::size_t>(i)]) << "}}";
    }
    t << "],\n\"nodes\": [\n";
    std::string sectors, cars, checkpoints;
    for (int k = 0; k < size.sectors; ++k) {
        Sector(t, k, size.faces, vertices, textures);
        t << ",\n";
        sectors += (k ? ", \"" : "\"") + Numbered("Sector", k + 1, 3) + "\"";
    }
    // Car positions: boxes on a start grid, eight facing each way; face 0 is the front.
    for (int n = 0; n < 16; ++n) {
        const std::string name = Numbered("Car", n + 1, 2);
        t << "{\"name\": \"" << name << "\", \"object\": \"mesh\", \"userProps\": \""
          << (n < 8 ? "NORMAL" : "REVERSE") << "\", \"transform\": [[1,0,0],[0,1,0],[0,0,1],[" << 4 * (n % 2) << ","
          << 6 * n << ",0]],\n \"mesh\": {\"vertices\": [[-1,-2,0],[1,-2,0],[-1,2,0],[1,2,0],"
          << "[-1,-2,1.2],[1,-2,1.2],[-1,2,1.2],[1,2,1.2]], \"faces\": [";
        static const int kBox[12][3] = {{3, 2, 6}, {6, 7, 3}, {0, 1, 5}, {5, 4, 0}, {4, 5, 7}, {7, 6, 4},
                                        {0, 2, 3}, {3, 1, 0}, {1, 3, 7}, {7, 5, 1}, {2, 0, 4}, {4, 6, 2}};
        for (int f = 0; f < 12; ++f) {
            t << (f ? ",{" : "{") << "\"vertices\": [" << kBox[f][0] << "," << kBox[f][1] << "," << kBox[f][2]
              << "], \"smoothing\": [1]}";
        }
        t << "]}},\n";
        cars += (n ? ", \"" : "\"") + name + "\"";
    }
    // Checkpoints: quadrilaterals across the road, "NORMAL 0" to "REVERSE 3".
    for (int n = 0; n < 8; ++n) {
        const std::string name = Numbered("Checkpoint", n + 1, 1);
        t << "{\"name\": \"" << name << "\", \"object\": \"mesh\", \"userProps\": \""
          << (n < 4 ? "NORMAL " : "REVERSE ") << n % 4 << "\", \"transform\": [[1,0,0],[0,1,0],[0,0,1],["
          << SectorX(n * size.sectors / 8) << "," << SectorY(n * size.sectors / 8) << ",0]],\n \"mesh\": {\"vertices\": [[0,0,0],[10,0,0],[10,0,5],[0,0,5]], "
          << "\"faces\": [{\"vertices\": [0,1,2]}, {\"vertices\": [2,3,0]}]}}" << (n < 7 ? ",\n" : "\n");
        checkpoints += (n ? ", \"" : "\"") + name + "\"";
    }
    t << "],\n\"export\": {\"sectors\": [" << sectors << "],\n \"carPositions\": [" << cars << "],\n \"checkpoints\": ["
      << checkpoints << "],\n";
    const std::pair<const char*, const std::string*> paths[] = {{"output", &files.output},
                                                                {"background", &files.background},
                                                                {"sky", &files.sky},
                                                                {"lensFlare", &files.lensFlare},
                                                                {"animatedTexturesFile", &files.animatedTextures}};
    for (const auto& [key, path] : paths) {
        if (!path->empty()) t << " \"" << key << "\": " << Quoted(*path) << ",\n";
    }
    t << " \"animatedTextures\": " << (files.animatedTextures.empty() ? "false" : "true")
      << ", \"quadOptimization\": true, \"checkpointsEnabled\": true}}\n";
}

}  // namespace benchscene
