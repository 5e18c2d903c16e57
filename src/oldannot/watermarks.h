// The older picture watermarks and the stamp over the record of VN_SignPDF_InitParam and the
// work files: VN_SignPDF_AddWaterMarkByPic and …2 (the seal GIF onto one page as a watermark
// annotation drawn by the seal appearance objects), VN_SignPDF_AddWaterMarkByPicEx (does
// nothing) and VN_SignPDF_AddStamp (the fixed "Approved" stamp on page 1 of the file "E:\1.pdf",
// drawn from the picture work files an earlier call left). Each holds the older operations'
// lock, answers 1 done or 0, and writes the file whole or not at all.
#pragma once

namespace ql::oldannot {

// `scaled`: the …2 form, whose rectangle is [x, y, x + w × scale, y + h × scale].
int AddWaterMarkByPic(int x, int y, float opacity, int page, bool scaled, float scale);
// The fixed path of the stamp's file (on Linux, a file of that name in the working folder).
inline constexpr char kStampFileName[] = "E:\\1.pdf";
int AddStamp();

}  // namespace ql::oldannot
