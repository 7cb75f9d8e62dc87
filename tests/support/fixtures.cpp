/*
 * Tests build input files with these helpers (images, pattern files, word files) and run a ZetExp
 * that ExporterHarness sets up in a scratch folder. They then check its output against bytes built
 * with the Put helpers, or decode it with ByteReader. Both sides use one layout: little-endian
 * words, 16.16 fixed point, and strings with a length byte and each byte XOR-ed by 255 minus its
 * index. Whole-file reads and writes throw on failure, except in the wholefile namespace, where a
 * missing file reads as empty.
 */
#include "fixtures.h"

#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace fixtures {

TempDir::TempDir() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    // Exports in the folder keep image paths in the settings file, which finds a path's end by
    // its first '.': a temporary folder named like tmp.XXXXXXXXXX would make it refuse them.
    if (ec || base.string().find('.') != std::string::npos) base = "/tmp";
    // A counter plus the address keeps names apart between objects; retries skip leftovers.
    static unsigned counter = 0;
    // create_directory returns false for a folder that already exists, so a leftover name just
    // moves on to the next counter value. After 1000 failed tries the constructor throws.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        char name[96];
        // Names look like zetexp-test-<low 24 bits of the address>-<counter>-<rand>.
        std::snprintf(name, sizeof name, "zetexp-test-%lu-%u-%d",
                      static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(this) & 0xFFFFFFu),
                      counter++, std::rand());
        std::filesystem::path candidate = base / name;
        if (std::filesystem::create_directory(candidate, ec) && !ec) {
            // generic_string uses '/' separators, so callers can append "/" and file names.
            dirPath = candidate.generic_string();
            return;
        }
    }
    throw std::runtime_error("cannot create a scratch directory under " + base.string());
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dirPath, ec);
}

Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The state is checked again after writing, so a short write throws instead of leaving a
    // partial file that goes unnoticed.
    if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteFileText(const std::string& path, const std::string& text) {
    WriteFileBytes(path, Bytes(text.begin(), text.end()));
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    // Any filesystem error counts as the file not existing, with no throw.
    return std::filesystem::exists(path, ec);
}

namespace wholefile {

bool Exists(const std::string& path) { return FileExists(path); }

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // If the file cannot be opened, the iterators meet at once and the result is an empty string,
    // not an exception.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) { WriteFileText(path, bytes); }

}  // namespace wholefile

// ---- TGA -------------------------------------------------------------------------------------

Bgr PatternPixel(int x, int y) {
    // Each channel wraps modulo 256. For example, (0,0) gives {1,60,200} and (1,0) gives
    // {8,65,213}.
    return Bgr{static_cast<uint8_t>(x * 7 + y * 3 + 1), static_cast<uint8_t>(x * 5 + y * 11 + 60),
               static_cast<uint8_t>(x * 13 + y * 17 + 200)};
}

Bgr TgaPixel(const TgaSpec& spec, int x, int y) {
    return spec.pixel ? spec.pixel(x, y) : PatternPixel(x, y);
}

static void PutWord16(Bytes& b, unsigned v) {
    // Low byte first, so 0x1234 is stored as 34 12.
    b.push_back(static_cast<uint8_t>(v & 0xFFu));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFFu));
}

// Lays out an 18-byte header, then the ID field, the colour-map bytes, and the pixels at three
// bytes each, in rows from y = 0. Pixel data follows width and height only, whatever pixelDepth or
// descriptor say.
Bytes TgaBytes(const TgaSpec& spec) {
    Bytes b;
    b.push_back(spec.idLength);
    b.push_back(spec.colourMapType);
    b.push_back(spec.imageType);
    PutWord16(b, spec.colourMapFirst);
    PutWord16(b, spec.colourMapLength);
    b.push_back(spec.colourMapEntrySize);
    PutWord16(b, spec.xOrigin);
    PutWord16(b, spec.yOrigin);
    PutWord16(b, static_cast<unsigned>(spec.width));
    PutWord16(b, static_cast<unsigned>(spec.height));
    b.push_back(spec.pixelDepth);
    b.push_back(spec.descriptor);
    Bytes id = spec.idBytes;
    // A short ID is padded with 'I' up to idLength. A longer idBytes is written whole.
    if (id.size() < spec.idLength) id.resize(spec.idLength, static_cast<uint8_t>('I'));
    b.insert(b.end(), id.begin(), id.end());
    b.insert(b.end(), spec.mapBytes.begin(), spec.mapBytes.end());
    for (int y = 0; y < spec.height; ++y) {
        for (int x = 0; x < spec.width; ++x) {
            const Bgr p = TgaPixel(spec, x, y);
            b.insert(b.end(), p.begin(), p.end());
        }
    }
    b.insert(b.end(), spec.trailing.begin(), spec.trailing.end());
    // A negative truncateTo, or one at or past the built size, leaves the bytes whole.
    if (spec.truncateTo >= 0 && static_cast<std::size_t>(spec.truncateTo) < b.size())
        b.resize(static_cast<std::size_t>(spec.truncateTo));
    return b;
}

Bytes WriteTga(const std::string& path, const TgaSpec& spec) {
    Bytes b = TgaBytes(spec);
    WriteFileBytes(path, b);
    return b;
}

Bytes WriteSquareTga(const std::string& path, int edge) {
    TgaSpec spec;
    spec.width = edge;
    spec.height = edge;
    return WriteTga(path, spec);
}

uint16_t Rgb565(const Bgr& p) {
    // Keeps the top 5, 6 and 5 bits. For example, {1,60,200} gives blue 0, green 15 and red 25, so
    // the result is 51200 + 480 = 51680 (0xC9E0).
    const unsigned blue = p[0] >> 3, green = p[1] >> 2, red = p[2] >> 3;
    return static_cast<uint16_t>((red << 11) | (green << 5) | blue);
}

Bytes SquareImageBytes(const TgaSpec& spec) {
    Bytes b;
    // Uses the same pixel order as TgaBytes, with two little-endian bytes per pixel.
    b.reserve(static_cast<std::size_t>(spec.width) * static_cast<std::size_t>(spec.height) * 2);
    for (int y = 0; y < spec.height; ++y)
        for (int x = 0; x < spec.width; ++x) PutWord16(b, Rgb565(TgaPixel(spec, x, y)));
    return b;
}

// ---- Templates ---------------------------------------------------------------------------------

static Bytes PatternBytes(std::size_t size, uint32_t seed) {
    Bytes b(size);
    // The seed is mixed once, then each byte comes from the next linear congruential step. The
    // same size and seed always give the same bytes, so tests can rebuild the expected content.
    uint32_t state = seed * 2654435761u + 12345u;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        b[i] = static_cast<uint8_t>(state >> 23);
    }
    return b;
}

Bytes MakePatternFile(const std::string& path, std::size_t size, uint32_t seed) {
    Bytes b = PatternBytes(size, seed);
    WriteFileBytes(path, b);
    return b;
}

Bytes MakeItaFile(const std::string& path, const std::vector<int32_t>& words,
                  std::size_t trailingBytes) {
    Bytes b;
    for (int32_t w : words) Put32(b, w);
    // The tail always uses seed 77, so equal trailingBytes give equal tails.
    const Bytes tail = PatternBytes(trailingBytes, 77);
    b.insert(b.end(), tail.begin(), tail.end());
    WriteFileBytes(path, b);
    return b;
}

// ---- Expected bytes ----------------------------------------------------------------------------

void Put32(Bytes& b, int32_t v) {
    // The unsigned cast keeps the two's-complement bits, so -1 is stored as FF FF FF FF.
    const uint32_t u = static_cast<uint32_t>(v);
    for (int s = 0; s < 32; s += 8) b.push_back(static_cast<uint8_t>((u >> s) & 0xFFu));
}

void PutWords(Bytes& b, std::initializer_list<int32_t> words) {
    for (int32_t v : words) Put32(b, v);
}

// The cast truncates toward zero. For example, 1.5 becomes 98304, stored as 00 80 01 00.
void PutFixed(Bytes& b, double v) { Put32(b, static_cast<int32_t>(v * 65536.0)); }

void PutText(Bytes& b, const std::string& s) {
    b.push_back(static_cast<uint8_t>(s.size()));
    // The inverse of ByteReader::trackString. For example, "AB" becomes 02 BE BC, since 'A' is
    // XOR-ed with 255 and 'B' with 254.
    for (std::size_t i = 0; i < s.size(); ++i)
        b.push_back(static_cast<uint8_t>(static_cast<uint8_t>(s[i]) ^ (255 - i)));
}

void PutBytes(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

void PutRange(Bytes& b, const Bytes& from, std::size_t at, std::size_t n) {
    // Reading past the end of from gives zeros, so the output always grows by exactly n bytes.
    for (std::size_t i = 0; i < n; ++i) b.push_back(at + i < from.size() ? from[at + i] : 0);
}

void PutField(Bytes& b, const std::string& text, std::size_t width) {
    Bytes field(text.begin(), text.end());
    // Text longer than width is cut off; shorter text is padded with zeros.
    field.resize(width, 0);
    PutBytes(b, field);
}

void PutZeros(Bytes& b, std::size_t n) { b.insert(b.end(), n, 0); }

// ---- ByteReader --------------------------------------------------------------------------------

ByteReader::ByteReader(const uint8_t* bytes, std::size_t n, std::size_t start)
    : data(bytes), size(n), position(start) {
    // A start equal to n is allowed and gives a reader with nothing left.
    if (start > n)
        throw std::runtime_error("reader start " + std::to_string(start) + " beyond size " +
                                 std::to_string(n));
}

void ByteReader::need(std::size_t n, const char* what) const {
    // Comparing with size - position cannot wrap around, because position never passes size: the
    // constructor and every advance check it first.
    if (n > size - position)
        throw std::runtime_error(std::string("reading ") + what + " of " + std::to_string(n) +
                                 " bytes at offset " + std::to_string(position) +
                                 " runs past the end (size " + std::to_string(size) + ")");
}

uint32_t ByteReader::u32() {
    need(4, "a word");
    const uint8_t* b = data + position;
    position += 4;
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

int32_t ByteReader::i32() { return static_cast<int32_t>(u32()); }

std::vector<int32_t> ByteReader::i32s(std::size_t n) {
    std::vector<int32_t> words;
    for (std::size_t i = 0; i < n; ++i) words.push_back(i32());
    return words;
}

double ByteReader::fixed() { return static_cast<double>(i32()) / 65536.0; }

uint8_t ByteReader::u8() {
    need(1, "a byte");
    return data[position++];
}

uint16_t ByteReader::u16() {
    need(2, "a 16-bit word");
    const uint8_t* b = data + position;
    position += 2;
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

std::string ByteReader::trackString() {
    need(1, "a string length");
    const std::size_t n = data[position];
    // Both checks come before position moves, so a failed read leaves the reader where it was.
    need(1 + n, "a string");
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(data[position + 1 + i] ^ static_cast<uint8_t>(255 - i));
    position += 1 + n;
    return s;
}

Bytes ByteReader::raw(std::size_t n) {
    need(n, "raw bytes");
    Bytes b(data + position, data + position + n);
    position += n;
    return b;
}

std::string ByteReader::rawField(std::size_t width) {
    need(width, "a text field");
    const char* start = reinterpret_cast<const char*>(data + position);
    std::size_t len = 0;
    while (len < width && start[len] != '\0') ++len;
    position += width;
    return std::string(start, len);
}

void ByteReader::skip(std::size_t n) {
    need(n, "skipped bytes");
    position += n;
}

// ---- ExporterHarness ---------------------------------------------------------------------------

ExporterHarness::ExporterHarness(const std::string& baseName, Stream where) {
    scene.pluginConfigDir = dir.path();
    exp.ip = &scene;
    exp.currentDir = CStr(dir.path() + "/");
    exp.tmpPath = CStr(dir.file("zetExp.tmp"));
    exp.baseName = CStr(baseName);
    exp.exportPath = CStr(dir.file("track01.zet"));
    exp.paddingSeed = 1;
    // Stream::AtTmpPath puts the stream at the file that exp.tmpPath names. With any other choice
    // the stream goes to stream.bin, and zetExp.tmp stays unopened by the harness.
    streamPath = where == Stream::AtTmpPath ? dir.file("zetExp.tmp") : dir.file("stream.bin");
    exp.tmpFile.reset(std::fopen(streamPath.c_str(), "w+b"));
    if (!exp.tmpFile) throw std::runtime_error("cannot open the track stream " + streamPath);
}

ExporterHarness::~ExporterHarness() {
    exp.tmpFile.reset();
    exp.outFile.reset();
}

Bytes ExporterHarness::StreamBytes() {
    // The flush sends buffered writes to the file before it is read. A missing stream file gives
    // empty bytes instead of an exception.
    if (exp.tmpFile) std::fflush(exp.tmpFile.get());
    if (!FileExists(streamPath)) return Bytes();
    return ReadFileBytes(streamPath);
}

std::string ExporterHarness::StreamText() {
    const Bytes b = StreamBytes();
    return std::string(b.begin(), b.end());
}

void ExporterHarness::AppendToStream(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), exp.tmpFile.get());
}

bool ExporterHarness::HasErrorFile() const { return FileExists(ErrorFilePath()); }

std::string ExporterHarness::ErrorFileContent() const {
    if (!HasErrorFile()) return std::string();
    const Bytes b = ReadFileBytes(ErrorFilePath());
    return std::string(b.begin(), b.end());
}

std::string ExporterHarness::ErrorLine() const {
    std::string s = ErrorFileContent();
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

void ExporterHarness::StartProgress() {
    scene.ProgressStart("Export in progress...", TRUE, nullptr, nullptr);
    // Does what the driver does at this point. progressStarted tells the exporter that a bar is up
    // for it to end.
    exp.progressStarted = true;
}

bool ExporterHarness::ProgressEnded() const {
    // True only when the last recorded progress event is an End.
    return !scene.progress.empty() && scene.progress.back().kind == mem::Scene::ProgressEvent::End;
}

void ExporterHarness::AddSector(INode* node) {
    exp.sectorNodes.push_back(node);
}

void ExporterHarness::AddCarPosition(INode* node) { exp.carPositionNodes.push_back(node); }

void ExporterHarness::AddCheckpoint(INode* node) { exp.checkpointNodes.push_back(node); }

mem::Node* ExporterHarness::AddMesh(const std::string& name, const std::string& props,
                                    const std::vector<Point3>& verts,
                                    const std::vector<std::array<DWORD, 3>>& faces, Point3 translation) {
    mem::Node* node = scene.AddMeshNode(name, props);
    Mesh& mesh = node->MakeMesh();
    mesh.verts = verts;
    for (const auto& f : faces) {
        Face face;
        // Each index triple becomes one Face. The vertices and faces replace what MakeMesh
        // returned.
        face.setVerts(f[0], f[1], f[2]);
        mesh.faces.push_back(face);
    }
    node->transform.SetTrans(translation);
    return node;
}

// ---- Programs ----------------------------------------------------------------------------------

std::string Quote(const std::string& s) { return "'" + s + "'"; }

HostRun Shell(const std::string& command) {
    HostRun run;
    // Standard input comes from /dev/null, so the command cannot wait for input, and standard
    // error is merged into the captured output.
    FILE* pipe = popen((command + " </dev/null 2>&1").c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    const int status = pclose(pipe);
    // A command that did not exit normally, such as one killed by a signal, gives status -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace fixtures
