/*
 * Loads a seal's index, palette and mask data and writes its appearance as a run of consecutively
 * numbered objects. Both form streams are compressed before the first object is written, so a
 * failing compressor leaves the update untouched. A caller can compress and write in one call, or
 * keep the compressed bytes in SealAppearanceBytes and write from them later.
 */
#include "pdfgen/sealappearance.h"

#include "pdfgen/objtemplates.h"
#include "port/files.h"

namespace ql {

bool ReadSealPicture(const std::string& indexPath, const std::string& palettePath, const std::string& maskPath,
                     int width, int height, SealPicture& picture) {
    picture.width = width;
    picture.height = height;
    return port::ReadWholeFile(indexPath, picture.index) && port::ReadWholeFile(palettePath, picture.palette) &&
           port::ReadWholeFile(maskPath, picture.mask);
}

namespace {

bool CompressForms(const SealPicture& p, const SealCompressor& compress, std::string& frm, std::string& frmImage) {
    return compress(templates::FrmFormContent(), frm) &&
           compress(templates::FrmImageFormContent(p.width, p.height), frmImage);
}

// The references follow from m alone, so the caller must have seven numbers free. With m = 20,
// group 20 draws 21, which draws 22; that uses image 23 and color space 25, the image has mask 24,
// and the color space has palette 26.
void WriteGroup(UpdateWriter& u, int m, const SealPicture& p, const std::string& frm, const std::string& frmImage) {
    const int w = p.width, h = p.height;
    u.WriteObject(m, templates::SealGroupForm(m, w, h, m + 1));
    u.WriteObject(m + 1, templates::SealFrmForm(m + 1, w, h, frm, m + 2));
    // Color space comes before image in the arguments; both are int, so a swap would still
    // compile.
    u.WriteObject(m + 2, templates::SealFrmImageForm(m + 2, w, h, frmImage, m + 5, m + 3));
    u.WriteObject(m + 3, templates::SealImage(m + 3, w, h, p.index, m + 5, m + 4));
    u.WriteObject(m + 4, templates::SealSoftMask(m + 4, w, h, p.mask));
    u.WriteObject(m + 5, templates::SealColorSpace(m + 5, m + 6));
    u.WriteObject(m + 6, templates::SealPalette(m + 6, p.palette));
}

}  // namespace

bool WriteSealGroupObjects(UpdateWriter& u, int m, const SealPicture& p, const SealCompressor& compress) {
    std::string frm, frmImage;
    if (!CompressForms(p, compress, frm, frmImage)) return false;
    WriteGroup(u, m, p, frm, frmImage);
    return true;
}

bool SealAppearanceBytes::Compress(const SealCompressor& compress) {
    return CompressForms(picture, compress, frm, frmImage);
}

// Needs an earlier Compress that returned true, since the stored streams are written as they
// stand.
void WriteSealGroupObjects(UpdateWriter& u, int m, const SealAppearanceBytes& seal) {
    WriteGroup(u, m, seal.picture, seal.frm, seal.frmImage);
}

// Takes eight numbers: with a = 10 the unrotated wrapper is 10 and the group 11 to 17.
bool WriteSealAppearanceObjects(UpdateWriter& u, int a, const SealPicture& p, const SealCompressor& compress) {
    std::string frm, frmImage;
    if (!CompressForms(p, compress, frm, frmImage)) return false;
    u.WriteObject(a, templates::SealWrapperForm(a, p.width, p.height, 0, a + 1));
    WriteGroup(u, a + 1, p, frm, frmImage);
    return true;
}

}  // namespace ql
