// The settings file zetExp.cfg: its exact bytes, reading back what was written, and files the
// reader or the writer must not trust.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "driver_fixture.h"

namespace {

using fixtures::ReadBytes;
using fixtures::WriteBytes;

struct Settings {
    std::string background, sky, lensFlare, animFile;
    int anim = 0, quad = 0, checkpoints = 0;
};

void Apply(ZetExp& exporter, const Settings& s) {
    exporter.backgroundTexture = s.background.c_str();
    exporter.skyTexture = s.sky.c_str();
    exporter.lensFlareTexture = s.lensFlare.c_str();
    exporter.animTextureFile = s.animFile.c_str();
    exporter.animTexturesEnabled = s.anim;
    exporter.quadOptimization = s.quad;
    exporter.checkpointsEnabled = s.checkpoints;
}

void ExpectSettings(ZetExp& exporter, const Settings& s) {
    EXPECT_EQ(std::string(exporter.backgroundTexture.data()), s.background);
    EXPECT_EQ(std::string(exporter.skyTexture.data()), s.sky);
    EXPECT_EQ(std::string(exporter.lensFlareTexture.data()), s.lensFlare);
    EXPECT_EQ(std::string(exporter.animTextureFile.data()), s.animFile);
    EXPECT_EQ(exporter.animTexturesEnabled, s.anim);
    EXPECT_EQ(exporter.quadOptimization, s.quad);
    EXPECT_EQ(exporter.checkpointsEnabled, s.checkpoints);
}

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene.pluginConfigDir = dir.path();
        Bind(exporter);
    }
    void Bind(ZetExp& e) {
        e.ip = &scene;
        e.currentDir = (dir.path() + "/").c_str();
    }
    std::string CfgPath() const { return dir.file("zetExp.cfg"); }

    fixtures::TempDir dir;
    mem::Scene scene;
    ZetExp exporter;
};

TEST_F(SettingsFileTest, WritesTheExactLayout) {
    const std::string a8 = "back.tga", b8 = "sky1.tga", c8 = "flar.tga";
    struct Case {
        Settings settings;
        std::string bytes;
    } cases[] = {
        // No animated-textures file: the 'd' byte stands for it. 28 bytes in all.
        {{a8, b8, c8, "", 0, 1, 0}, "\x82" + a8 + b8 + c8 + "d" + std::string("\x01\x00", 2)},
        // A file with its switch off, then on: the switch byte precedes the path.
        {{a8, b8, c8, "C:\\w\\fire.ita", 0, 0, 1},
         "\x82" + a8 + b8 + c8 + std::string("\x00", 1) + "C:\\w\\fire.ita" +
             std::string("\x00\x01", 2)},
        {{a8, b8, c8, "fire.ita", 1, 1, 1}, "\x82" + a8 + b8 + c8 + "\x01" "fire.ita\x01\x01"},
    };
    for (const Case& c : cases) {
        Apply(exporter, c.settings);
        exporter.SaveConfig();
        EXPECT_EQ(ReadBytes(CfgPath()), c.bytes);
    }
    EXPECT_EQ(cases[0].bytes.size(), 28u);
    EXPECT_FALSE(fixtures::Exists(CfgPath() + ".new"));
}

TEST_F(SettingsFileTest, ReadsBackWhatItWrote) {
    const std::string longest = "C:/" + std::string(248, 'p') + ".tga";  // 255 characters
    ASSERT_EQ(longest.size(), 255u);
    const Settings cases[] = {
        {"back.tga", "sky.tga", "flare.tga", "", 0, 0, 0},
        {"D:\\Vek\\images\\back.tga", "D:/sky.TGA", "f.tga", "anim.ita", 0, 1, 0},
        {"b.tga", "s.tga", "l.tga", "C:\\anim\\water.ita", 1, 0, 1},
        {longest, longest, longest, longest, 1, 1, 1},
        // A '.' among the three final characters is not taken for the start of the extension.
        {"x.t.a", "y.a.b", "z.tga", "", 0, 1, 1},
    };
    for (const Settings& s : cases) {
        Apply(exporter, s);
        exporter.SaveConfig();
        ZetExp reader;
        Bind(reader);
        reader.LoadConfig();
        ExpectSettings(reader, s);
    }
}

TEST_F(SettingsFileTest, KeepsTheAnimatedTexturesPathWhenTheFileHasNone) {
    Apply(exporter, {"b.tga", "s.tga", "l.tga", "", 0, 0, 0});
    exporter.SaveConfig();
    ZetExp reader;
    Bind(reader);
    Apply(reader, {"", "", "", "kept.ita", 1, 0, 0});
    reader.LoadConfig();
    ExpectSettings(reader, {"b.tga", "s.tga", "l.tga", "kept.ita", 0, 0, 0});
}

TEST_F(SettingsFileTest, IgnoresAFileWithAnotherMarkerAndReplacesIt) {
    const Settings before{"old-b.tga", "old-s.tga", "old-l.tga", "old.ita", 1, 1, 1};
    WriteBytes(CfgPath(), "\x81" "back.tgasky1.tgaflar.tgad\x01");
    Apply(exporter, before);
    exporter.LoadConfig();
    ExpectSettings(exporter, before);

    Apply(exporter, {"new-b.tga", "new-s.tga", "new-l.tga", "", 0, 0, 0});
    exporter.SaveConfig();
    EXPECT_EQ(ReadBytes(CfgPath())[0], '\x82');
    ZetExp reader;
    Bind(reader);
    reader.LoadConfig();
    ExpectSettings(reader, {"new-b.tga", "new-s.tga", "new-l.tga", "", 0, 0, 0});
}

// Every truncation of a complete file: the settings read whole before the end take the file's
// values, the others keep theirs.
TEST_F(SettingsFileTest, StopsAtTheEndOfATruncatedFile) {
    const Settings full{"bg.tga", "sky.tga", "lens.tga", "a.ita", 1, 1, 1};
    const Settings kept{"keep-b.tga", "keep-s.tga", "keep-l.tga", "keep.ita", 0, 0, 0};
    Apply(exporter, full);
    exporter.SaveConfig();
    const std::string bytes = ReadBytes(CfgPath());
    ASSERT_EQ(bytes.size(), 4u + 6 + 7 + 8 + 5);

    const std::size_t endBackground = 1 + 6, endSky = endBackground + 7,
                      endLensFlare = endSky + 8, endAnim = endLensFlare + 1 + 5,
                      endQuad = endAnim + 1;
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        WriteBytes(CfgPath(), bytes.substr(0, length));
        ZetExp reader;
        Bind(reader);
        Apply(reader, kept);
        reader.LoadConfig();
        Settings expected = kept;
        if (length >= endBackground) expected.background = full.background;
        if (length >= endSky) expected.sky = full.sky;
        if (length >= endLensFlare) expected.lensFlare = full.lensFlare;
        if (length >= endAnim) expected.animFile = full.animFile, expected.anim = full.anim;
        if (length >= endQuad) expected.quad = full.quad;
        ExpectSettings(reader, expected);
    }
}

// A path that would overrun the reader's 255 characters stops the reading there.
TEST_F(SettingsFileTest, ReaderNeverStoresMoreThan255Characters) {
    const Settings kept{"keep-b.tga", "keep-s.tga", "keep-l.tga", "", 0, 0, 0};
    struct Case {
        std::string background;
        bool read;
    } cases[] = {
        {std::string(251, 'a') + ".tga", true},   // 255 characters
        {std::string(252, 'a') + ".tga", false},  // 256
        {std::string(255, 'a') + ".tga", false},  // the '.' comes past the buffer's end
        {std::string(5000, 'a'), false},          // the '.' never comes
        {std::string(300, 'a') + ".tga", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.background.size());
        WriteBytes(CfgPath(), "\x82" + c.background + "s.tgal.tgad\x01\x01");
        ZetExp reader;
        Bind(reader);
        Apply(reader, kept);
        reader.LoadConfig();
        if (c.read) {
            ExpectSettings(reader, {c.background, "s.tga", "l.tga", "", 0, 1, 1});
        } else {
            ExpectSettings(reader, kept);
        }
    }
}

// A zero byte inside a stored path (the writer never writes one) stops the reading at that
// path, wherever in the path it stands: the path and the settings after it keep their values,
// rather than taking the text before the zero byte as a different path.
TEST_F(SettingsFileTest, ZeroByteInsideAPathStopsTheReading) {
    const Settings kept{"keep-b.tga", "keep-s.tga", "keep-l.tga", "keep.ita", 1, 1, 1};
    using std::string;
    const string z(1, '\0');
    struct Case {
        string bytes;
        Settings expected;
    } cases[] = {
        // In the first path, before its '.' and within its extension.
        {"\x82" "C:\\maps\\ova" + z + "l.tgas.tgal.tgad\x01\x01", kept},
        {"\x82" "bg.t" + z + "as.tgal.tgad\x01\x01", kept},
        // In the sky path: the background is read, the rest kept.
        {"\x82" "bg.tgas" + z + ".tgal.tgad\x01\x01", {"bg.tga", "keep-s.tga", "keep-l.tga", "keep.ita", 1, 1, 1}},
        // In the animated-textures path: the switch byte before it is not taken either.
        {"\x82" "bg.tgas.tgal.tga" + z + "a" + z + ".ita\x01\x01",
         {"bg.tga", "s.tga", "l.tga", "keep.ita", 1, 1, 1}},
        // Zero bytes as the switches are values, not paths.
        {"\x82" "bg.tgas.tgal.tga" + z + "a.ita" + z + z, {"bg.tga", "s.tga", "l.tga", "a.ita", 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        WriteBytes(CfgPath(), c.bytes);
        ZetExp reader;
        Bind(reader);
        Apply(reader, kept);
        reader.LoadConfig();
        ExpectSettings(reader, c.expected);
    }
}

// Paths that a reader could not find again are not written: the earlier file stays as it
// was, and the path is named in the error file.
TEST_F(SettingsFileTest, KeepsTheEarlierFileWhenAPathCannotBeCarried) {
    const std::string earlier("\x82" "back.tgasky1.tgaflar.tgad\x01\x00", 28);
    const std::string cases[] = {
        "C:/images/back",                          // no '.'
        "C:/my.images/back.tga",                   // a '.' in a folder name
        "back.jpeg",                               // an extension of four characters
        "back.tg",                                 // of two
        "C:/" + std::string(249, 'p') + ".tga",  // 256 characters
    };
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        for (int field = 0; field < 4; ++field) {
            WriteBytes(CfgPath(), earlier);
            Settings s{"b.tga", "s.tga", "l.tga", "a.ita", 1, 0, 0};
            std::string* fields[] = {&s.background, &s.sky, &s.lensFlare, &s.animFile};
            *fields[field] = path;
            Apply(exporter, s);
            exporter.SaveConfig();
            EXPECT_EQ(ReadBytes(CfgPath()), earlier);
            EXPECT_EQ(ReadBytes(dir.file("zetExpError.txt")),
                      "Unable to keep the path " + path +
                          " in zetExp.cfg (its first '.' must start a final three-letter "
                          "extension, within 255 characters): the earlier settings are kept\n");
        }
    }
    EXPECT_FALSE(fixtures::Exists(CfgPath() + ".new"));
}

TEST_F(SettingsFileTest, ReportsAFolderThatCannotTakeTheFile) {
    scene.pluginConfigDir = dir.file("missing");
    Apply(exporter, {"b.tga", "s.tga", "l.tga", "", 0, 0, 0});
    exporter.SaveConfig();
    EXPECT_EQ(ReadBytes(dir.file("zetExpError.txt")), "Unable to open file zetExp.cfg\n");
    EXPECT_TRUE(scene.progress.empty());  // no progress bar was up, none is ended

    // Reading from a folder without the file changes nothing.
    const Settings before{"x.tga", "y.tga", "z.tga", "w.ita", 1, 1, 1};
    Apply(exporter, before);
    exporter.LoadConfig();
    ExpectSettings(exporter, before);
}

// Anything but a regular file in the settings file's place is taken as no settings file: a
// FIFO without a writer is not opened (the open would wait for one), a device not read.
TEST_F(SettingsFileTest, ReadsOnlyARegularFile) {
    const Settings before{"x.tga", "y.tga", "z.tga", "w.ita", 1, 1, 1};
    const struct {
        const char* what;
        std::function<int(const std::string&)> make;
    } cases[] = {
        {"FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0600); }},
        {"device", [](const std::string& p) { return symlink("/dev/urandom", p.c_str()); }},
        {"folder", [](const std::string& p) { return mkdir(p.c_str(), 0700); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.make(CfgPath()), 0);
        Apply(exporter, before);
        exporter.LoadConfig();
        ExpectSettings(exporter, before);
        fixtures::fs::remove(CfgPath());
    }
}

// A folder in the settings file's place cannot be opened, and stays; a file that fails part
// way through its writing (the disk full) does not replace the earlier one. The file-size
// limit is set in a child process so that the test program itself keeps writing freely.
TEST_F(SettingsFileTest, ReportsAFileThatCannotBeWrittenAndKeepsWhatStood) {
    Apply(exporter, {"back.tga", "sky1.tga", "flar.tga", "", 0, 0, 0});
    fixtures::fs::create_directory(CfgPath());
    exporter.SaveConfig();
    EXPECT_EQ(ReadBytes(dir.file("zetExpError.txt")), "Unable to open file zetExp.cfg\n");
    EXPECT_TRUE(fixtures::fs::is_directory(CfgPath()));
    EXPECT_FALSE(fixtures::Exists(CfgPath() + ".new"));
    fixtures::fs::remove(CfgPath());

    const std::string earlier("\x82" "old1.tgaold2.tgaold3.tgad\x00\x00", 28);
    WriteBytes(CfgPath(), earlier);
    const std::string longPath = std::string(100, 'p') + ".tga";
    Apply(exporter, {longPath, longPath, longPath, "", 0, 0, 0});
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {64, 64};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        exporter.SaveConfig();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(dir.file("zetExpError.txt")), "Unable to write file zetExp.cfg\n");
    EXPECT_EQ(ReadBytes(CfgPath()), earlier);
    EXPECT_FALSE(fixtures::Exists(CfgPath() + ".new"));
}

}  // namespace
