// The head of the geometry section and the texture table: one record per submaterial of the
// main material (the multi/sub-object material of the first sector), then each texture's
// 256x256 pixels as RGB565 words.
#include <vector>

#include "geometry/tga_file.h"
#include "messages.h"
#include "trackstream.h"
#include "zetexp.h"
#include "zettext.h"

namespace {
const int kTextureEdge = 256;
const std::size_t kNameField = 32;

// The extension, upper-cased: the text after the last '.' of the whole path (the whole path
// when it holds no '.').
CStr UpperExtensionOf(const CStr& path) {
    const int dot = path.last('.');
    CStr ext = dot < 0 ? path : path.Substr(dot + 1, path.Length() - dot - 1);
    ext.toUpper();
    return ext;
}

// Submaterial i's texture file: the submaterial must be a standard material whose diffuse map
// is a bitmap on a TGA file. Submaterials are numbered from 1 in the messages.
int TexturePathOf(ZetExp& e, int i, CStr& path) {
    const int number = i + 1;
    Mtl* sub = e.mainMtl->GetSubMtl(i);
    if (!sub) return e.Fail("Submaterial %d undefined", number);
    if (sub->ClassID() != Class_ID(DMTL_CLASS_ID, 0))
        return e.Fail("Submaterial %d type is not standard", number);
    Texmap* map = sub->GetSubTexmap(ID_DI);
    if (!map) return e.Fail("Submaterial %d has no diffuse texture assigned", number);
    if (map->ClassID() != Class_ID(BMTEX_CLASS_ID, 0))
        return e.Fail("Submaterial %d diffuse texture type is not bitmap", number);
    path = static_cast<BitmapTex*>(map)->GetMapName();
    if (UpperExtensionOf(path) != "TGA")
        return e.Fail("Submaterial %d diffuse texture is not a TGA file", number);
    return 0;
}

// Opens a texture file and checks its header, then the length of its name (the record's
// name field holds 32 characters; a longer name would be cut into another one). On success
// the file stands at its first pixel.
int OpenTexture(ZetExp& e, const CStr& path, const CStr& name, InputFile& file) {
    if (file.Open(path.data()) != InputFile::Status::Opened)
        return e.Fail("%s%s", messages::kUnableToOpenFile, path.data());
    switch (tga::CheckHeader(file, kTextureEdge)) {
    case tga::HeaderCheck::Ok: break;
    case tga::HeaderCheck::NotUncompressed:
        return e.Fail("%s texture format is not uncompressed RGB 24 bits ", name.data());
    case tga::HeaderCheck::WrongSize:
        return e.Fail("%s texture size is not 256*256", name.data());
    case tga::HeaderCheck::NotRgb24:
        return e.Fail("%s%s", name.data(), messages::kTextureNotRgb24);
    // A short file is refused here, before any pixel block is written.
    case tga::HeaderCheck::Truncated:
        return e.Fail("%s texture file ends before its 256*256 pixels", name.data());
    case tga::HeaderCheck::ReadFailed:
        return e.Fail("%s%s", messages::kUnableToReadFile, path.data());
    }
    if (static_cast<std::size_t>(name.Length()) > kNameField)
        return e.Fail("%s texture file name is longer than 32 characters", name.data());
    return 0;
}

// One texture's record: the file name in its 32-character field between fixed words.
void WriteTextureRecord(FILE* out, const CStr& name) {
    track::WriteInt32(out, 1);
    track::WriteRawField(out, name.data(), kNameField);
    track::WriteInt32(out, 0);
    track::WriteInt32(out, 0);
    track::WriteInt32(out, 255);
    track::WriteInt32(out, 255);
    track::WriteInt32(out, 0);
}
}  // namespace

int ZetExp::ExportTrackGeometry() {
    FILE* out = tmpFile.get();
    if (WriteString((baseName + ".rte").data())) return 1;
    for (int i = 0; i < 16; ++i) track::WriteInt32(out, 1);
    CStr trackName = baseName;
    trackName.toUpper();
    if (WriteString(trackName.data())) return 1;
    if (ExportTextures()) return 1;
    if (ExportSectors()) return 1;
    return 0;
}

int ZetExp::ExportTextures() {
    // The main material: the first sector's, a multi/sub-object material of at least one
    // submaterial, each of which gives one texture.
    INode* first = sectorNodes.empty() ? nullptr : sectorNodes.front();
    mainMtl = first ? first->GetMtl() : nullptr;
    if (!mainMtl) return Fail("No texture assigned");
    if (mainMtl->ClassID() != Class_ID(MULTI_CLASS_ID, 0))
        return Fail("Main material type is not Multi/sub object");
    textureCount = mainMtl->NumSubMtls();
    if (textureCount <= 0)
        return Fail("Main material must be composed of one submaterial at least");
    FILE* out = tmpFile.get();
    track::WriteInt32(out, textureCount);
    track::WriteInt32(out, 0);

    // First pass: check every texture and write its record. The files stay open, standing at
    // their first pixel, until the second pass copies the pixels in the same order.
    std::vector<InputFile> files;
    std::vector<CStr> paths;
    for (int i = 0; i < textureCount; ++i) {
        CStr path;
        if (TexturePathOf(*this, i, path)) return 1;
        const CStr name(zettext::FileNameOf(path.data()));
        files.emplace_back();
        if (OpenTexture(*this, path, name, files.back())) return 1;
        WriteTextureRecord(out, name);
        paths.push_back(path);
    }

    // Second pass: each texture's pixels, then the next.
    for (std::size_t i = 0; i < files.size(); ++i) {
        const CopyResult copied = tga::CopyPixels(files[i], kTextureEdge, out);
        if (copied != CopyResult::Copied) return ReportCopyFailure(*this, copied, paths[i].data());
        files[i].Close();
    }

    ip->ProgressUpdate(15, TRUE, nullptr);
    return 0;
}
