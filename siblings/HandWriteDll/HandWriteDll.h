/* The picture re-saver (libHandWriteDll.so): saves any picture the picture layer reads (GIF or
 * BMP) again as a GIF89a file that the library's own GIF decoder reads. */
#ifndef HANDWRITEDLL_H
#define HANDWRITEDLL_H

#if defined(__GNUC__)
#define HANDWRITE_API __attribute__((visibility("default")))
#else
#define HANDWRITE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the picture at szSrcFileName and writes it to szDesFileName (the same path may be given
 * twice: the picture is read whole first) as GIF89a with a global colour table and one frame
 * covering the screen: the exact colours when there are 256 or fewer, else quantized to 256.
 * Pure white (255, 255, 255) becomes the transparent colour, with the transparency flag set, so
 * that a strip cut on a white canvas leaves the page visible around the seal; a picture without
 * pure white gets no graphic control extension. Answers 1 on success, 0 on failure: a source
 * that cannot be read leaves the destination untouched, a write that fails removes it. */
HANDWRITE_API int SaveGifAsGif(const char* szSrcFileName, const char* szDesFileName);

#ifdef __cplusplus
}
#endif

#endif /* HANDWRITEDLL_H */
