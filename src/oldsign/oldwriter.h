// The older signature writer: the incremental update of every older signature operation, over
// the older interface's record and work files, in two passes around the older signer.
//
// Pass 0 (WriteOlderSignatureUpdate) copies the source to TMP_APPENFILENAME and appends the whole
// update in one write, leaving out only the 12290-byte /Contents window, so that file holds
// exactly the signed bytes; it records nTrailerSize, nContentsPos and nPrevPos. The signer then
// writes TMP_SIGNMESSAGE. Pass 1 (WriteOlderSignedOutput) splices the signature into a file
// beside szDesFileName and renames it over the output only when it is complete.
//
// Every writer of the family is a plan for this one writer: the layout of the seal objects, the
// widgets (page and /Rect each; consecutive widgets of one page are that page's run), the seal
// picture of each widget and the ending. No exception leaves them; 1 done, 0 failure.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pdfgen/sealappearance.h"
#include "pdfgen/widgetrect.h"

namespace ql::oldsign {

enum class AppearanceLayout {
    Shared,     // one set of eight seal objects, written before the first page, for every widget
    PerWidget   // each widget W followed by its own eight, W+1 … W+8
};

enum class UpdateEnding {
    ClassicTable,         // cross-reference table and trailer with /Root, /Info, /ID, /Encrypt
    ClassicTableByKey,    // the same with every entry of the old trailer, copied by key
    XRefStream            // cross-reference stream, listing itself last
};

using WidgetRect = ql::WidgetRect;  // one rectangle type for both interfaces' writers

struct WidgetPlacement {
    int page = 0;  // 1-based; the suffix of the page's dumps
    WidgetRect rect;
};

struct OlderSignaturePlan {
    const char* name = "GenerateSignPDFEx";  // in log lines
    AppearanceLayout layout = AppearanceLayout::Shared;
    UpdateEnding ending = UpdateEnding::ClassicTable;
    std::vector<WidgetPlacement> widgets;
    // The seal picture of widget i (Shared: asked once, for widget 0). Unset: the record's
    // SealImageFiles with `sealWidth` × `sealHeight`.
    std::function<bool(size_t widget, SealPicture& picture)> sealFor;
    int sealWidth = 0, sealHeight = 0;
    // PerWidget: when set, widget i's /Rect is made from its own seal picture's size (the
    // picture is read before the widget is written); `widgets[i].rect` is then not read.
    std::function<WidgetRect(size_t widget, int width, int height)> rectFor;
    // The page whose trailer dump is taken after page 1's; 0: the last widget's page.
    int trailerPage = 0;
    // False: a new AcroForm follows the source's last byte directly when that is a line end.
    bool newAcroFormOnOwnLine = true;
};

// Object numbers of an update of `widgets` widgets over old /Size N (also the writers' tests).
struct OlderNumbering {
    int acroForm = 0;    // the new AcroForm (0 when the dumped one is rewritten)
    int appearance = 0;  // Shared: the first of the eight seal objects
    std::vector<int> widgets;
    int signature = 0;
};
OlderNumbering NumberOlderUpdate(AppearanceLayout layout, bool acroFormDump, int oldSize, int widgets);

// The seal rectangle shrunk by an eighth of its size on every side (integer division toward 0).
WidgetRect ShrunkByAnEighth(int x1, int y1, int x2, int y2);

// "%04d%02d%02d%02d%02d%02d" of the clock in UTC+08:00, the time the signature dictionary names.
std::string SigningTimeText();

// Pass 0 of a plan; pass 1 of whichever plan ran pass 0 last.
int WriteOlderSignatureUpdate(const OlderSignaturePlan& plan);
int WriteOlderSignedOutput(const char* name);

// The writers of the multi-page and service signatures: every page from `first` to `last`, the
// seal rectangle shrunk by an eighth. Classic: shared appearance and a table; linearized: one
// appearance per widget and a cross-reference stream.
int GenerateSignPDFEx(int first, int last, int w, int h, int pass, int x1, int y1, int x2, int y2);
int GenerateSignPDFLinearized(int first, int last, int w, int h, int x1, int y1, int x2, int y2, int pass);

}  // namespace ql::oldsign
