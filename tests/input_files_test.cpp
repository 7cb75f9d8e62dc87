// The files the export reads (templates, the .ita file, the images): anything but a regular
// file is refused before it is opened, a file is read no further than its length at opening,
// and a copy into the track stream ends the export at its first failed write.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "faulty_stream.h"
#include "fixtures.h"
#include "input_file.h"

namespace {

using fixtures::ExporterHarness;

// One input of the export: where its writer looks for it, how the writer is pointed at it,
// how a valid one is made, and how its lines name it.
struct Input {
    const char* what;
    std::string file;        // in the harness's folder (the plug-in configuration folder)
    bool namedByPath;        // the lines give its whole path, else the file name
    std::function<void(ExporterHarness&, const std::string& path)> choose;
    std::function<void(const std::string& path)> makeValid;
    int (ZetExp::*writer)();
};

std::vector<Input> Inputs() {
    auto square = [](int edge) {
        return [edge](const std::string& path) { fixtures::WriteSquareTga(path, edge); };
    };
    auto none = [](ExporterHarness&, const std::string&) {};
    return {
        {"events template", "zetexp.evt", false, none,
         [](const std::string& p) { fixtures::MakePatternFile(p, 100000, 1); }, &ZetExp::ExportEvents},
        {"level template", "zetexp.ia", false,
         [](ExporterHarness& x, const std::string&) { x.exp.checkpointsEnabled = 0; },
         [](const std::string& p) { fixtures::MakePatternFile(p, 144, 2); }, &ZetExp::ExportLevels},
        {".ita file", "anim.ita", true,
         [](ExporterHarness& x, const std::string& p) {
             x.exp.animTexturesEnabled = 1;
             x.exp.animTextureFile = CStr(p);
         },
         [](const std::string& p) { fixtures::MakeItaFile(p, {0}, 100000); },
         &ZetExp::ExportAnimatedTextures},
        {"texture", "road.tga", true,
         [](ExporterHarness& x, const std::string& p) {
             mem::Node* sector = x.scene.AddMeshNode("Sector01", "ALL");
             sector->material = x.scene.AddMultiMaterial("Track", {p});
             x.AddSector(sector);
         },
         square(256), &ZetExp::ExportTextures},
        {"background", "back.tga", true,
         [](ExporterHarness& x, const std::string& p) { x.exp.backgroundTexture = CStr(p); }, square(256),
         &ZetExp::ExportBackground},
        {"sky", "sky.tga", true,
         [](ExporterHarness& x, const std::string& p) { x.exp.skyTexture = CStr(p); }, square(128),
         &ZetExp::ExportSky},
        {"lens flare", "flare.tga", true,
         [](ExporterHarness& x, const std::string& p) { x.exp.lensFlareTexture = CStr(p); }, square(128),
         &ZetExp::ExportLensFlare},
    };
}

// The writer's result, with the one line it left and no temporary track stream behind.
void ExpectRefusal(const ExporterHarness& x, int result, const std::string& line) {
    EXPECT_EQ(result, 1);
    EXPECT_EQ(x.ErrorFileContent(), line + "\n");
    EXPECT_FALSE(fixtures::FileExists(x.exp.tmpPath.data()));
}

std::string Name(const ExporterHarness& x, const Input& input) {
    return input.namedByPath ? x.dir.file(input.file) : input.file;
}

TEST(InputFiles, AnythingButARegularFileIsRefusedNamingIt) {
    enum Kind { Missing, Folder, Fifo, Device };
    const struct {
        const char* what;
        Kind kind;
    } kinds[] = {{"missing", Missing}, {"folder", Folder}, {"FIFO without writer", Fifo},
                 {"endless device", Device}};
    for (const Input& input : Inputs()) {
        for (const auto& k : kinds) {
            SCOPED_TRACE(std::string(input.what) + ", " + k.what);
            ExporterHarness x;
            const std::string path = x.dir.file(input.file);
            switch (k.kind) {
            case Missing: break;
            case Folder: std::filesystem::create_directory(path); break;
            case Fifo: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
            case Device: ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); break;
            }
            input.choose(x, path);
            // As on Windows, where a folder cannot be opened as a file: every kind is a file that
            // does not open, whichever input it stands for.
            ExpectRefusal(x, (x.exp.*input.writer)(), "Unable to open file " + Name(x, input));
        }
    }
}

// A regular file whose reads fail: the loopback interface has no speed, and the system says
// so at every read of this attribute.
TEST(InputFiles, AFailedReadIsReportedAsARead) {
    const char kUnreadable[] = "/sys/class/net/lo/speed";
    {
        InputFile probe;
        unsigned char byte;
        if (probe.Open(kUnreadable) != InputFile::Status::Opened || probe.Read(&byte, 1))
            GTEST_SKIP() << kUnreadable << " is not a regular file whose reads fail here";
    }
    for (const Input& input : Inputs()) {
        SCOPED_TRACE(input.what);
        ExporterHarness x;
        const std::string path = x.dir.file(input.file);
        ASSERT_EQ(symlink(kUnreadable, path.c_str()), 0);
        input.choose(x, path);
        ExpectRefusal(x, (x.exp.*input.writer)(), "Unable to read file " + Name(x, input));
    }
}

TEST(InputFiles, AFailedWriteEndsTheCopyWithOneLine) {
    for (const Input& input : Inputs()) {
        SCOPED_TRACE(input.what);
        fixtures::FaultyFile full;  // outlives the stream
        ExporterHarness x;
        const std::string path = x.dir.file(input.file);
        input.makeValid(path);
        input.choose(x, path);
        // A track stream that takes nothing, as on a full disk; unbuffered, so that the first
        // write already fails. The stream's file of the harness stays on disk at tmpPath.
        x.exp.tmpFile.reset(full.Open(x.dir.file("full.bin")));
        ASSERT_TRUE(x.exp.tmpFile);
        setvbuf(x.exp.tmpFile.get(), nullptr, _IONBF, 0);
        full.FailWrites(true);
        ASSERT_TRUE(fixtures::FileExists(x.exp.tmpPath.data()));
        ExpectRefusal(x, (x.exp.*input.writer)(),
                      std::string("Unable to write file ") + x.exp.tmpPath.data());
    }
}

TEST(InputFiles, ReadsNoFurtherThanTheLengthAtOpening) {
    fixtures::TempDir dir;
    const std::string path = dir.file("grows");
    fixtures::WriteFileText(path, "0123456789");
    InputFile in;
    ASSERT_EQ(in.Open(path.c_str()), InputFile::Status::Opened);
    fixtures::WriteFileText(path, std::string(100, 'x'));  // rewritten longer after the open
    EXPECT_EQ(in.Left(), 10u);
    unsigned char bytes[11];
    EXPECT_FALSE(in.Read(bytes, 11));  // more than its length, refused without reading
    ASSERT_TRUE(in.Read(bytes, 10));
    EXPECT_EQ(std::string(bytes, bytes + 10), std::string(10, 'x'));
    EXPECT_EQ(in.GetByte(), EOF);

    // Cut shorter after the open: the read within the length fails.
    fixtures::WriteFileText(path, "0123456789");
    ASSERT_EQ(in.Open(path.c_str()), InputFile::Status::Opened);
    ASSERT_EQ(truncate(path.c_str(), 4), 0);
    EXPECT_FALSE(in.Read(bytes, 10));
    EXPECT_EQ(in.Left(), 0u);
}

}  // namespace

