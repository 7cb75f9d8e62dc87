// The export driver: derives the paths of the export, restores the settings, runs the options
// dialog, then has every writer append its section to the temporary track stream in the
// track's fixed order while the host's progress bar moves, and wraps the stream into the
// output file.
#include <cstdio>
#include <string>
#include <vector>

#include "messages.h"
#include "zetexp.h"
#include "zettext.h"

#include "resources/resource.h"

namespace {

const char kTempFileName[] = "zetExp.tmp";

// The track's side files are named after the base name plus a short extension, and a
// TrackString carries at most 255 characters.
const int kMaxBaseNameLength = 250;
// Characters of the extension ".zet" at the end of the export path.
const int kExtensionLength = 4;

// The process's current directory, whatever its length; empty when the system cannot tell.
std::string CurrentDirectory() {
    std::vector<char> buffer(512);
    // The system reports the size it needs when the buffer is too small; the directory may
    // change between two calls, so ask again a few times.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
        if (n == 0) return std::string();
        if (n < buffer.size()) return std::string(buffer.data(), n);
        buffer.assign(static_cast<std::size_t>(n) + 1, '\0');
    }
    return std::string();
}

bool EndsInSeparator(const std::string& path) {
    return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

// One step of the track: a writer and the progress shown after it (0: none, the writer moves
// the bar itself).
struct TrackStep {
    int (ZetExp::*writer)();
    int progress;
};

const TrackStep kTrackSteps[] = {
    {&ZetExp::ExportEvents, 5},
    {&ZetExp::ExportTrackGeometry, 0},  // the geometry writers move the bar from 15 to 55
    {&ZetExp::ExportEmptySection1, 60},
    {&ZetExp::ExportLighting, 65},
    {&ZetExp::ExportEmptySection2, 70},
    {&ZetExp::ExportEmptySection3, 75},
    {&ZetExp::ExportBackground, 80},
    {&ZetExp::ExportSky, 85},
    {&ZetExp::ExportLensFlare, 90},
    {&ZetExp::ExportAnimatedTextures, 95},
    {&ZetExp::ExportLevels, 100},
};

// Whatever way the export ends, the exporter keeps no scene nodes, half-quads or face lists:
// they point into meshes and nodes that the host may free once the export is over.
struct ReleaseExportLists {
    ZetExp& exporter;
    ~ReleaseExportLists() {
        exporter.sectorNodes.clear();
        exporter.carPositionNodes.clear();
        exporter.checkpointNodes.clear();
        exporter.DropPendingQuads();
        exporter.ReleaseGroupLists();
    }
};

// Whatever way the export ends once it holds the track stream (a failure has been reported by
// the operation that met it), the progress bar is ended and the track stream removed: after a
// Cancel, a failure, or once the output is in place.
struct EndExport {
    ZetExp& exporter;
    ~EndExport() {
        if (exporter.progressStarted) exporter.ip->ProgressEnd();
        exporter.progressStarted = false;
        exporter.ReleaseTrackStream();
        exporter.outFile.reset();
    }
};

}  // namespace

DWORD WINAPI ExportProgressFn(LPVOID) { return 0; }

// The export as the host sees it: 1 when the track is written or the user cancelled, 0 after a
// failure, whose line is in the error file.
int ZetExp::DoExport(const char* name, ExpInterface*, Interface* host, BOOL, DWORD) {
    ip = host;
    if (!ip) return 0;  // the host always hands its interface; nothing can be done without
    const ReleaseExportLists releaseLists{*this};

    if (PreparePaths(name) != 0 || HoldTrackStream() != 0) return 0;
    const EndExport endExport{*this};

    LoadConfig();
    const INT_PTR choice = DialogBoxParamA(hInstance, MAKEINTRESOURCEA(IDD_EXPORT_OPTIONS),
                                           ip->GetMAXHWnd(), ExportOptionsDlgProc,
                                           reinterpret_cast<LPARAM>(this));
    if (choice == 0) return 1;  // Cancel: nothing written, the track stream removed
    if (choice != 1) {
        Fail("Unable to show the export options dialog");
        return 0;
    }
    SaveConfig();

    return WriteTrack() == 0 ? 1 : 0;
}

int ZetExp::PreparePaths(const char* name) {
    // The error file goes to the current directory, which ends in a separator; a root ("D:\",
    // "/") already does.
    std::string dir = CurrentDirectory();
    if (!dir.empty() && !EndsInSeparator(dir)) dir += ZET_PATH_SEPARATOR;
    currentDir = dir;
    exportPath = name ? name : "";

    // The track's base name is the export file's name without its extension ".zet", wherever
    // the file lies.
    const std::string fileName = zettext::FileNameOf(exportPath.data());
    const int baseLength = static_cast<int>(fileName.size()) - kExtensionLength;
    baseName = fileName.substr(0, baseLength > 0 ? static_cast<std::size_t>(baseLength) : 0);

    tmpPath = PluginConfigPath(kTempFileName);

    // Refused before the user fills in the dialog: nothing could be written under this name.
    if (baseLength <= 0) return Fail("No track name in the export path %s", exportPath.data());
    if (baseLength > kMaxBaseNameLength)
        return Fail("Track name longer than 250 characters in the export path %s",
                    exportPath.data());
    return 0;
}

// The track stream is taken before anything in the plug-in configuration folder is read or
// written: it is held by this export alone, so that another export that shares the folder
// (another host on this machine) is refused here, before it has touched any file of this one,
// and the settings file has one writer at a time.
int ZetExp::HoldTrackStream() {
    bool inUse = false;
    tmpFile.reset(OpenHeldFile(tmpPath.data(), inUse));
    if (tmpFile) return 0;
    if (inUse) return Fail("Another export is running: %s is in use", tmpPath.data());
    return Fail("%s", messages::kUnableToOpenOutputFile);
}

CStr ZetExp::PluginConfigPath(const char* fileName) const {
    const char* dir = ip ? ip->GetDir(APP_PLUGCFG_DIR) : nullptr;
    return CStr(dir ? dir : "") + ZET_PATH_SEPARATOR + fileName;
}

// Every section in the track's order while the progress bar moves, then the container.
int ZetExp::WriteTrack() {
    ip->ProgressStart(GetString(IDS_PROGRESS_TITLE), TRUE, ExportProgressFn, nullptr);
    progressStarted = true;

    for (const TrackStep& step : kTrackSteps) {
        if ((this->*step.writer)() != 0 || CheckTrackStream() != 0) return 1;
        if (step.progress > 0) ip->ProgressUpdate(step.progress, TRUE, nullptr);
    }

    if (PadToBlockSize() != 0 || WriteHeader() != 0 || CheckTrackStream() != 0) return 1;
    return WriteOutputFile();
}
