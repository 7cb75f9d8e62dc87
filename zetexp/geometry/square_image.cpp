// Square images: a square uncompressed 24-bit TGA file appended to the track stream as N*N
// RGB565 words in the file's own pixel order (lower-left pixel first, rows bottom up).
#include "geometry/tga_file.h"
#include "messages.h"
#include "zetexp.h"

namespace {
const char kNotUncompressed[] = " texture format is not uncompressed RGB 24 bits";
const char kSizeIsNot[] = " texture size is not ";
// A file that ends before its last pixel is refused rather than padded with unknown colours.
const char kTruncated[] = " texture file ends before its %d*%d pixels";
}  // namespace

// Keeps the top 5, 6 and 5 bits of red, green and blue; no rounding.
int ZetExp::ToRgb565(int colour) {
    const int blue = (colour >> 3) & 0x1F;
    const int green = (colour >> 5) & 0x7E0;
    const int red = (colour >> 8) & 0xF800;
    return red | green | blue;
}

int ZetExp::WriteSquareTexture(CStr path, int edge) {
    InputFile file;
    if (file.Open(path.data()) != InputFile::Status::Opened) {
        ReportError((CStr(messages::kUnableToOpenFile) + path).data());
        return 1;
    }
    CStr message;
    switch (tga::CheckHeader(file, edge)) {
    case tga::HeaderCheck::Ok:
        break;
    case tga::HeaderCheck::NotUncompressed:
        ReportError((path + kNotUncompressed).data());
        return 1;
    case tga::HeaderCheck::WrongSize:
        message.printf("%d*%d", edge, edge);
        ReportError((path + kSizeIsNot + message).data());
        return 1;
    case tga::HeaderCheck::NotRgb24:
        ReportError((path + messages::kTextureNotRgb24).data());
        return 1;
    case tga::HeaderCheck::Truncated:
        message.printf(kTruncated, edge, edge);
        ReportError((path + message).data());
        return 1;
    case tga::HeaderCheck::ReadFailed:
        ReportError((CStr(messages::kUnableToReadFile) + path).data());
        return 1;
    }

    const CopyResult copied = tga::CopyPixels(file, edge, tmpFile.get());
    if (copied != CopyResult::Copied) return ReportCopyFailure(*this, copied, path.data());
    return 0;
}
