// Reader of resource-script text (.rc) for the headless stand-in: string tables and dialog
// templates, the resources the plug-in loads. Everything else (VERSIONINFO, icons, menus, ...)
// is skipped. Ids, styles and languages are numbers, the Win32 names the reader knows, or names
// #defined before their use (in the script or in a file it includes with #include "file");
// system headers (#include <file>) and the other preprocessor lines are passed over.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "zetwin32_standin.h"

namespace zetwin32 {

struct ResourceSet {
    std::map<UINT, StringResource> strings;
    std::map<int, DialogTemplate> dialogs;
};

// Reads `text`. `includes` gives the files it may include, as a module carries them: name,
// text, name, text, ..., then null (null: none). A resource that cannot be read is left out and
// described by one line in `errors`, which names `sourceName`, the resource and the line; the
// rest is still read.
ResourceSet ReadResourceScript(const std::string& text, const std::string& sourceName,
                               const char* const* includes, std::vector<std::string>& errors);

}  // namespace zetwin32
