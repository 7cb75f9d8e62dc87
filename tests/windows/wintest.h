// Helpers of the Windows test programs: where the program and the plug-in library lie, a
// scratch folder, and whole files as strings of bytes.
#pragma once

#include <cstdio>
#include <string>

#include "zetwin32.h"

namespace wintest {

// The folder of the running program, ending with a backslash.
inline std::string ProgramFolder() {
    char buffer[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    std::string path(buffer, n < MAX_PATH ? n : 0);
    return path.substr(0, path.find_last_of("\\/") + 1);
}

// The plug-in library the build places next to the test programs.
inline std::string PluginPath() { return ProgramFolder() + "zetexp.dle"; }

inline bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline std::string ReadBytes(const std::string& path) {
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
        std::fclose(f);
    }
    return bytes;
}

inline bool WriteBytes(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Removes a folder (its path ends with a backslash) with everything in it, read-only files too.
inline void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            const std::string entry = folder + name;
            SetFileAttributesA(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(entry + "\\");
            else DeleteFileA(entry.c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

// The system's temporary folder, ending with a backslash.
inline std::string TempFolder() {
    char temp[MAX_PATH];
    const DWORD n = GetTempPathA(MAX_PATH, temp);
    return std::string(temp, n < MAX_PATH ? n : 0);
}

// A new empty folder under `base` (a folder ending with a backslash; the system's temporary
// folder by default), removed with everything in it at the end of the test. Its path ends
// with a backslash.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& base = TempFolder()) {
        for (unsigned i = 0; path.empty() && i < 1000; ++i) {
            const std::string candidate = base + "zetexp-test-" +
                                          std::to_string(GetCurrentProcessId()) + "-" + std::to_string(i);
            if (CreateDirectoryA(candidate.c_str(), nullptr)) path = candidate + "\\";
        }
    }
    ~ScratchDir() {
        if (!path.empty()) RemoveTree(path);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string path;  // empty when no folder could be made
};

}  // namespace wintest
