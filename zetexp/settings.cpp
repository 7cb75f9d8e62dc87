// The settings file zetExp.cfg in the plug-in configuration directory: the four paths and the
// three switches of the options dialog, kept from one export to the next.
//
// Layout (binary, no separators, no terminators):
//   0x82                         marker
//   background path              its characters only
//   sky path                     its characters only
//   lens-flare path              its characters only
//   'd' (0x64)                   when there is no animated-textures file, else
//   animated-textures switch     0 or 1, followed by the animated-textures path
//   quadrilateral switch         0 or 1
//   checkpoints switch           0 or 1
// A path carries no length: a reader takes its bytes up to and including the first '.', then
// exactly three more (the shape of the "*.tga" and "*.ita" paths the file chooser returns).
// A path never holds a zero byte.
#include <cstdio>
#include <string>

#include "input_file.h"
#include "output_file.h"
#include "zetexp.h"

namespace {

const char kSettingsFileName[] = "zetExp.cfg";
// The settings are written to a new file beside the settings file, then moved over it.
const char kSettingsPartSuffix[] = ".new";
const char kMsgUnableToOpenSettings[] = "Unable to open file zetExp.cfg";
const char kMsgUnableToWriteSettings[] = "Unable to write file zetExp.cfg";
const char kMsgPathNotKept[] = "Unable to keep the path ";
const char kMsgPathNotKeptEnd[] =
    " in zetExp.cfg (its first '.' must start a final three-letter extension, within 255 "
    "characters): the earlier settings are kept";

const int kMarker = 0x82;
const int kNoAnimTextureFile = 0x64;  // 'd'
// The reader holds a path in a 256-byte buffer with its terminator.
const int kMaxPathLength = 255;

// Whether a reader finds exactly this path again: at most 255 characters, and its first '.'
// followed by exactly three final characters.
bool LayoutCarries(const CStr& path) {
    const int length = path.Length();
    return length <= kMaxPathLength && path.first('.') >= 0 && path.first('.') == length - 4;
}

// Reads one path: bytes up to and including the first '.', then three more. False when the
// file ends first, when the path would not fit the 255 characters of the buffer, or at a zero
// byte: no path holds one (the writer writes a path's characters up to its terminator), and
// the path would be kept only up to it, a different path from the one saved.
bool ReadPath(InputFile& f, std::string& path) {
    path.clear();
    int remaining = -1;  // bytes still to read after the '.'; -1 until the '.' has come
    while (remaining != 0) {
        const int c = f.GetByte();
        if (c == EOF || c == 0 || static_cast<int>(path.size()) == kMaxPathLength) return false;
        path.push_back(static_cast<char>(c));
        if (remaining > 0) {
            --remaining;
        } else if (c == '.') {
            remaining = 3;
        }
    }
    return true;
}

// The new file's name: the settings file's with ".new", then with a number after it for when
// that name is taken (a file that a killed export left, say).
std::string SettingsPartPath(const std::string& settingsPath, int attempt) {
    return settingsPath + kSettingsPartSuffix + (attempt > 0 ? std::to_string(attempt) : "");
}

bool WriteText(FILE* f, const CStr& text) {
    const std::size_t n = static_cast<std::size_t>(text.Length());
    return std::fwrite(text.data(), 1, n, f) == n;
}

bool WriteFlag(FILE* f, int value) { return std::fputc(value ? 1 : 0, f) != EOF; }

}  // namespace

void ZetExp::LoadConfig() {
    // Anything but a regular file in its place is taken as no settings file.
    InputFile f;
    if (f.Open(PluginConfigPath(kSettingsFileName).data()) != InputFile::Status::Opened) return;
    if (f.GetByte() != kMarker) return;

    // Each setting takes its value once it has been read whole; where the file ends early or
    // holds a path that the buffer cannot take or that holds a zero byte, reading stops and the
    // settings not yet reached keep their values.
    std::string path;
    if (!ReadPath(f, path)) return;
    backgroundTexture = path.c_str();
    if (!ReadPath(f, path)) return;
    skyTexture = path.c_str();
    if (!ReadPath(f, path)) return;
    lensFlareTexture = path.c_str();

    const int anim = f.GetByte();
    if (anim == EOF) return;
    if (anim == kNoAnimTextureFile) {
        animTexturesEnabled = 0;
    } else {
        if (!ReadPath(f, path)) return;
        animTexturesEnabled = anim;
        animTextureFile = path.c_str();
    }

    const int quad = f.GetByte();
    if (quad == EOF) return;
    quadOptimization = quad;
    const int checkpoints = f.GetByte();
    if (checkpoints == EOF) return;
    checkpointsEnabled = checkpoints;
}

// Its failures are named in the error file only: the export goes on, and the track stream
// that it holds by then stays its own.
void ZetExp::SaveConfig() {
    // A path that a reader could not find again would make the whole file read back wrong
    // (every later setting shifted). Such a settings file is not written: the earlier one stays
    // as it was, the path is named in the error file, and the export goes on, since it does
    // not depend on this file.
    const CStr* paths[] = {&backgroundTexture, &skyTexture, &lensFlareTexture, &animTextureFile};
    for (const CStr* p : paths) {
        if (p == &animTextureFile && p->isNull()) continue;  // carried by the 'd' byte
        if (!LayoutCarries(*p)) {
            WriteErrorFile((CStr(kMsgPathNotKept) + *p + kMsgPathNotKeptEnd).data());
            return;
        }
    }

    // The file replaced is the settings file, or the one that a link in its place names (the
    // link stays). Anything but a regular file that may be written there (a folder, a FIFO, a
    // read-only file), the track stream itself, or the file that the track is to replace (whose
    // earlier track must stay as it was should the export fail) is left as it is.
    ReplaceTarget target, track;
    OwnedFile file;
    if (!FindReplaceTarget(PluginConfigPath(kSettingsFileName).data(), target) ||
        IsSameFile(tmpFile.get(), target) ||
        (FindReplaceTarget(exportPath.data(), track) && IsSameFile(target, track)) ||
        file.CreateBeside(target, SettingsPartPath) != OwnedFile::Created::Yes) {
        WriteErrorFile(kMsgUnableToOpenSettings);
        return;
    }
    FILE* f = file.get();
    bool ok = std::fputc(kMarker, f) != EOF;
    ok = ok && WriteText(f, backgroundTexture) && WriteText(f, skyTexture) &&
         WriteText(f, lensFlareTexture);
    if (animTextureFile.isNull()) {
        ok = ok && std::fputc(kNoAnimTextureFile, f) != EOF;
    } else {
        ok = ok && WriteFlag(f, animTexturesEnabled) && WriteText(f, animTextureFile);
    }
    ok = ok && WriteFlag(f, quadOptimization) && WriteFlag(f, checkpointsEnabled);

    // Only a complete file replaces the earlier one; an incomplete one is removed.
    if (!ok || !file.MoveOver(target.path)) {
        file.reset();
        WriteErrorFile(kMsgUnableToWriteSettings);
    }
}
