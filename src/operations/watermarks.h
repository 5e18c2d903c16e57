// VN_SignPDF_New_AddWaterMarkByPic, …_Fy, …2 and …Ex: a GIF picture put onto one page or a page
// range as /Subtype /Watermark annotations, drawn as one image (at the caller's opacity, the
// GIF's transparent colour masked) or by the seal appearance objects, as one incremental update
// after a copy of the source that the reader's handle opened.
#pragma once

#include "pdfgen/objectsource.h"

namespace ql {

// The codes of the four exports (the public header describes them).
enum WatermarkCode {
    kWatermarkDone = 0,
    kWatermarkNoTemporaryName = 1,
    kWatermarkPictureUnreadable = 2,
    kWatermarkTrailerUnreadable = 4,
    kWatermarkAnnotsUnpatched = 5,
    kWatermarkSourceUncopied = 101,
    kWatermarkFailed = 404
};

// How the rectangle of one page is found.
enum class WatermarkSizing {
    Scaled,  // [x, y, x + w × scale, y + h × scale]
    Sized,   // [x, y, x + width, y + height] (the _Fy form)
};

// What every picture watermark is given: the GIF, the source and the output, the origin and the
// opacity.
struct WatermarkPicture {
    const char* picture;
    const char* src;
    const char* des;
    int x, y;
    float opacity;
};

struct PictureWatermarkCall : WatermarkPicture {
    int page;
    WatermarkSizing sizing;
    float scale;          // Scaled
    int width, height;    // Sized
};
// VN_SignPDF_New_AddWaterMarkByPic and VN_SignPDF_New_AddWaterMarkByPic_Fy.
int AddPictureWatermark(PdfObjectSource& reader, const PictureWatermarkCall& call);

struct PlacedWatermarkCall : WatermarkPicture {
    int firstPage, lastPage;
    int placement;  // WatermarkPlacement; other values place nothing
};
// VN_SignPDF_New_AddWaterMarkByPic2.
int AddPlacedWatermarks(PdfObjectSource& reader, const PlacedWatermarkCall& call);

struct SealWatermarkCall : WatermarkPicture {
    int firstPage, lastPage;
    float scale;
};
// VN_SignPDF_New_AddWaterMarkByPicEx.
int AddSealWatermarks(PdfObjectSource& reader, const SealWatermarkCall& call);

}  // namespace ql
