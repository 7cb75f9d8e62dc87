// Quadrilateral pairing: two triangles of a sector that share their one hidden edge are written
// as one quadrilateral, at the place of the second one met.
#include <algorithm>

#include "zetexp.h"

namespace {
// Edge key: the smaller end in the high 16 bits, the larger in the low 16 bits, so both faces
// of an edge give the same key. Ends of 32768 to 65535 as the smaller end make it negative.
int32_t EdgeKey(DWORD a, DWORD b) {
    const DWORD lo = a < b ? a : b;
    const DWORD hi = a < b ? b : a;
    return static_cast<int32_t>((lo << 16) | hi);
}
}  // namespace

// 0: write the face as a triangle; -1: the face cannot be used (more than one hidden edge, or
// a hidden edge with an end that does not fit 16 bits); otherwise the hidden edge's key.
// An edge whose two ends are both vertex 0 has key 0 and counts as visible.
int32_t ZetExp::FindQuadEdge(const Face& face) {
    if (!quadOptimization) return 0;
    int32_t key = 0;
    for (int edge = 0; edge < 3; ++edge) {
        if (face.getEdgeVis(edge)) continue;
        if (key != 0) return -1;
        const DWORD a = face.v[edge];
        const DWORD b = face.v[(edge + 1) % 3];
        if (a > 0xFFFFu || b > 0xFFFFu) return -1;
        key = EdgeKey(a, b);
    }
    return key;
}

std::unique_ptr<PendingQuad> ZetExp::PairHalfQuad(Face& face, TVFace& tvFace, int32_t edgeKey) {
    const auto waiting = pendingQuads.try_emplace(edgeKey);
    if (waiting.second) {
        waiting.first->second.reset(new PendingQuad(face, tvFace));
        return nullptr;
    }
    // The one waiting record with the key is the partner.
    std::unique_ptr<PendingQuad> partner = std::move(waiting.first->second);
    pendingQuads.erase(waiting.first);
    return partner;
}

bool ZetExp::HasFarCorner(const Face& partner, int32_t edgeKey) {
    const DWORD key = static_cast<DWORD>(edgeKey);
    for (int k = 0; k < 3; ++k)
        if (partner.v[k] != (key & 0xFFFFu) && partner.v[k] != (key >> 16)) return true;
    return false;
}

void ZetExp::QuadCorners(const Face& face, const TVFace& tvFace, const Face& partner,
                         const TVFace& partnerTV, int32_t edgeKey, DWORD vertices[4],
                         DWORD tvIndices[4]) {
    const DWORD key = static_cast<DWORD>(edgeKey);
    const DWORD endLow = key & 0xFFFFu;
    const DWORD endHigh = key >> 16;
    auto isEnd = [&](DWORD v) { return v == endLow || v == endHigh; };

    // The partner's far corner: its first corner on neither end. The sector writer refuses a
    // partner without one (HasFarCorner); its last corner stands in should one come here.
    DWORD o = partner.v[2];
    DWORD to = partnerTV.t[2];
    for (int k = 0; k < 3; ++k)
        if (!isEnd(partner.v[k])) {
            o = partner.v[k];
            to = partnerTV.t[k];
            break;
        }

    const DWORD a = face.v[0], b = face.v[1], c = face.v[2];
    const DWORD ta = tvFace.t[0], tb = tvFace.t[1], tc = tvFace.t[2];
    if (!isEnd(a)) {  // shared edge b-c
        const DWORD vv[4] = {a, b, o, c}, tt[4] = {ta, tb, to, tc};
        std::copy(vv, vv + 4, vertices);
        std::copy(tt, tt + 4, tvIndices);
    } else if (isEnd(b)) {  // shared edge a-b
        const DWORD vv[4] = {a, o, b, c}, tt[4] = {ta, to, tb, tc};
        std::copy(vv, vv + 4, vertices);
        std::copy(tt, tt + 4, tvIndices);
    } else {  // shared edge c-a
        const DWORD vv[4] = {a, b, c, o}, tt[4] = {ta, tb, tc, to};
        std::copy(vv, vv + 4, vertices);
        std::copy(tt, tt + 4, tvIndices);
    }
}

void ZetExp::DropPendingQuads() { pendingQuads.clear(); }
