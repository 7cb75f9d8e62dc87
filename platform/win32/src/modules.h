// Modules known to the stand-in: those registered with their .rc text and those that
// LoadLibraryA has loaded. A module handle is the address of its Module.
#pragma once

#include <string>

#include "rc_reader.h"

namespace zetwin32 {

struct Module {
    std::string name;         // file name, for messages
    ResourceSet resources;    // read from the module's .rc text (empty when it has none)
    void* library = nullptr;  // dlopen handle; null for a module registered by its .rc text
    int loadCount = 0;        // LoadLibraryA calls not yet matched by FreeLibrary
};

// The module behind a handle; null for a handle the stand-in does not know.
Module* FindModule(HINSTANCE handle);

}  // namespace zetwin32
