/*
 * Turns DoExport's result, the scene's progress events and the messages shown into one End, and
 * gives each End a name for output.
 */
#include "export_end.h"

namespace exportend {

End HowItEnded(int doExportResult, const mem::Scene& scene, const std::vector<std::string>& messagesShown) {
    if (doExportResult == 0) return End::Failed;
    for (const mem::Scene::ProgressEvent& e : scene.progress) {
        // Any Start event means the track was written, even after an earlier refusal.
        if (e.kind == mem::Scene::ProgressEvent::Start) return End::Written;
    }
    return messagesShown.empty() ? End::Cancelled : End::Refused;
}

const char* Name(End end) {
    switch (end) {
        case End::Written: return "written";
        case End::Refused: return "refused";
        case End::Cancelled: return "cancelled";
        case End::Failed: return "failed";
    }
    return "?";
}

}  // namespace exportend
