// Smoothing-group face lists: for each of groups 23 to 31, which face records of which sector
// carry it. The animated-texture section writes and releases them.
#include "zetexp.h"

void ZetExp::AddFaceToGroupList(int sectorIndex, int recordIndex, const Face& face) {
    int group = 0;
    for (int g = 23; g <= 31; ++g)
        if (HasSmoothingGroup(face, g)) {
            group = g;
            break;
        }
    if (group == 0) return;
    std::unique_ptr<GroupFaceList>& slot = groupLists[group - 23];
    if (!slot) slot.reset(new GroupFaceList());
    // Sectors are written in order, so the current sector's list, when it has one, is the
    // slot's last.
    if (slot->empty() || slot->back().front() != sectorIndex)
        slot->push_back(SectorFaceList{static_cast<int32_t>(sectorIndex)});
    slot->back().push_back(static_cast<int32_t>(recordIndex));
}

void ZetExp::ReleaseGroupLists() {
    for (std::unique_ptr<GroupFaceList>& slot : groupLists) slot.reset();
}
