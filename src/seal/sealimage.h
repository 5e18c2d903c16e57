// Seal image files: a seal GIF turned into the Flate-compressed colour indices, the Flate-compressed
// 0/255 mask and the R, G, B palette that every writer embeds as an indexed image with a soft mask.
#pragma once

namespace ql {

// Result codes of MakeSealFiles.
enum SealImageResultCode {
    QL_SEAL_OK = 0,
    QL_SEAL_NOT_LOADED = 4097,  // the GIF cannot be loaded
    QL_SEAL_NO_BITMAP = 4098,   // no global colour table, or a first frame smaller than the screen
    QL_SEAL_WRITE_ERROR = 4100  // an output file cannot be written (or another error was raised)
};

// The newer interface: decodes the GIF at szGifFileName and writes the three files at the given
// paths, in the order indices, mask, palette (each created anew, emptied when present), and sets
// the logical screen size and, when asked, the transparent index the mask was made from (-1 when
// the file has none). Files written before a failure stay.
int MakeSealFiles(const char* szGifFileName, const char* szContentFileName,
                                   const char* szMaskFileName, const char* szPaleFileName, int* pnWidth,
                                   int* pnHeight, int* pnTransparentIndex = nullptr);

// The older interface: the same for the GIF named by szGifFileName of SignPDFGlobalParam, into its
// work files szTmpGifContentFileName, szTmpMaskFileName and szTmpGifPaleFileName. 1 done, 0
// failure (a file that cannot be written included).
int GetGifFileNames(int* pnWidth, int* pnHeight);

}  // namespace ql
