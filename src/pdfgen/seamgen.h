// Seam seals: one seal picture cut into equal strips, one strip per page of a range at the same
// anchor point, so that the pages laid edge to edge show the whole seal. Every page gets its own
// widget and appearance objects; all widgets share one signature dictionary. The strip numbering,
// the strip placement, the rotation-mode mapping and the generator's two passes over the update
// session of pdfgen/signupdate.h.
#pragma once

#include <string>

#include "pdfgen/genoptions.h"
#include "pdfgen/objectsource.h"
#include "pdfgen/signgen.h"
#include "pdfgen/splice.h"

namespace ql {

// The seam generators' result codes (besides 0 and the AcroForm codes 111, 112 and 555).
enum SeamSealResult {
    kSeamDone = 0,
    kSeamNoTemporary = 1,       // no temporary name, or the trailer dump unreadable
    kSeamStripFailed = 2,       // a strip or a page failed without an AcroForm, or in the last block;
                                // also a page range the document does not have
    kSeamBlockStripFailed = 3,  // with an AcroForm: a strip of a complete block cannot be made
    kSeamBlockPageFailed = 4,   // with an AcroForm: a page of a complete block cannot be patched
    kSeamFileFailed = 11        // a file cannot be copied, read or written; an exception
};

// Pages are grouped in blocks of 30 by page number: a page of a complete block (up to the last
// page) shows strip p mod 30 (30 for a multiple) of 30; a page after the last complete block
// strip p mod 30 of (last page mod 30).
struct SeamStrip {
    int number = 0, count = 0;
};
SeamStrip SeamStripOf(int page, int lastPage);

// Where a w × h strip goes for the anchor (x, y): moved by the direction's offsets (0: −w/2, 0;
// 1: −w/2, −3h/4; 2: −3w/4, −h/2; 3: 0, −h/2; any other: none).
WidgetRect SeamSlicePlacement(int direction, int x, int y, int w, int h);
// The widget: that rectangle shrunk by w/8 left and right and by h/8 at the bottom and the top.
WidgetRect SeamWidgetRect(int direction, int x, int y, int w, int h);

// Rotation mode: where the widget `r` (SeamWidgetRect) of a page goes when the range's first page
// and this page carry their rotations, and whether the page's strip is turned a quarter clockwise
// (then the rectangle is rh wide and rw high). A direction outside 0..3 or a rotation other than
// 0, 90, 180 and 270 gives [0 0 0 0] and no turn.
struct SeamCell {
    bool turn = false;
    WidgetRect rect{0, 0, 0, 0};
};
SeamCell SeamRotationMapping(int direction, const PageTurn& first, const PageTurn& page, const WidgetRect& r);

// What the first pass takes besides the common request: the seal picture the strips are cut
// from, the direction and the anchor. The request's seal-file paths receive each strip's files;
// its rectangle and seal size are not read.
struct SeamSealRequest : SignUpdateRequest {
    std::string sealPicturePath;
    int direction = 0;
    int anchorX = 0, anchorY = 0;
};

// The first pass (rotation mode 1 in request.block runs the rotation variant): the prepared file at
// request.preparedPath; `windowOffset` receives b. 0 or a SeamSealResult / AcroForm code.
int PrepareSeamSealUpdate(const SeamSealRequest& request, PdfObjectSource& reader, GeneratorOptions& options,
                          int& windowOffset);

// The second pass: the content file's window spliced into the prepared file at `windowOffset`,
// streamed into `outputPath`. 0 or 11.
int SpliceSeamSealUpdate(const GeneratorBlock& block, const std::string& preparedPath,
                         const std::string& contentPath, int windowOffset, const std::string& outputPath,
                         WindowForm form);

}  // namespace ql
