/*
 * Encodes the whole picture in memory before opening the destination, so a failed load or encode
 * leaves an existing file there as it was.
 */
#include "HandWriteDll.h"

#include <exception>
#include <string>

#include "port/files.h"
#include "port/image.h"

extern "C" int SaveGifAsGif(const char* szSrcFileName, const char* szDesFileName) {
    // Null must be refused before the std::string below is built, since constructing one from null
    // is undefined.
    if (!szSrcFileName || !szDesFileName || !*szSrcFileName || !*szDesFileName) return 0;
    const std::string destination = szDesFileName;
    try {
        ql::port::Picture picture;
        if (!picture.Load(szSrcFileName)) return 0;
        ql::port::GifSaveOptions options;
        options.whiteTransparent = true;
        std::string bytes;
        if (!picture.EncodeGif(bytes, options)) return 0;
        ql::port::File out;
        if (!out.Open(destination, ql::port::File::Mode::CreateTruncate)) return 0;
        if (out.WriteAll(bytes)) return 1;
        out.Close();
        ql::port::DeleteFile(destination);  // no half-written picture stays behind
    } catch (const std::exception&) {
    }
    // A failed write and a caught std::exception both end here, giving the C caller 0.
    return 0;
}
