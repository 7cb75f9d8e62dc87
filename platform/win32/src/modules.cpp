// Modules and their resources, the common-controls and kernel calls of the stand-in.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "modules.h"

#include "zettext.h"

namespace zetwin32 {
namespace {

// Process-wide state. Held through a pointer that is never freed, so that calls made while
// other static objects are destroyed (a module's globals at exit) still find it.
struct ModuleState {
    std::unordered_map<const Module*, std::unique_ptr<Module>> modules;
    std::string currentDirectoryOverride;
    int commonControlsCalls = 0;
};
ModuleState& State() {
    static ModuleState* state = new ModuleState;
    return *state;
}

Module* AddModule(const std::string& rcText, const char* const* includes, const std::string& name, void* library) {
    auto module = std::make_unique<Module>();
    module->name = name;
    module->library = library;
    std::vector<std::string> errors;
    module->resources = ReadResourceScript(rcText, name, includes, errors);
    for (const std::string& line : errors) std::fprintf(stderr, "%s\n", line.c_str());
    Module* added = module.get();
    State().modules.emplace(added, std::move(module));
    return added;
}

HINSTANCE HandleOf(Module* module) { return reinterpret_cast<HINSTANCE>(module); }

typedef BOOL(WINAPI* DllEntryPoint)(HINSTANCE, DWORD, LPVOID);

DllEntryPoint EntryPointOf(Module* module) {
    void* symbol = dlsym(module->library, "DllMain");
    return symbol ? reinterpret_cast<DllEntryPoint>(symbol) : nullptr;
}

}  // namespace

Module* FindModule(HINSTANCE handle) {
    auto found = State().modules.find(reinterpret_cast<const Module*>(handle));
    return found == State().modules.end() ? nullptr : found->second.get();
}

HINSTANCE RegisterModule(const std::string& rcText, const std::string& name, const char* const* includes) {
    return HandleOf(AddModule(rcText, includes, name, nullptr));
}

void SetCurrentDirectoryOverride(const std::string& dir) { State().currentDirectoryOverride = dir; }

int InitCommonControlsCount() { return State().commonControlsCalls; }

const DialogTemplate* FindDialogTemplate(HINSTANCE handle, int id) {
    Module* module = FindModule(handle);
    if (!module) return nullptr;
    auto found = module->resources.dialogs.find(id);
    return found == module->resources.dialogs.end() ? nullptr : &found->second;
}

const StringResource* FindStringResource(HINSTANCE handle, UINT id) {
    Module* module = FindModule(handle);
    if (!module) return nullptr;
    auto found = module->resources.strings.find(id);
    return found == module->resources.strings.end() ? nullptr : &found->second;
}

}  // namespace zetwin32

using zetwin32::FindModule;
using zetwin32::Module;

// Copies at most bufferMax - 1 characters and a terminator; returns the number copied, 0 when
// the module or the entry is missing (the buffer then holds the empty string).
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax) {
    if (buffer == nullptr || bufferMax <= 0) return 0;
    buffer[0] = '\0';
    const zetwin32::StringResource* entry = zetwin32::FindStringResource(instance, id);
    if (!entry) return 0;
    const std::size_t length = std::min(entry->text.size(), static_cast<std::size_t>(bufferMax - 1));
    std::memcpy(buffer, entry->text.data(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

// Loads a shared object as the Windows loader loads a DLL: a second load of the same library
// returns the same handle and does not run its entry point again.
HMODULE LoadLibraryA(LPCSTR path) {
    if (path == nullptr || *path == '\0') {
        std::fprintf(stderr, "LoadLibraryA: no library path given\n");
        return nullptr;
    }
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        std::fprintf(stderr, "LoadLibraryA: cannot load %s: %s\n", path, why ? why : "unknown error");
        return nullptr;
    }
    for (const auto& known : zetwin32::State().modules) {
        if (known.second->library == library) {
            dlclose(library);  // balance this dlopen; the module keeps its own reference
            ++known.second->loadCount;
            return reinterpret_cast<HMODULE>(known.second.get());
        }
    }
    // A module built for this stand-in carries its resource script as text, and the files the
    // script includes.
    const char* rcText = static_cast<const char*>(dlsym(library, "zetexp_rc_text"));
    const char* const* includes = static_cast<const char* const*>(dlsym(library, "zetexp_rc_includes"));
    Module* module = zetwin32::AddModule(rcText ? rcText : "", includes, zettext::FileNameOf(path), library);
    module->loadCount = 1;
    HMODULE handle = reinterpret_cast<HMODULE>(module);
    if (zetwin32::DllEntryPoint entry = zetwin32::EntryPointOf(module)) {
        if (!entry(handle, DLL_PROCESS_ATTACH, nullptr)) {
            std::fprintf(stderr, "LoadLibraryA: %s refused to load (its DllMain returned FALSE)\n", path);
            zetwin32::State().modules.erase(module);
            dlclose(library);
            return nullptr;
        }
    }
    return handle;
}

FARPROC GetProcAddress(HMODULE handle, LPCSTR name) {
    Module* module = FindModule(handle);
    // Lookups by ordinal are not supported: the host looks exports up by name.
    if (!module || !module->library || name == nullptr || IS_INTRESOURCE(name)) return nullptr;
    void* symbol = dlsym(module->library, name);
    return symbol ? reinterpret_cast<FARPROC>(symbol) : nullptr;
}

BOOL FreeLibrary(HMODULE handle) {
    Module* module = FindModule(handle);
    if (!module || !module->library) return FALSE;
    if (--module->loadCount > 0) return TRUE;
    if (zetwin32::DllEntryPoint entry = zetwin32::EntryPointOf(module)) entry(handle, DLL_PROCESS_DETACH, nullptr);
    void* library = module->library;
    zetwin32::State().modules.erase(module);
    dlclose(library);
    return TRUE;
}

void InitCommonControls(void) { ++zetwin32::State().commonControlsCalls; }

// Win32's contract: when the directory and its terminator fit, copies them and returns the
// length without the terminator; otherwise returns the size needed, terminator included.
DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) {
    std::string dir = zetwin32::State().currentDirectoryOverride;
    if (dir.empty()) {
        std::vector<char> tmp(4096);
        while (getcwd(tmp.data(), tmp.size()) == nullptr) {
            if (errno != ERANGE || tmp.size() > (1u << 20)) return 0;
            tmp.resize(tmp.size() * 2);
        }
        dir = tmp.data();
    }
    const DWORD length = static_cast<DWORD>(dir.size());
    if (buffer == nullptr || length + 1 > bufferLength) return length + 1;
    std::memcpy(buffer, dir.c_str(), dir.size() + 1);
    return length;
}

// Renames `existing` to `replacement`. As on Windows, an existing target is replaced only with
// MOVEFILE_REPLACE_EXISTING. With MOVEFILE_WRITE_THROUGH the file's data goes to disk before
// the rename, and the folder entry after it. The rename is the move: once it has happened the
// call succeeds, since the file has taken its new place; a folder that then fails to reach the
// disk cannot undo that.
BOOL MoveFileExA(LPCSTR existing, LPCSTR replacement, DWORD flags) {
    if (existing == nullptr || replacement == nullptr) return FALSE;
    struct stat info;
    if (!(flags & MOVEFILE_REPLACE_EXISTING) && stat(replacement, &info) == 0) return FALSE;
    if (flags & MOVEFILE_WRITE_THROUGH) {
        const int fd = open(existing, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return FALSE;
        const int synced = fsync(fd);
        close(fd);
        if (synced != 0) return FALSE;
    }
    if (std::rename(existing, replacement) != 0) return FALSE;
    if (flags & MOVEFILE_WRITE_THROUGH) {
        std::string folder = replacement;
        const std::size_t slash = folder.find_last_of('/');
        folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : folder.substr(0, slash));
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd >= 0) {
            fsync(fd);
            close(fd);
        }
    }
    return TRUE;
}

BOOL DeleteFileA(LPCSTR path) { return path != nullptr && unlink(path) == 0; }
