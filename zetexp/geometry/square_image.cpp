// Square images: a square uncompressed 24-bit TGA file appended to the track stream as N*N
// RGB565 words in the file's own pixel order (lower-left pixel first, rows bottom up).
#include "geometry/tga_file.h"
#include "messages.h"
#include "zetexp.h"

int ZetExp::WriteSquareTexture(CStr path, int edge) {
    InputFile file;
    if (file.Open(path.data()) != InputFile::Status::Opened)
        return Fail("%s%s", messages::kUnableToOpenFile, path.data());
    switch (tga::CheckHeader(file, edge)) {
    case tga::HeaderCheck::Ok:
        break;
    case tga::HeaderCheck::NotUncompressed:
        return Fail("%s texture format is not uncompressed RGB 24 bits", path.data());
    case tga::HeaderCheck::WrongSize:
        return Fail("%s texture size is not %d*%d", path.data(), edge, edge);
    case tga::HeaderCheck::NotRgb24:
        return Fail("%s%s", path.data(), messages::kTextureNotRgb24);
    // A file that ends before its last pixel is refused rather than padded with unknown colours.
    case tga::HeaderCheck::Truncated:
        return Fail("%s texture file ends before its %d*%d pixels", path.data(), edge, edge);
    case tga::HeaderCheck::ReadFailed:
        return Fail("%s%s", messages::kUnableToReadFile, path.data());
    }

    const CopyResult copied = tga::CopyPixels(file, edge, tmpFile.get());
    if (copied != CopyResult::Copied) return ReportCopyFailure(*this, copied, path.data());
    return 0;
}
