// An exporter set up as the driver leaves it before the writers run: a scratch folder as the
// current directory and plug-in configuration directory, the track stream open in it, and an
// in-memory scene as the host interface.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "memscene.h"
#include "trackstream.h"
#include "zetexp.h"

namespace streamfix {

namespace fs = std::filesystem;

// A new empty folder, removed with everything in it at the end of the test.
using fixtures::ScratchDir;
// Exists, ReadBytes, WriteBytes: whole files as strings of bytes.
using namespace fixtures::wholefile;

inline uint32_t WordAt(const std::string& bytes, std::size_t offset) {
    return track::ReadUInt32(reinterpret_cast<const unsigned char*>(bytes.data() + offset));
}

struct StreamExporter {
    StreamExporter() {
        scene.pluginConfigDir = dir.path.string();
        exporter.ip = &scene;
        exporter.currentDir = CStr((dir.path.string() + "/").c_str());
        exporter.tmpPath = CStr((dir / "zetExp.tmp").c_str());
        exporter.exportPath = CStr((dir / "oval.zet").c_str());
        exporter.tmpFile.reset(std::fopen(exporter.tmpPath.data(), "w+b"));
        EXPECT_TRUE(exporter.tmpFile);
    }
    // Starts the host's progress bar as the driver does.
    void StartProgress() {
        scene.ProgressStart("Export in progress...", TRUE, nullptr, nullptr);
        exporter.progressStarted = true;
    }
    // Everything written to the track stream so far.
    std::string StreamBytes() {
        std::fflush(exporter.tmpFile.get());
        return ReadBytes(exporter.tmpPath.data());
    }
    void AppendToStream(const std::string& bytes) {
        std::fwrite(bytes.data(), 1, bytes.size(), exporter.tmpFile.get());
    }
    std::string ErrorFile() { return ReadBytes(dir / "zetExpError.txt"); }
    bool ProgressEnded() const {
        return !scene.progress.empty() &&
               scene.progress.back().kind == mem::Scene::ProgressEvent::End;
    }

    ScratchDir dir;
    mem::Scene scene;
    ZetExp exporter;
};

}  // namespace streamfix
