// Reader of resource-script text (.rc) for the headless stand-in: string tables and dialog
// templates, the resources the plug-in loads. Everything else (VERSIONINFO, icons, menus, ...)
// is skipped. Preprocessor lines are ignored, so ids, styles and languages must be written as
// numbers or as the Win32 names the reader knows.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "win32_standin.h"

namespace win32stub {

struct ResourceSet {
    std::map<UINT, StringResource> strings;
    std::map<int, DialogTemplate> dialogs;
};

// Reads `text`. A resource that cannot be read is left out and described by one line in
// `errors`, which names `sourceName`, the resource and the line; the rest is still read.
ResourceSet ReadResourceScript(const std::string& text, const std::string& sourceName,
                               std::vector<std::string>& errors);

}  // namespace win32stub
