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
    // The sector's own list, the first one that begins with its index; a new one at the end
    // when it has none yet. The sector writer goes through the sectors in index order, so a
    // sector's list, once made, is the last of its slot: looked at first, it makes a face's
    // entry cost the same however many sectors came before.
    if (!slot->empty() && !slot->back().empty() && slot->back().front() == sectorIndex) {
        slot->back().push_back(static_cast<int32_t>(recordIndex));
        return;
    }
    for (SectorFaceList& list : *slot)
        if (!list.empty() && list.front() == sectorIndex) {
            list.push_back(static_cast<int32_t>(recordIndex));
            return;
        }
    slot->push_back(SectorFaceList{static_cast<int32_t>(sectorIndex), static_cast<int32_t>(recordIndex)});
}

void ZetExp::ReleaseGroupLists() {
    for (std::unique_ptr<GroupFaceList>& slot : groupLists) slot.reset();
}
