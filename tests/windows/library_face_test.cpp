// The plug-in library as the host meets it on Windows: zetexp.dle loaded with LoadLibraryA, its
// five exports found by name and by ordinal, their values, the version block, and the French
// string table read with LoadStringA and through GetString.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostsdk.h"
#include "wintest.h"
#include "zetexp.h"

#include "resources/resource.h"

namespace {

typedef const char* (*LibDescriptionFn)();
typedef int (*LibNumberClassesFn)();
typedef ClassDesc* (*LibClassDescFn)(int);
typedef DWORD (*LibVersionFn)();
typedef DWORD (*CanAutoDeferFn)();

// The library, loaded once for the whole program, as the host loads it.
HMODULE Plugin() {
    static const HMODULE module = LoadLibraryA(wintest::PluginPath().c_str());
    return module;
}

template <typename Fn>
Fn As(FARPROC proc) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

std::string Text(const char* s) { return s ? std::string(s) : std::string("(null)"); }

struct Export {
    const char* name;
    WORD ordinal;
};
const Export kExports[] = {
    {"LibDescription", 1}, {"LibNumberClasses", 2}, {"LibClassDesc", 3},
    {"LibVersion", 4},     {"CanAutoDefer", 5},
};

// The string table: id and text.
struct StringEntry {
    int id;
    const char* text;
};
const StringEntry kStrings[] = {
    {IDS_CLASS_NAME, "ZetExp"},
    {IDS_CATEGORY, "Standard"},
    {IDS_EXTENSION, "ZET"},
    {IDS_LONG_DESC, "3ds max Zet Scene Exporter"},
    {IDS_SHORT_DESC, "Vek track exporter"},
    {IDS_COPYRIGHT, "Copyright (c) the zetexp developers"},
    {IDS_PROGRESS_TITLE, "Export in progress..."},
    {IDS_VERSION_NAME, "ZetExport Version"},
    {IDS_LIB_DESCRIPTION, "ZetI file exporter"},
};

const WORD kFrench = MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH);
const WORD kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

}  // namespace

TEST(LibraryFaceTest, LoadsUnderItsOwnName) {
    const HMODULE module = Plugin();
    ASSERT_NE(module, nullptr) << wintest::PluginPath() << ": error " << GetLastError();
    EXPECT_EQ(GetModuleHandleA("zetexp.dle"), module);
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
    ASSERT_GT(n, 10u);
    EXPECT_STRCASEEQ(path + n - 10, "zetexp.dle");
}

// Each export is found by its plain name and by its ordinal, at the same address; nothing
// else is exported.
TEST(LibraryFaceTest, ExportsByNameAndByOrdinalAgree) {
    const HMODULE module = Plugin();
    ASSERT_NE(module, nullptr);
    for (const Export& e : kExports) {
        SCOPED_TRACE(e.name);
        const FARPROC byName = GetProcAddress(module, e.name);
        const FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(e.ordinal));
        ASSERT_NE(byName, nullptr);
        EXPECT_EQ(byOrdinal, byName);
    }
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(6)), nullptr);
    EXPECT_EQ(GetProcAddress(module, "DllMain"), nullptr);
    EXPECT_EQ(GetProcAddress(module, "GetString"), nullptr);
}

// The values the host reads at registration, through either way of finding the exports.
TEST(LibraryFaceTest, ExportsGiveTheLibrarysValues) {
    const HMODULE module = Plugin();
    ASSERT_NE(module, nullptr);
    struct Lookup {
        const char* how;
        FARPROC (*find)(HMODULE, const Export&);
    };
    const Lookup lookups[] = {
        {"by name", [](HMODULE m, const Export& e) { return GetProcAddress(m, e.name); }},
        {"by ordinal", [](HMODULE m, const Export& e) { return GetProcAddress(m, MAKEINTRESOURCEA(e.ordinal)); }},
    };
    for (const Lookup& lookup : lookups) {
        SCOPED_TRACE(lookup.how);
        const auto description = As<LibDescriptionFn>(lookup.find(module, kExports[0]));
        const auto numberClasses = As<LibNumberClassesFn>(lookup.find(module, kExports[1]));
        const auto classDesc = As<LibClassDescFn>(lookup.find(module, kExports[2]));
        const auto version = As<LibVersionFn>(lookup.find(module, kExports[3]));
        const auto canAutoDefer = As<CanAutoDeferFn>(lookup.find(module, kExports[4]));
        ASSERT_TRUE(description && numberClasses && classDesc && version && canAutoDefer);

        EXPECT_EQ(version(), 0x0FA00800u);
        EXPECT_EQ(numberClasses(), 1);
        EXPECT_EQ(canAutoDefer(), 1u);
        EXPECT_EQ(Text(description()), "ZetI file exporter");
        ClassDesc* desc = classDesc(0);
        ASSERT_NE(desc, nullptr);
        EXPECT_EQ(classDesc(0), desc);
        EXPECT_EQ(classDesc(1), nullptr);
        EXPECT_EQ(classDesc(-1), nullptr);
        EXPECT_EQ(desc->IsPublic(), 1);
        EXPECT_EQ(desc->SuperClassID(), 0xA20u);
        EXPECT_EQ(desc->ClassID(), Class_ID(0xFB4561FAu, 0xEE797CB0u));
        EXPECT_EQ(Text(desc->ClassName()), "ZetExp");
        EXPECT_EQ(Text(desc->Category()), "Standard");
    }
}

// The class descriptor makes an exporter whose texts come from the library's string table.
TEST(LibraryFaceTest, ExporterMadeByTheLibraryDescribesItself) {
    const HMODULE module = Plugin();
    ASSERT_NE(module, nullptr);
    ClassDesc* desc = As<LibClassDescFn>(GetProcAddress(module, "LibClassDesc"))(0);
    ASSERT_NE(desc, nullptr);
    SceneExport* exporter = static_cast<SceneExport*>(desc->Create(FALSE));
    ASSERT_NE(exporter, nullptr);
    EXPECT_EQ(exporter->ExtCount(), 1);
    EXPECT_EQ(Text(exporter->LongDesc()), "3ds max Zet Scene Exporter");
    EXPECT_EQ(Text(exporter->ShortDesc()), "Vek track exporter");
    EXPECT_EQ(Text(exporter->CopyrightMessage()), "Copyright (c) the zetexp developers");
    delete exporter;
}

// The version block: French (France) in the Windows-1252 code page, and the texts by which
// Windows shows the file.
TEST(LibraryFaceTest, VersionBlockNamesTheFile) {
    const std::string path = wintest::PluginPath();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version block in " << path;
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));

    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    const WORD* translation = static_cast<const WORD*>(value);
    EXPECT_EQ(translation[0], 0x040Cu);
    EXPECT_EQ(translation[1], 1252u);

    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    const VS_FIXEDFILEINFO* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00040000u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

    struct Field {
        const char* name;
        const char* text;
    };
    const Field fields[] = {
        {"FileDescription", "Zet file exporter (plugin)"},
        {"InternalName", "zetexp"},
        {"OriginalFilename", "zetexp.dle"},
        {"ProductName", "3ds max"},
        {"FileVersion", "4, 0, 0, 0"},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        const std::string query = std::string("\\StringFileInfo\\040C04E4\\") + f.name;
        ASSERT_TRUE(VerQueryValueA(block.data(), query.c_str(), &value, &length));
        EXPECT_EQ(std::string(static_cast<const char*>(value)), f.text);
    }
}

// Every resource is tagged French (France), and only French: the string table's first block,
// the about box, the options dialog and the version block. (A neutral language is not asked
// about: Windows answers it with whatever language the resource has.)
TEST(LibraryFaceTest, ResourcesAreTaggedFrench) {
    const HMODULE module = Plugin();
    ASSERT_NE(module, nullptr);
    struct Resource {
        const char* what;
        LPCSTR type;
        LPCSTR name;
    };
    const Resource resources[] = {
        {"string block 1", MAKEINTRESOURCEA(6) /* RT_STRING */, MAKEINTRESOURCEA(1)},
        {"about box", MAKEINTRESOURCEA(5) /* RT_DIALOG */, MAKEINTRESOURCEA(IDD_ABOUT)},
        {"options dialog", MAKEINTRESOURCEA(5) /* RT_DIALOG */, MAKEINTRESOURCEA(IDD_EXPORT_OPTIONS)},
        {"version block", MAKEINTRESOURCEA(16) /* RT_VERSION */, MAKEINTRESOURCEA(1)},
    };
    for (const Resource& r : resources) {
        SCOPED_TRACE(r.what);
        EXPECT_NE(FindResourceExA(module, r.type, r.name, kFrench), nullptr);
        EXPECT_EQ(FindResourceExA(module, r.type, r.name, kEnglish), nullptr);
    }
}

// LoadStringA gives the texts of the French string block, which are the library's texts; ids
// without an entry give nothing.
TEST(LibraryFaceTest, LoadStringGivesTheFrenchStrings) {
    const HMODULE module = Plugin();
    ASSERT_NE(module, nullptr);
    // Block 1 holds ids 0 to 15: sixteen counted UTF-16 strings.
    const HRSRC found = FindResourceExA(module, MAKEINTRESOURCEA(6), MAKEINTRESOURCEA(1), kFrench);
    ASSERT_NE(found, nullptr);
    const WORD* words = static_cast<const WORD*>(LockResource(LoadResource(module, found)));
    ASSERT_NE(words, nullptr);
    const DWORD totalWords = SizeofResource(module, found) / 2;
    std::vector<std::string> french;
    DWORD at = 0;
    for (int i = 0; i < 16 && at < totalWords; ++i) {
        const WORD count = words[at++];
        std::string text;
        for (WORD k = 0; k < count && at < totalWords; ++k) text += static_cast<char>(words[at++]);
        french.push_back(text);
    }
    ASSERT_EQ(french.size(), 16u);

    for (const StringEntry& s : kStrings) {
        SCOPED_TRACE(s.id);
        char buffer[256];
        const int n = LoadStringA(module, static_cast<UINT>(s.id), buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), s.text);
        EXPECT_EQ(french[static_cast<std::size_t>(s.id)], s.text);
    }
    char buffer[256];
    EXPECT_EQ(LoadStringA(module, 10, buffer, sizeof buffer), 0);
    EXPECT_EQ(LoadStringA(module, 0, buffer, sizeof buffer), 0);
}

// The plug-in's GetString, given the library's handle as the entry point stores it, loads
// every entry into its one buffer; a missing entry or a missing handle gives null.
TEST(LibraryFaceTest, GetStringReadsTheLibrarysTable) {
    const HMODULE module = Plugin();
    ASSERT_NE(module, nullptr);
    const HINSTANCE saved = hInstance;
    hInstance = module;
    for (const StringEntry& s : kStrings) {
        SCOPED_TRACE(s.id);
        char* text = GetString(s.id);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text, stringBuffer);
        EXPECT_EQ(Text(text), s.text);
    }
    EXPECT_EQ(GetString(10), nullptr);
    EXPECT_EQ(GetString(0), nullptr);
    hInstance = nullptr;
    EXPECT_EQ(GetString(IDS_CLASS_NAME), nullptr);
    hInstance = saved;
}
