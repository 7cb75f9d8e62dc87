// How an export through the plug-in ended, as the host tells it from what the plug-in did.
#pragma once

#include <string>
#include <vector>

#include "memscene.h"

namespace exportend {

enum class End {
    Written,    // the track is in place
    Refused,    // the dialog refused the choices in a message box, and was then cancelled
    Cancelled,  // the dialog was cancelled with nothing refused
    Failed,     // the export failed; its line is in the error file
};

// DoExport returns 0 after a failure and 1 both when the track is written and when the dialog
// was cancelled. The progress bar tells those two apart: the plug-in starts it after OK, before
// it writes anything, and never after Cancel. (The output's modification time cannot: a file
// system with coarse times may give the new track the time of the one it replaced.) A track
// written after a corrected second OK is written, whatever the first OK's refusal said.
End HowItEnded(int doExportResult, const mem::Scene& scene, const std::vector<std::string>& messagesShown);

const char* Name(End end);

}  // namespace exportend
