// The seal appearance objects every writer draws a seal picture with: the seven shared objects
// (transparency group, the two FRM forms, the image, its soft mask, the indexed colour space and
// its palette) and, in front of them, a wrapper form; the older writers' eight objects of one
// seal are the wrapper (no rotation, opacity "0.874994") and the seven.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "pdfgen/updatewriter.h"

namespace ql {

// The SealImageFiles of one seal picture, read whole: Flate data of the colour indices and of the
// mask, the palette (3 bytes per colour), and the picture's size taken as PDF units.
struct SealPicture {
    std::string index, palette, mask;
    int width = 0, height = 0;
};

// Reads the three files; false when one cannot be read.
bool ReadSealPicture(const std::string& indexPath, const std::string& palettePath, const std::string& maskPath,
                     int width, int height, SealPicture& picture);

// zlib data of a form's content; false when the compressor fails.
using SealCompressor = std::function<bool(std::string_view, std::string&)>;

// The seven shared objects M … M+6 (the group form M is what wrappers draw). False when a form
// content cannot be compressed; nothing is written then.
bool WriteSealGroupObjects(UpdateWriter& writer, int m, const SealPicture& picture, const SealCompressor& compress);

// A seal ready to be drawn again and again: the picture and its two form contents compressed
// once, with the files it came from.
struct SealAppearanceBytes {
    SealPicture picture;
    std::string frm, frmImage;  // zlib data of the FRM form and the FRM image form
    std::string indexPath, palettePath, maskPath;
    bool Compress(const SealCompressor& compress);
    bool SameSeal(const std::string& index, const std::string& palette, const std::string& mask, int w, int h) const {
        return index == indexPath && palette == palettePath && mask == maskPath && w == picture.width &&
               h == picture.height;
    }
};
// The seven objects M … M+6 of a seal compressed before.
void WriteSealGroupObjects(UpdateWriter& writer, int m, const SealAppearanceBytes& seal);

// SealAppearanceObjects: the wrapper A (what a widget's /AP /N names) and the seven at A+1.
bool WriteSealAppearanceObjects(UpdateWriter& writer, int a, const SealPicture& picture,
                                const SealCompressor& compress);

}  // namespace ql
