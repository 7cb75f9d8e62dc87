// Makes the binary files of the example scene in a folder: the three 256x256 track textures,
// the background (256x256), sky and lens-flare (128x128) images as uncompressed 24-bit TGA
// files, the animated-textures description oval.ita, and in plugcfg/ the two templates
// zetexp.evt and zetexp.ia. Every byte is a pattern of our own: no game data.
//
//   make_example_data OUTPUT_FOLDER
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Rgb {
    int r, g, b;
};

// The exporter's level plan reads this many bytes of the level template.
const std::size_t kLevelTemplateSize = 225292;
const std::size_t kEventsTemplateSize = 64;

void PutWord(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void PutInt32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// An uncompressed true-colour TGA: no image id, no colour map, 24 bits per pixel, origin at
// the lower left (descriptor 0); pixels stored blue, green, red, bottom row first.
std::vector<uint8_t> Tga(int edge, const std::function<Rgb(int x, int y)>& pixel) {
    std::vector<uint8_t> out;
    out.push_back(0);  // id length
    out.push_back(0);  // no colour map
    out.push_back(2);  // uncompressed true-colour
    for (int i = 0; i < 9; ++i) out.push_back(0);  // colour-map fields, x and y origin
    PutWord(out, static_cast<unsigned>(edge));
    PutWord(out, static_cast<unsigned>(edge));
    out.push_back(24);  // bits per pixel
    out.push_back(0);   // descriptor
    for (int y = 0; y < edge; ++y) {
        for (int x = 0; x < edge; ++x) {
            const Rgb c = pixel(x, y);
            out.push_back(Clamp(c.b));
            out.push_back(Clamp(c.g));
            out.push_back(Clamp(c.r));
        }
    }
    return out;
}

// A small repeatable noise in 0..31.
int Noise(int x, int y) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<int>((h ^ (h >> 16)) & 31u);
}

bool Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_example_data: %s: cannot be written\n", path.string().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_example_data OUTPUT_FOLDER\n");
        return 2;
    }
    const fs::path dir(argv[1]);
    std::error_code ec;
    fs::create_directories(dir / "plugcfg", ec);
    if (ec) {
        std::fprintf(stderr, "make_example_data: %s: cannot create the folder\n", (dir / "plugcfg").string().c_str());
        return 1;
    }

    bool ok = true;
    ok = ok && Write(dir / "oval_asphalt.tga", Tga(256, [](int x, int y) {
             const int g = 70 + Noise(x, y);
             return Rgb{g, g, g + 4};
         }));
    ok = ok && Write(dir / "oval_grass.tga", Tga(256, [](int x, int y) {
             return Rgb{40 + Noise(x, y) / 2, 120 + Noise(y, x), 30};
         }));
    ok = ok && Write(dir / "oval_kerb.tga", Tga(256, [](int, int y) {
             return (y / 32) % 2 ? Rgb{230, 230, 230} : Rgb{200, 20, 20};
         }));
    ok = ok && Write(dir / "oval_background.tga", Tga(256, [](int x, int y) {
             // Hills against a pale horizon.
             const int hill = 60 + static_cast<int>(20 * std::sin(x * 0.05) + 10 * std::sin(x * 0.13));
             return y < hill ? Rgb{50, 90 + y / 2, 40} : Rgb{170 + y / 4, 190 + y / 5, 220};
         }));
    ok = ok && Write(dir / "oval_sky.tga", Tga(128, [](int x, int y) {
             return Rgb{90 + y / 2, 140 + y / 2, 230 + (x % 16 == 0 ? 10 : 0)};
         }));
    ok = ok && Write(dir / "oval_flare.tga", Tga(128, [](int x, int y) {
             const double d = std::hypot(x - 63.5, y - 63.5) / 64.0;
             const int v = static_cast<int>(255 * (1.0 - d) * (1.0 - d));
             return Rgb{v, v, v * 3 / 4};
         }));

    // Animated textures: the first word counts the described animations (groups 23 and 24
    // are used in the scene); the words after it are the description, patterned here.
    std::vector<uint8_t> ita;
    PutInt32(ita, 2);
    for (uint32_t i = 0; i < 2; ++i) {
        PutInt32(ita, 4);        // frames
        PutInt32(ita, 8 + i);    // period
        PutInt32(ita, 0x100u * (i + 1));
    }
    ok = ok && Write(dir / "oval.ita", ita);

    std::vector<uint8_t> evt;
    for (std::size_t i = 0; i < kEventsTemplateSize; ++i) evt.push_back(static_cast<uint8_t>(0xE0 + (i % 16)));
    ok = ok && Write(dir / "plugcfg" / "zetexp.evt", evt);

    std::vector<uint8_t> ia;
    ia.reserve(kLevelTemplateSize);
    for (std::size_t i = 0; i < kLevelTemplateSize; ++i) ia.push_back(static_cast<uint8_t>((i * 7 + i / 251) & 0xFF));
    ok = ok && Write(dir / "plugcfg" / "zetexp.ia", ia);

    return ok ? 0 : 1;
}
