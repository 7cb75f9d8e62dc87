// Fixture makers for the tests: a scratch directory, whole-file reads and writes, TGA images
// with every header field under the test's control, template and .ita files, a cursor over
// little-endian bytes, an exporter wired to an in-memory scene and a scratch directory, and a
// program run through the shell with its output caught.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "memscene.h"
#include "zetexp.h"

namespace fixtures {

typedef std::vector<uint8_t> Bytes;

// A fresh directory under the temporary folder ($TMPDIR), or under /tmp when that path holds a
// '.', removed with everything in it when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The directory's path, without a trailing separator.
    const std::string& path() const { return dirPath; }
    // The path of a file (or sub-path) inside the directory.
    std::string file(const std::string& name) const { return dirPath + "/" + name; }

private:
    std::string dirPath;
};

// The whole content of a file. Throws std::runtime_error naming the file when it cannot be read.
Bytes ReadFileBytes(const std::string& path);
// Creates or replaces a file with exactly these bytes. Throws std::runtime_error naming the file
// when it cannot be written.
void WriteFileBytes(const std::string& path, const Bytes& bytes);
void WriteFileText(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);

// Whole files as strings of bytes, by the short names of the tests that compare files with
// texts. A file that cannot be read reads as nothing.
namespace wholefile {
bool Exists(const std::string& path);
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
}  // namespace wholefile

// One pixel as the file stores it: blue, green, red.
typedef std::array<uint8_t, 3> Bgr;

// Every field of a TGA file that the tests vary. The defaults make a valid uncompressed 24-bit
// 128x128 image with no ID, no colour map and the lower-left origin.
struct TgaSpec {
    int width = 128;
    int height = 128;
    uint8_t imageType = 2;         // 2 uncompressed true colour, 1 colour-mapped, 3 grey, 10 RLE
    uint8_t pixelDepth = 24;
    uint8_t descriptor = 0;        // 0x20 marks the upper-left origin
    uint8_t idLength = 0;          // header byte 0
    Bytes idBytes;                 // written after the header; padded with 'I' up to idLength
    uint8_t colourMapType = 0;     // header byte 1
    uint16_t colourMapFirst = 0;   // header bytes 3-4
    uint16_t colourMapLength = 0;  // header bytes 5-6
    uint8_t colourMapEntrySize = 0;
    Bytes mapBytes;                // written after the ID bytes
    uint16_t xOrigin = 0;
    uint16_t yOrigin = 0;
    // Pixel at column x of stored row y (row 0 is the first row in the file). Unset: the fixed
    // pattern PatternPixel.
    std::function<Bgr(int x, int y)> pixel;
    Bytes trailing;                // written after the pixels (a footer, say)
    long truncateTo = -1;          // when >= 0, the file is cut to this many bytes
};

// The fixed pixel pattern: every channel varies with x, y and the channel.
Bgr PatternPixel(int x, int y);
// The pixel of a spec at (x, y), its own function or the pattern.
Bgr TgaPixel(const TgaSpec& spec, int x, int y);
// The file's bytes for a spec, and the same written to a file (bytes returned).
Bytes TgaBytes(const TgaSpec& spec);
Bytes WriteTga(const std::string& path, const TgaSpec& spec);
// A valid square image of the given edge, the pattern's pixels.
Bytes WriteSquareTga(const std::string& path, int edge);

// RGB565 of one stored pixel: top 5 bits of red, 6 of green, 5 of blue.
uint16_t Rgb565(const Bgr& pixel);
// The stream bytes a square image of this spec becomes: its pixels' RGB565 words in stored
// order, little-endian.
Bytes SquareImageBytes(const TgaSpec& spec);

// A file of `size` patterned bytes (different seeds, different bytes); returns the bytes.
Bytes MakePatternFile(const std::string& path, std::size_t size, uint32_t seed);
// An animated-textures description: the words as little-endian int32, then `trailingBytes`
// patterned bytes (a file whose length is not a multiple of 4 when trailingBytes is not).
Bytes MakeItaFile(const std::string& path, const std::vector<int32_t>& words,
                  std::size_t trailingBytes = 0);

// The one writer of expected bytes: each appends to `b` as the track stream stores it.
void Put32(Bytes& b, int32_t v);                                  // little-endian
void PutWords(Bytes& b, std::initializer_list<int32_t> words);
void PutFixed(Bytes& b, double v);                                // 16.16 fixed point
void PutText(Bytes& b, const std::string& s);  // length byte, then characters masked with 255 - i
void PutBytes(Bytes& b, const Bytes& more);
// n bytes of `from` from offset `at`, zeros where `from` ends before.
void PutRange(Bytes& b, const Bytes& from, std::size_t at, std::size_t n);
void PutField(Bytes& b, const std::string& text, std::size_t width);  // zero-padded to width
void PutZeros(Bytes& b, std::size_t n);

// A cursor over bytes, reading little-endian values. Reading past the end throws
// std::runtime_error naming the offset and the size; nothing outside the bytes is read.
class ByteReader {
public:
    ByteReader(const uint8_t* data, std::size_t size, std::size_t start = 0);
    explicit ByteReader(const Bytes& bytes, std::size_t start = 0)
        : ByteReader(bytes.data(), bytes.size(), start) {}
    // The reader keeps no copy: the bytes must outlive it.
    explicit ByteReader(Bytes&& bytes, std::size_t start = 0) = delete;

    int32_t i32();
    uint32_t u32();
    std::vector<int32_t> i32s(std::size_t n);
    double fixed();           // 16.16 fixed point to its real value
    uint8_t u8();
    uint16_t u16();
    std::string trackString();  // length byte, then characters masked with 255 - i
    Bytes raw(std::size_t n);
    std::string rawField(std::size_t width);  // the text up to the field's first zero byte
    void skip(std::size_t n);
    std::size_t pos() const { return position; }
    std::size_t remaining() const { return size - position; }
    bool atEnd() const { return position == size; }

private:
    void need(std::size_t n, const char* what) const;
    const uint8_t* data;
    std::size_t size;
    std::size_t position;
};

// An exporter set up as the driver leaves it before the writers run: its own scratch directory
// as plug-in configuration directory and current directory, the track stream open there, and
// an in-memory scene as the host interface. The one set-up of every writer's test: a field the
// driver sets is set here.
class ExporterHarness {
public:
    // Where the track stream's file lies. AtTmpPath: at the exporter's temporary path, as the
    // driver opens it, so an error report removes it. Apart: "stream.bin" beside it, so what was
    // written before an error can still be read after the report has removed the temporary file.
    enum class Stream { AtTmpPath, Apart };

    explicit ExporterHarness(const std::string& baseName = "track01", Stream where = Stream::AtTmpPath);
    ~ExporterHarness();
    ExporterHarness(const ExporterHarness&) = delete;
    ExporterHarness& operator=(const ExporterHarness&) = delete;

    // Flushes the track stream and returns its whole content (empty when its file is gone).
    Bytes StreamBytes();
    // The same as a string of bytes.
    std::string StreamText();
    // Writes bytes to the track stream, as an earlier writer would have.
    void AppendToStream(const std::string& bytes);
    // The path of the track stream's file.
    const std::string& StreamPath() const { return streamPath; }

    // The error file's content without its line end: the one line reported; empty when there is
    // no error file. A second line stays in the result, so comparing with one line checks there
    // is only one.
    std::string ErrorLine() const;
    // The error file's bytes as written; empty when there is none.
    std::string ErrorFileContent() const;
    bool HasErrorFile() const;
    std::string ErrorFilePath() const { return dir.file("zetExpError.txt"); }

    // Starts the host's progress bar as the driver does, and whether it has been ended since.
    void StartProgress();
    bool ProgressEnded() const;

    // Put nodes into the exporter's lists, as the options dialog leaves them.
    void AddSector(INode* node);
    void AddCarPosition(INode* node);
    void AddCheckpoint(INode* node);
    // A mesh node, child of the scene root, with these vertices, faces (vertex indices only)
    // and translation.
    mem::Node* AddMesh(const std::string& name, const std::string& props,
                       const std::vector<Point3>& verts,
                       const std::vector<std::array<DWORD, 3>>& faces, Point3 translation);

    TempDir dir;
    mem::Scene scene;
    // ip, currentDir, tmpPath, tmpFile, baseName, exportPath (track01.zet), paddingSeed 1 set.
    ZetExp exp;

private:
    std::string streamPath;
};

// A program run through the shell: its exit status (-1 when it could not be started or did not
// exit by itself) and its standard output and standard error together.
struct HostRun {
    int status = -1;
    std::string output;
};

// A shell word: `s` in single quotes (the tests' paths hold none).
std::string Quote(const std::string& s);
// Runs `command` through the shell with no standard input and waits for it.
HostRun Shell(const std::string& command);

}  // namespace fixtures
