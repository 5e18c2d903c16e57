// UserCompress: zlib (RFC 1950) data for the /FlateDecode streams that the writers append.
#include <climits>

#include <zlib.h>

#include "VN_SigReadPDF.h"

// Compresses in one call and uses pnDestLen both ways: capacity in, compressed length out. A null
// pDest asks for the worst-case size, and a buffer that is too small answers VN_SIGREAD_ERR_BUFFER
// with that same bound, so one retry at that size is enough.
extern "C" VN_SIGREAD_API int UserCompress(const void* pSrc, int nSrcLen, void* pDest,
                                           int* pnDestLen) {
    try {
        if (!pnDestLen || nSrcLen < 0 || (!pSrc && nSrcLen > 0)) return VN_SIGREAD_ERR_ARGUMENT;
        uLong bound = compressBound(static_cast<uLong>(nSrcLen));
        // The lengths travel as int, so a bound above INT_MAX could not be reported.
        if (bound > static_cast<uLong>(INT_MAX)) return VN_SIGREAD_ERR_ARGUMENT;
        if (!pDest) {
            *pnDestLen = static_cast<int>(bound);
            return VN_SIGREAD_OK;
        }
        if (*pnDestLen < 0) return VN_SIGREAD_ERR_ARGUMENT;
        // Empty input may come with a null pSrc; zlib still gets a valid pointer.
        static const Bytef kEmpty = 0;
        const Bytef* src = nSrcLen > 0 ? static_cast<const Bytef*>(pSrc) : &kEmpty;
        uLongf destLen = static_cast<uLongf>(*pnDestLen);
        int rc = compress2(static_cast<Bytef*>(pDest), &destLen, src, static_cast<uLong>(nSrcLen),
                           Z_DEFAULT_COMPRESSION);
        if (rc == Z_BUF_ERROR) {
            *pnDestLen = static_cast<int>(bound);
            return VN_SIGREAD_ERR_BUFFER;
        }
        if (rc != Z_OK) return VN_SIGREAD_ERR_INTERNAL;
        *pnDestLen = static_cast<int>(destLen);
        return VN_SIGREAD_OK;
    } catch (...) {
        return VN_SIGREAD_ERR_INTERNAL;
    }
}
