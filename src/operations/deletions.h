// VN_SignPDF_New_DelSeal and VN_SignPDF_New_DelWaterMark: a seal's widget, or a page range's
// watermark annotations, taken out of the page's /Annots (and a seal's field out of /Fields on
// request) by a rewrite-only update after a copy of the source. The objects themselves stay.
#pragma once

#include <string>
#include <vector>

#include "pdfgen/objectsource.h"

namespace ql {

// The codes of both exports (the public header describes them).
enum DeletionCode {
    kDeleted = 0,
    kDeleteNoTemporaryName = 1,
    kDeleteNoAcroFormName = 2,
    kDeleteNotInAcroForm = 3,
    kDeleteNoAnnots = 4,
    kDeleteTrailerUnreadable = 5,           // the seal's; the watermarks' for a linearized source
    kDeleteTrailerUnreadableTable = 6,      // the watermarks', for any other source
    kDeleteNoWatermark = 403,
    kDeleteFailed = 404
};

struct DelSealCall {
    const char* src;
    const char* des;
    int widget, page, mode;
};
int DelSeal(PdfObjectSource& reader, const DelSealCall& call);

struct DelWaterMarkCall {
    const char* src;
    const char* des;
    int firstPage, lastPage;
};
int DelWaterMark(PdfObjectSource& reader, const DelWaterMarkCall& call);

// The entries of a watermark list: each text before a "|"; an empty entry ends the list, and
// text after the last "|" is an entry too.
std::vector<std::string> WatermarkEntries(const std::string& list);

}  // namespace ql
