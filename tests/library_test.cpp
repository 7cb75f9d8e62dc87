// The library's face to the host: entry point, exports, class descriptor, string table, the
// exporter's identity and the about box.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <dlfcn.h>

#include "exports.h"
#include "zetexp.h"

#include "resources/resource.h"

extern "C" const char zetexp_rc_text[];
extern "C" const char* const zetexp_rc_includes[];

namespace {

// The plug-in's module with its resources, registered once; the entry point has run with it.
HINSTANCE LoadedModule() {
    // The static is initialised on the first call only, so every test shares one registered
    // module; DllMain still runs on each call, which stores this handle in hInstance again after a
    // test has pointed it elsewhere.
    static HINSTANCE module = zetwin32::RegisterModule(zetexp_rc_text, "zetexp.dle", zetexp_rc_includes);
    DllMain(module, DLL_PROCESS_ATTACH, nullptr);
    return module;
}

// Turns a null C string into the text "(null)", so that EXPECT_EQ can compare it with a
// std::string and a missing string shows up in the failure message instead of reaching the
// std::string constructor as null.
std::string Text(const char* s) { return s ? std::string(s) : std::string("(null)"); }

// Records the calls that reach the assertion handler installed with SetAssertHandler: count says
// whether any fired, and line and file say where the last one came from.
struct AssertCall {
    int count = 0;
    int line = 0;
    std::string file;
};
// A global, because RecordAssert is a plain function pointer with no context to carry; the test
// that uses it resets it before its first call.
AssertCall assertCall;
// The file name is copied and a null one becomes the empty string, so the test can compare it
// after the handler has returned.
void RecordAssert(int line, const char* file) {
    ++assertCall.count;
    assertCall.line = line;
    assertCall.file = file ? file : "";
}

}  // namespace

// The module is registered first, because LibDescription and the descriptor's names are read from
// the string table of the handle that DllMain stored.
TEST(LibraryTest, ExportsDescribeOneExporterClass) {
    LoadedModule();
    EXPECT_EQ(LibNumberClasses(), 1);
    EXPECT_EQ(LibVersion(), 0x0FA00800u);
    EXPECT_EQ(CanAutoDefer(), 1u);
    EXPECT_EQ(Text(LibDescription()), "ZetI file exporter");

    // Index 0 is the only class. A second call gives the same pointer, which also equals
    // GetZetExpDesc(), so there is one shared descriptor; index 1 and index -1 are both outside
    // the range and give null.
    ClassDesc* desc = LibClassDesc(0);
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(LibClassDesc(0), desc);
    EXPECT_EQ(desc, GetZetExpDesc());
    EXPECT_EQ(LibClassDesc(1), nullptr);
    EXPECT_EQ(LibClassDesc(-1), nullptr);

    EXPECT_EQ(desc->IsPublic(), 1);
    EXPECT_EQ(desc->SuperClassID(), 0xA20u);
    EXPECT_EQ(desc->ClassID(), Class_ID(0xFB4561FAu, 0xEE797CB0u));
    // ClassName and Category are string-table entries 1 and 2, the same entries
    // StringsShareOneBufferAndMissingOnesAreNull reads through GetString.
    EXPECT_EQ(Text(desc->ClassName()), "ZetExp");
    EXPECT_EQ(Text(desc->Category()), "Standard");
}

// The host finds the entry point and the five exports by their plain names in the module.
TEST(LibraryTest, ModuleExportsThePlainNames) {
    // RTLD_NOW resolves every symbol when the module is loaded, so an unresolved one fails here,
    // and dlerror's text goes into the failure message.
    void* module = dlopen(ZETEXP_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    for (const char* name : {"DllMain", "LibDescription", "LibNumberClasses", "LibClassDesc",
                             "LibVersion", "CanAutoDefer"})
        EXPECT_NE(dlsym(module, name), nullptr) << name;
    // Calling through the pointers found by name checks that each exported name is the working
    // function, with the same results as the directly linked calls in the test above.
    auto count = reinterpret_cast<int (*)()>(dlsym(module, "LibNumberClasses"));
    auto version = reinterpret_cast<DWORD (*)()>(dlsym(module, "LibVersion"));
    ASSERT_TRUE(count && version);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(version(), 0x0FA00800u);
    dlclose(module);
}

// Every call stores the handle; only the first initialises the controls.
TEST(LibraryTest, EntryPointInitialisesControlsOnce) {
    const HINSTANCE module = LoadedModule();
    // Clearing the flag makes the next attach behave as the first one. Both counters are read as
    // deltas, because earlier tests have already run DllMain.
    controlsInit = 0;
    const int before = InitCustomControlsCount();
    const int commonBefore = zetwin32::InitCommonControlsCount();
    EXPECT_EQ(DllMain(module, DLL_PROCESS_ATTACH, nullptr), TRUE);
    EXPECT_EQ(controlsInit, 1);
    EXPECT_EQ(InitCustomControlsCount(), before + 1);
    EXPECT_EQ(zetwin32::InitCommonControlsCount(), commonBefore + 1);

    // Any distinct non-null pointer serves as a handle here. A thread attach made with it must
    // store it, yet leave both initialisation counts unchanged.
    HINSTANCE other = reinterpret_cast<HINSTANCE>(&assertCall);
    EXPECT_EQ(DllMain(other, DLL_THREAD_ATTACH, nullptr), TRUE);
    EXPECT_EQ(hInstance, other);
    EXPECT_EQ(InitCustomControlsCount(), before + 1);
    EXPECT_EQ(zetwin32::InitCommonControlsCount(), commonBefore + 1);
    // Restores the registered handle, so later tests still load their strings from the right
    // module.
    DllMain(module, DLL_PROCESS_ATTACH, nullptr);
    EXPECT_EQ(hInstance, module);
}

TEST(LibraryTest, StringsShareOneBufferAndMissingOnesAreNull) {
    LoadedModule();
    struct Case {
        int id;
        const char* text;  // null: no such entry
    };
    const Case cases[] = {
        {1, "ZetExp"},
        {2, "Standard"},
        {3, "ZET"},
        {4, "3ds max Zet Scene Exporter"},
        {5, "Vek track exporter"},
        {7, "Export in progress..."},
        {8, "ZetExport Version"},
        {9, "ZetI file exporter"},
        {10, nullptr},
        {0, nullptr},
    };
    // Each entry that is found comes back as the same pointer, stringBuffer, so each call
    // overwrites the text that the previous call returned. Ids 10 and 0 have no entry and give
    // null.
    for (const Case& c : cases) {
        const char* s = GetString(c.id);
        if (c.text) {
            EXPECT_EQ(Text(s), c.text) << "entry " << c.id;
            EXPECT_EQ(s, stringBuffer);
        } else {
            EXPECT_EQ(s, nullptr) << "entry " << c.id;
        }
    }
    ASSERT_NE(GetString(6), nullptr);
    EXPECT_GT(std::string(GetString(6)).size(), 0u);

    // One buffer: the class name's pointer reads the category after the next call.
    const char* name = zetExpDesc.ClassName();
    // After this call name and category are the same pointer, and both read entry 2, "Standard".
    const char* category = zetExpDesc.Category();
    EXPECT_EQ(name, category);
    EXPECT_EQ(Text(name), "Standard");

    // Before the entry point has stored a handle nothing can be loaded.
    const HINSTANCE saved = hInstance;
    // With no handle stored, GetString gives null, and so does LibDescription, which is entry 9.
    // The saved handle is put back so that later tests still find their strings.
    hInstance = nullptr;
    EXPECT_EQ(GetString(1), nullptr);
    EXPECT_EQ(LibDescription(), nullptr);
    hInstance = saved;
}

TEST(ExporterTest, IdentityTowardsTheHost) {
    LoadedModule();
    ZetExp exporter;
    EXPECT_EQ(exporter.ExtCount(), 1);
    struct Case {
        int n;
        const char* ext;
    };
    const Case cases[] = {{0, "zet"}, {1, ""}, {-1, ""}};
    // Only index 0 has an extension. Other indexes, negative ones included, give the empty string
    // rather than null; a null would show as "(null)" through Text.
    for (const Case& c : cases) EXPECT_EQ(Text(exporter.Ext(c.n)), c.ext) << c.n;
    EXPECT_EQ(Text(exporter.LongDesc()), "3ds max Zet Scene Exporter");
    EXPECT_EQ(Text(exporter.ShortDesc()), "Vek track exporter");
    EXPECT_EQ(Text(exporter.AuthorName()), "The zetexp developers");
    EXPECT_EQ(Text(exporter.CopyrightMessage()), Text(GetString(6)));
    EXPECT_EQ(Text(exporter.OtherMessage1()), "");
    EXPECT_EQ(Text(exporter.OtherMessage2()), "");
    EXPECT_EQ(exporter.Version(), 100u);
}

TEST(ExporterTest, OptionsOnlyForExtensionZeroWithoutAssertion) {
    // The earlier handler is saved and restored at the end, so the recording handler does not
    // outlive this test; assertCall is reset because it is shared namespace state.
    const AssertHandler previous = SetAssertHandler(RecordAssert);
    assertCall = AssertCall();
    ZetExp exporter;
    EXPECT_EQ(exporter.SupportsOptions(0, 0), FALSE);
    EXPECT_EQ(assertCall.count, 0);
    // Extension index 1 does not exist. The call still returns FALSE, but it also raises exactly
    // one assertion, reported from "zetexp" with a positive line.
    EXPECT_EQ(exporter.SupportsOptions(1, 0), FALSE);
    EXPECT_EQ(assertCall.count, 1);
    EXPECT_EQ(assertCall.file, "zetexp");
    EXPECT_GT(assertCall.line, 0);
    SetAssertHandler(previous);
}

TEST(ExporterTest, CreateGivesFreshExportersWithDefaults) {
    // Both values of the loading flag must behave alike: two calls give two distinct objects, each
    // with null texture paths, switches at 0, empty node lists, null group lists, and no time,
    // files or progress.
    for (BOOL loading : {TRUE, FALSE}) {
        // The test owns and deletes what Create returns, one pair per loop pass.
        std::unique_ptr<ZetExp> a(static_cast<ZetExp*>(zetExpDesc.Create(loading)));
        std::unique_ptr<ZetExp> b(static_cast<ZetExp*>(zetExpDesc.Create(loading)));
        ASSERT_TRUE(a && b);
        EXPECT_NE(a.get(), b.get());
        for (ZetExp* e : {a.get(), b.get()}) {
            EXPECT_TRUE(e->GetBackgroundTexture().isNull());
            EXPECT_TRUE(e->GetSkyTexture().isNull());
            EXPECT_TRUE(e->GetLensFlareTexture().isNull());
            EXPECT_TRUE(e->GetAnimTextureFile().isNull());
            EXPECT_EQ(e->GetQuadOptimization(), 0);
            EXPECT_EQ(e->GetAnimTexturesEnabled(), 0);
            EXPECT_EQ(e->GetCheckpointsEnabled(), 0);
            EXPECT_TRUE(e->sectorNodes.empty() && e->carPositionNodes.empty() &&
                        e->checkpointNodes.empty() && e->pendingQuads.empty());
            for (const auto& list : e->groupLists) EXPECT_FALSE(list);
            EXPECT_EQ(e->exportTime, 0);
            EXPECT_FALSE(e->tmpFile);
            EXPECT_FALSE(e->outFile);
            EXPECT_FALSE(e->progressStarted);
        }
    }
}

// Escape leaves the about box open; only OK closes it.
TEST(ExporterTest, AboutBoxClosesOnOkOnly) {
    LoadedModule();
    ZetExp exporter;
    bool inspected = false;
    // The actions pushed below are played in order while the about box runs; clearing first keeps
    // actions from earlier tests out of the queue.
    zetwin32::ScriptClear();
    zetwin32::Action escape;
    escape.kind = zetwin32::Action::Escape;
    zetwin32::Action inspect;
    inspect.kind = zetwin32::Action::Inspect;
    // The inspect action runs only while the box is still open after Escape, and it records
    // whether it got a real dialog handle.
    inspect.inspect = [&inspected](HWND dialog) { inspected = dialog != nullptr; };
    zetwin32::Action close;
    close.kind = zetwin32::Action::CloseBox;
    zetwin32::Action ok;
    ok.kind = zetwin32::Action::Click;
    ok.id = IDOK;
    // Escape and the close box come before OK. If either of them closed the box, the actions after
    // it would stay queued and ScriptRemaining would not be 0.
    for (const zetwin32::Action& a : {escape, inspect, close, ok}) zetwin32::ScriptPush(a);

    // Returns only when the scripted OK closes the box; a null parent window is accepted.
    exporter.ShowAbout(nullptr);

    EXPECT_EQ(zetwin32::LastDialogResourceId(), IDD_ABOUT);
    EXPECT_TRUE(inspected);
    EXPECT_EQ(zetwin32::ScriptRemaining(), 0u);
}

// The about box as the resources lay it out: title, size, font, the frame, the four lines and
// the OK button that closes it.
TEST(ExporterTest, AboutBoxTemplate) {
    // The template is read back from the registered resources, so these numbers are the resource
    // script's dialog units.
    const zetwin32::DialogTemplate* about = zetwin32::FindDialogTemplate(LoadedModule(), IDD_ABOUT);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->caption, "A Propos de Zet Export");
    EXPECT_EQ(about->cx, 172);
    EXPECT_EQ(about->cy, 76);
    EXPECT_EQ(about->fontName, "MS Sans Serif");
    EXPECT_EQ(about->fontSize, 8);
    EXPECT_EQ(about->language, 0x040C);
    struct Control {
        const char* className;
        int id, x, y, cx, cy;
    };
    const Control expected[] = {
        {"Button", -1, 7, 7, 158, 44},  // the frame
        {"Static", -1, 10, 13, 151, 36},
        {"Button", IDOK, 60, 55, 50, 14},
    };
    // Exactly three controls, in resource order: the frame, the static text and OK. The two with
    // id -1 are never addressed by id.
    ASSERT_EQ(about->controls.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const zetwin32::ControlTemplate& c = about->controls[i];
        EXPECT_EQ(c.className, expected[i].className) << i;
        EXPECT_EQ(c.id, expected[i].id) << i;
        EXPECT_EQ(c.x, expected[i].x) << i;
        EXPECT_EQ(c.y, expected[i].y) << i;
        EXPECT_EQ(c.cx, expected[i].cx) << i;
        EXPECT_EQ(c.cy, expected[i].cy) << i;
    }
    EXPECT_EQ(about->controls[2].text, "OK");
    // BS_TYPEMASK keeps only the button type, so the other style bits do not matter. The static's
    // alignment is likewise compared in the low five bits only.
    EXPECT_EQ(about->controls[2].style & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(about->controls[1].style & 0x1Fu, SS_RIGHT);  // right-aligned text
    // rfind from position 0 is a starts-with check, so only the first two lines of the static text
    // are fixed.
    EXPECT_EQ(about->controls[1].text.rfind("Zet File Exporter\nVersion 1.2\n", 0), 0u);
}
