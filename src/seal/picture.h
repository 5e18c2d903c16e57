// Picture operations on seal pictures: the corner check of the newer signing operations, and the
// turn and the strips of the seam seals, each saved as a GIF that CGif reads.
#pragma once

#include "port/tempdir.h"

namespace ql {

// 0 usable; 1 the picture cannot be loaded; 2 all four corner pixels are black (their colours,
// the alpha not counted).
int CheckPicture(const char* szPicFileName);

// The index of the image encoder for "image/gif" with its class id in *pClsid; -1 when none.
int GetGifEncoderClsid(port::Guid* pClsid);

// Turns the picture at the path 90 degrees clockwise onto opaque white and saves it over the same
// path as GIF. A picture with transparent pixels keeps them: the white left around it is saved as
// the transparent colour. 0 done; 1 the picture could not be loaded, turned or saved, and the file
// is then removed, so that no unturned strip is sealed in its place.
int RotatePictureToGif(const char* szPicFileName);

// Cuts strip nIndex of nCount out of the source picture and saves it at szDesFileName as a GIF
// (through the re-saver's SaveGifAsGif): direction 0 horizontal strips from the top, 1 from the
// bottom, 2 vertical strips from the left with a white margin of 3 pixels on every side, 3 vertical
// strips from the right. The window is not needed (the canvas needs no display) and is ignored.
// 0 done; 1 the arguments are out of range (nCount < 1, nIndex outside 1..nCount, a direction
// outside 0..3, a strip of zero width or height), or loading, drawing or saving failed. The
// output file is removed first, so a failure never leaves an earlier strip behind.
int SlicePictureToGif(const char* szDesFileName, const char* szSrcFileName, void* hWnd, int nDirection,
                      int nIndex, int nCount);

}  // namespace ql
