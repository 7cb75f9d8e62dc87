// The animated-texture section: the switch, then (when on) the .ita description copied word for
// word and, for each smoothing group 23 to 31 that faces carry, which face records of which
// sector carry it.
#include "sections/section_io.h"
#include "trackstream.h"
#include "zetexp.h"

namespace {
const char kItaExtension[] = ".ita";
// The .ita file's first word is the number of animated textures it describes.
const long kItaMinimumBytes = 4;
// The two constant words before each face record index.
const int32_t kFaceEntryHead[2] = {0, 4};
// The face lists reach the track stream in pieces of about this many bytes: a few large writes
// however many faces carry a group, in bounded memory.
const std::size_t kPieceBytes = 64 * 1024;

// The number of used slots, then each used slot: its index, its sector lists, and per sector
// list the sector index, the number of faces and three words per face.
void WriteGroupLists(const std::unique_ptr<GroupFaceList> (&groupLists)[9], int32_t used,
                     FILE* out) {
    track::Buffer piece;
    piece.Int32(used);
    for (int32_t k = 0; k < 9; ++k) {
        const GroupFaceList* slot = groupLists[k].get();
        if (!slot) continue;
        piece.Int32(k);
        // A sector list holds its sector index, then the face record indices; one without even
        // its index carries nothing and is not counted.
        int32_t sectorLists = 0;
        for (const SectorFaceList& sector : *slot)
            if (!sector.empty()) ++sectorLists;
        piece.Int32(sectorLists);
        for (const SectorFaceList& sector : *slot) {
            if (sector.empty()) continue;
            piece.Int32(sector.front());
            piece.Int32(static_cast<int32_t>(sector.size() - 1));
            for (std::size_t i = 1; i < sector.size(); ++i) {
                for (int32_t w : kFaceEntryHead) piece.Int32(w);
                piece.Int32(sector[i]);
                if (piece.Size() >= kPieceBytes) piece.WriteTo(out);
            }
        }
    }
    piece.WriteTo(out);
}
}  // namespace

int ZetExp::ExportAnimatedTextures() {
    // The face lists are of no use once this section is over, whichever way it ends.
    struct ReleaseLists {
        ZetExp& exporter;
        ~ReleaseLists() { exporter.ReleaseGroupLists(); }
    } release{*this};

    FILE* out = tmpFile.get();
    track::WriteInt32(out, 0);
    if (animTexturesEnabled == 0) {
        track::WriteInt32(out, 0);
        return 0;
    }
    track::WriteInt32(out, 1);
    if (WriteString((baseName + kItaExtension).data()) != 0) return 1;

    InputFile in;
    const char* ita = animTextureFile.data();
    if (sections::OpenGameFile(*this, in, ita, ita, kItaMinimumBytes) != 0) return 1;
    // The first word, the described count, is kept for the check below.
    unsigned char head[kItaMinimumBytes];
    CopyResult copied = CopyResult::ReadFailed;
    if (in.Read(head, sizeof head)) {
        copied = track::WriteBytes(out, head, sizeof head) ? sections::CopyWholeWords(in, out)
                                                            : CopyResult::WriteFailed;
    }
    in.Close();
    if (copied != CopyResult::Copied)
        return ReportCopyFailure(*this, copied, ita);
    const int32_t described = static_cast<int32_t>(track::ReadUInt32(head));

    int32_t used = 0;
    for (const std::unique_ptr<GroupFaceList>& slot : groupLists)
        if (slot) ++used;
    if (used > described)
        return Fail("There are more animated textures assignements than described in .ita file");
    WriteGroupLists(groupLists, used, out);
    return 0;
}
