// The plug-in module loaded as the host loads it: LoadLibraryA, then its LibClassDesc export;
// unloaded when the object goes. Header-only, for the Linux tests and the Windows test programs.
#pragma once

#include <memory>
#include <string>

#include "hostsdk.h"
#include "zetwin32.h"

namespace fixtures {

class LoadedPlugin {
public:
    explicit LoadedPlugin(const std::string& path) : module(LoadLibraryA(path.c_str())) {
        if (!module) return;
        const FARPROC proc = GetProcAddress(module, "LibClassDesc");
        if (proc) classDesc = reinterpret_cast<LibClassDescFn>(reinterpret_cast<void (*)()>(proc));
    }
    ~LoadedPlugin() {
        if (module) FreeLibrary(module);
    }
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    // A new exporter of class 0, as each export gets one; null when the module did not load.
    std::unique_ptr<SceneExport> NewExporter() {
        ClassDesc* desc = classDesc ? classDesc(0) : nullptr;
        if (!desc) return nullptr;
        return std::unique_ptr<SceneExport>(static_cast<SceneExport*>(desc->Create(FALSE)));
    }

    typedef ClassDesc* (*LibClassDescFn)(int);
    HMODULE module;
    LibClassDescFn classDesc = nullptr;
};

}  // namespace fixtures
