/* Quillora: stamps and signs PDF files for a host program.
 *
 * The public C interface of libQuillora.so: the exported functions, the signing parameter block
 * SignPDFParamEx and the code tables of its fields. Texts are NUL-terminated 8-bit strings in the
 * deployment's ANSI code page (936, GBK, unless the settings say otherwise).
 *
 * QL_STDCALL and QL_CDECL record the calling convention each export had on 32-bit Windows; on
 * x86-64 Linux there is one convention and both marks are empty.
 *
 * Threads. Every export of the newer interface (the VN_SignPDF_New_... functions and
 * VN_SetRYProjectName_Quillora) may be called from several threads at once, on different output
 * paths. Process-wide values are shared safely: the project name (a call uses the name in force
 * when it began, also when another thread renames the project meanwhile), the settings file (read
 * again when it changes; replace it with a rename, not in place, while calls run), the log sink,
 * and PKCS#11 modules (each loaded once per process and path and kept until the process ends; the
 * calls on one token take turns). The older interface (VN_SignPDF_InitParam, InitParamEx,
 * SetSignatureStyle, InitTmpFileNames, SignPDFMessage, GetPrevPos and the older operations) works
 * on one process-wide record and on fixed work-file names: its exports are for one caller at a
 * time. Its operations take one lock among themselves, so two never run at once, but a sequence
 * (InitParam, InitParamEx, the work files, one operation, GetPrevPos) belongs to one caller: a
 * host that uses it from several threads serialises whole sequences itself.
 */
#ifndef QUILLORA_QUILLORA_H
#define QUILLORA_QUILLORA_H

#include <stddef.h>
#include <stdint.h>

#define QL_STDCALL
#define QL_CDECL
#if defined(__GNUC__)
#define QL_EXPORT __attribute__((visibility("default")))
#else
#define QL_EXPORT
#endif

#ifdef __cplusplus
#define QL_EXTERN_C extern "C"
#else
#define QL_EXTERN_C
#endif
#define QL_API QL_EXTERN_C QL_EXPORT

/* ---------------------------------------------------------------------------------------------
 * The signing parameter block of the newer interface: 2416 bytes, filled by the host, passed by
 * pointer to the signing exports. Fields in this order, no padding; ints are 32-bit little-endian.
 * ------------------------------------------------------------------------------------------- */
#pragma pack(push, 1)
typedef struct SignPDFParamEx {
    char szTsaUrl[1024];          /* RFC 3161 server address; empty: no RFC 3161 stamp */
    char szUserName[256];         /* time-stamp server user (SuresecTSA: its port) */
    char szTsaPassword[64];       /* time-stamp server password (SuresecTSA: second number) */
    char szSignatureVersion[20];  /* written as /VNSignatureVersion */
    int32_t nIsDemo;              /* key source, KeySourceCode */
    int32_t nSignatureMode;       /* how much is signed, SignatureModeCode */
    int32_t nKeyType;             /* KeyTypeCode */
    int32_t nOutMode;             /* signing road, OutModeCode */
    char szSM2WindowFile[260];    /* output: path of the SM2 window side file, appended */
    int32_t nTimeStampSource;     /* TimeStampSourceCode */
    unsigned char reserved[512];  /* the host's; never read or written by the library */
    char szUserId[256];           /* user id sent to services */
    int32_t nRotationMode;        /* 1: seal rectangles are mapped per page rotation */
} SignPDFParamEx;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(SignPDFParamEx) == 2416, "SignPDFParamEx is 2416 bytes");
static_assert(offsetof(SignPDFParamEx, szTsaUrl) == 0, "layout");
static_assert(offsetof(SignPDFParamEx, szUserName) == 1024, "layout");
static_assert(offsetof(SignPDFParamEx, szTsaPassword) == 1280, "layout");
static_assert(offsetof(SignPDFParamEx, szSignatureVersion) == 1344, "layout");
static_assert(offsetof(SignPDFParamEx, nIsDemo) == 1364, "layout");
static_assert(offsetof(SignPDFParamEx, nSignatureMode) == 1368, "layout");
static_assert(offsetof(SignPDFParamEx, nKeyType) == 1372, "layout");
static_assert(offsetof(SignPDFParamEx, nOutMode) == 1376, "layout");
static_assert(offsetof(SignPDFParamEx, szSM2WindowFile) == 1380, "layout");
static_assert(offsetof(SignPDFParamEx, nTimeStampSource) == 1640, "layout");
static_assert(offsetof(SignPDFParamEx, reserved) == 1644, "layout");
static_assert(offsetof(SignPDFParamEx, szUserId) == 2156, "layout");
static_assert(offsetof(SignPDFParamEx, nRotationMode) == 2412, "layout");
#endif

/* ---------------------------------------------------------------------------------------------
 * The host's growable array: what crosses the boundary where an export reads the host's list or
 * appends to it. pData holds nMaxSize elements of the export's element type, of which the first
 * nSize are in use. An export that appends grows the storage with realloc: by nGrowBy elements
 * when that is above 0, else by nSize / 8 (at least 4, at most 1024). The storage belongs to the
 * host, which releases it with free(); an empty array is all zero. On Linux the host and the
 * library share the process's one malloc heap.
 * ------------------------------------------------------------------------------------------- */
typedef struct QlHostArray {
    void* pData;       /* nMaxSize elements, from malloc/realloc; null when nMaxSize is 0 */
    int32_t nSize;     /* elements in use */
    int32_t nMaxSize;  /* elements allocated */
    int32_t nGrowBy;   /* growth step in elements; 0 or below: the rule above */
    int32_t nReserved; /* 0; never read or written by the library */
} QlHostArray;

#ifdef __cplusplus
static_assert(sizeof(QlHostArray) == 24, "QlHostArray is 24 bytes");
static_assert(offsetof(QlHostArray, pData) == 0, "layout");
static_assert(offsetof(QlHostArray, nSize) == 8, "layout");
static_assert(offsetof(QlHostArray, nMaxSize) == 12, "layout");
static_assert(offsetof(QlHostArray, nGrowBy) == 16, "layout");
static_assert(offsetof(QlHostArray, nReserved) == 20, "layout");
#endif

/* One found-text position of VN_SignPDF_FindTXTSignature's array: the page from 1 and the
 * lower-left corner of the seal's widget in PDF units. */
typedef struct TextSignPosition {
    int32_t nPage;
    int32_t nX;
    int32_t nY;
} TextSignPosition;

#ifdef __cplusplus
static_assert(sizeof(TextSignPosition) == 12, "TextSignPosition is 12 bytes");
static_assert(offsetof(TextSignPosition, nPage) == 0, "layout");
static_assert(offsetof(TextSignPosition, nX) == 4, "layout");
static_assert(offsetof(TextSignPosition, nY) == 8, "layout");
#endif

/* KeySourceCode: values of nIsDemo. Any value not listed takes the general road (USB key,
 * cipher library or services by nKeyType and nOutMode). */
enum KeySourceCode {
    QL_KEY_BUILTIN_PFX = 1,          /* the built-in test PFX (a deployment setting) */
    QL_KEY_STORE_CERT = 2,           /* the store certificate equal to option "certinfo" */
    QL_KEY_PFX_FILE = 100,           /* options "pfxfilepath" and "pwd" */
    QL_KEY_RESOURCE_PFX_FIXED = 106, /* a resource PFX with a fixed password */
    QL_KEY_RESOURCE_PFX_FIRST = 10000, /* 10000..10999: the PFX resource of that id */
    QL_KEY_RESOURCE_PFX_LAST = 10999,
    QL_KEY_REMOTE_TEMPCERT = -3,     /* nOutMode becomes 101 */
    QL_KEY_REMOTE_JSONRPC = -4,      /* nOutMode becomes 103 */
    QL_KEY_ONLINE_APPLY_A = -6,      /* a PFX applied for online, then deleted */
    QL_KEY_ONLINE_APPLY_B = -7,
    QL_KEY_USBKEY_DIGEST = 2016      /* digest signing with the USB key */
};

/* SignatureModeCode: values of nSignatureMode. */
enum SignatureModeCode {
    QL_SIGMODE_WHOLE_FILE = 0,   /* the whole prepared file is signed */
    QL_SIGMODE_FIRST_BYTES = 1,  /* its first N bytes */
    QL_SIGMODE_SHA1_OF_BYTES = 2,/* the SHA-1 digest of its first N bytes */
    QL_SIGMODE_PFX_IN_PIN = 101  /* export input only: "path|password" in the PIN argument */
};

/* KeyTypeCode: values of nKeyType. */
enum KeyTypeCode {
    QL_KEYTYPE_AFTER_SM2_WINDOW = 1,
    QL_KEYTYPE_DRIVER_GM = 11,
    QL_KEYTYPE_DRIVER_RSA_INFO = 200,
    QL_KEYTYPE_SM2 = 201
};

/* OutModeCode: values of nOutMode (0 and unlisted values below 100: local signing). */
enum OutModeCode {
    QL_OUT_LOCAL = 0,
    QL_OUT_OUTURL = 1,
    QL_OUT_MULTIFILE = 2,
    QL_OUT_QRCODE = 3,
    QL_OUT_PROVIDER = 100,
    QL_OUT_TEMPCERT = 101,
    QL_OUT_PROVIDER_102 = 102,
    QL_OUT_JSONRPC = 103,
    QL_OUT_CLOUD_104 = 104,
    QL_OUT_CLOUD_105 = 105,
    QL_OUT_RESOURCE_PFX = 106,
    QL_OUT_TEMPCERT_107 = 107,
    QL_OUT_PROVIDER_108 = 108,
    QL_OUT_CLOUD_SM2TOOL = 109,
    QL_OUT_CLOUD_110 = 110,
    QL_OUT_CUSTOMER_1001 = 1001,
    QL_OUT_CUSTOMER_1002 = 1002,
    QL_OUT_HANDOFF_1003 = 1003,
    QL_OUT_HANDOFF_1010 = 1010,
    QL_OUT_HANDOFF_1011 = 1011,
    QL_OUT_HANDOFF_1012 = 1012
};

/* TimeStampSourceCode: values of nTimeStampSource (others: RFC 3161 when szTsaUrl is set). */
enum TimeStampSourceCode {
    QL_TSA_SURESEC = 1,  /* SuresecTSA stamp of a signature-information document */
    QL_TSA_RFC3161_OR_TSADLL = 4
};

/* ---------------------------------------------------------------------------------------------
 * Older interface: initialisation and state. The host calls VN_SignPDF_InitParam, then
 * VN_SignPDF_InitParamEx (the first clears the PIN), has the PDF object reader prepare the work
 * files, calls one operation and reads VN_SignPDF_GetPrevPos.
 * ------------------------------------------------------------------------------------------- */
QL_API int QL_STDCALL VN_SignPDF_InitParam(const char* szSrcFileName, const char* szDesFileName,
                                           const char* szGifFileName, const char* szDigitalInfo3,
                                           int nPrev, int nSignatureNum, const char* szDigitalInfo1);
QL_API int QL_STDCALL VN_SignPDF_InitParamEx(const char* szDigitalInfo2, const char* szPin,
                                             int nDigitalInfo4);
QL_API int QL_STDCALL VN_SignPDF_SetSignatureStyle(int nStyle);
QL_API int VN_SignPDF_InitTmpFileNames(void);
QL_API int QL_STDCALL VN_SignPDF_SignPDFMessage(void* pUnused1, void* pUnused2);
QL_API int VN_SignPDF_GetPrevPos(void);

/* --- older signature operations ------------------------------------------------------------
 * Before the call the host has had the PDF object reader prepare, for every page of the range,
 * the page-numbered dumps (VN_SigReadPDF_PreparePageDumps) and, once, the AcroForm dump
 * (VN_SigReadPDF_PrepareAcroForm); the /Prev value given to VN_SignPDF_InitParam must be the
 * source's last cross-reference offset (the reader's previous offset, or VN_SignPDF_GetPrevPos
 * after the update that made the source). The signed file is written beside the output path and
 * renamed over it only when complete; the source is never written. */

/* One seal on every page from nStartPage to nEndPage, one signature with the USB key's
 * certificate from the user's store. The seal rectangle is the seal picture's size at (nX, nY):
 * nAlignment 1 centres it on the point, 2 puts the point at 7/8 of its width and half its height,
 * any other value makes the point its lower-left corner. Linearized sources get a
 * cross-reference stream. 1 signed; 0 failure (also: a first page above the last, a /Prev that is
 * not the source's, an encrypted or damaged source, an output naming the source); 101 no
 * temporary folder; 102 the source cannot be read. */
QL_API int QL_STDCALL VN_SignPDF_MutiSignature(int nX, int nY, int nStartPage, int nEndPage, int nAlignment);

/* The same with the built-in certificate (settings "BuiltinPfxPath", "BuiltinPfxPassword"):
 * nCentre not 0 centres the seal on the point; always a classic cross-reference table.
 * 1 signed; 0 failure (also: no built-in certificate configured). */
QL_API int QL_STDCALL VN_SignPDF_ServerSignature(int nX, int nY, int nStartPage, int nEndPage, int nCentre);

/* One seal on every page from nStartPage to nEndPage, placed by its upper-left corner: the
 * picture's rectangle has its left edge at nX and three quarters of its height below nY, and the
 * widget covers the lower-left three quarters of it, so that its upper-left corner is (nX, nY).
 * nUnused is not read. The USB key's store certificate signs; a source whose head says
 * "Linearized" gets a cross-reference stream. 1 signed; 0 failure. */
QL_API int QL_STDCALL VN_SignPDF_FullScreenSignature(int nX, int nY, int nStartPage, int nEndPage, int nUnused);

/* One seal at each found position of pPositions (a QlHostArray of TextSignPosition; the
 * positions of one page stand next to each other), each widget covering x .. x + 3w/4 and
 * y .. y + 3h/4 of a w x h seal picture, one signature with the USB key's store certificate, a
 * classic cross-reference table. nCentre 1 first moves every position in the host's array by
 * (-3w/8, -3h/8), so that the widget is centred on it; the array keeps the moved positions, also
 * when the call then fails. 1 signed; 0 failure (also: an empty array, one page in two separate
 * runs). */
QL_API int QL_STDCALL VN_SignPDF_FindTXTSignature(QlHostArray* pPositions, int nCentre);

/* Seam seals: one signature whose picture is spread over the pages nStartPage to nEndPage, each
 * page showing its own slice. The host has cut the slices and saved them as GIF files in the
 * temporary folder, "TMP_GIF_SPLITER_FILE_<k>": page p takes slice p mod 30 (30 for a multiple of
 * 30) inside the full blocks of 30 pages up to nEndPage, and 30 + its place after the last full
 * block (p itself when nEndPage is below 30). The host's seal picture is never written. Version 1
 * signs with the USB key's store certificate and puts (nX, nY) at seven eighths of the slice's
 * width and half its height (nX 0: the left edge at 0); version 2 reads no certificate (it signs
 * with the key certificate an earlier call left) and puts nX at half the slice's width and nY at
 * its top (each 0: that edge at 0). The widget is the slice's rectangle shrunk by an eighth on
 * every side. Linearized sources get a cross-reference stream. 1 signed; 0 failure (also: a first
 * page above the last, a missing slice or page dump). */
QL_API int QL_STDCALL VN_SignPDF_AddPerforationSignature(int nX, int nY, int nStartPage, int nEndPage);
QL_API int QL_STDCALL VN_SignPDF_AddPerforationSignature2(int nX, int nY, int nStartPage, int nEndPage);

/* --- older seal management ------------------------------------------------------------------
 * Before the call the host has had the PDF object reader write the work files: the page's plain
 * dumps (VN_SigReadPDF_PreparePlainDumps for the seal's page) and the AcroForm dump
 * (VN_SigReadPDF_PrepareAcroForm). No work file is deleted by these calls. */

/* Removes the seal whose widget is object nWidget from the /Annots of page nPage and, with
 * nFlag 1, from the AcroForm's /Fields, as an incremental update after a copy of the source
 * (VN_SignPDF_InitParam's szSrcFileName, never written). The result is "VN_PDF_SDK_TMP_DEL_SEAL_
 * DES_PATH" in the temporary folder (the user's own, 0700), written beside that name and renamed
 * into place when whole; VN_SignPDF_GetPrevPos then answers the new section's offset. The
 * widget, its appearance and its signature dictionary stay in the file, unreferenced: that
 * signature still verifies over its own range (and is still found by verification), and so do
 * the earlier ones, though none covers the whole file any more. A linearized source gets a
 * cross-reference stream, any other a table. 1 done; 0 failure (the widget not in /Fields with
 * nFlag 1, no /Annots, a work file missing, a /Prev that is not the source's, an encrypted or
 * damaged source, a result name that is the source). */
QL_API int QL_STDCALL VN_SignPDF_DelSeal(int nWidget, int nPage, int nFlag);

/* The number of fields the AcroForm dump lists (the "R"s of its /Fields array); 0 when the dump
 * is missing or the array is empty or not closed. */
QL_API int VN_SignPDF_GetSealCountsEx(void);

/* SignAnnotsIdsCode: what VN_SignPDF_GetSignAnnotsIds answers. */
enum SignAnnotsIdsCode {
    QL_ANNOTSIDS_OK = 0,           /* the object numbers were appended */
    QL_ANNOTSIDS_NO_FIELDS = 1,    /* the /Fields array is empty or not closed */
    QL_ANNOTSIDS_NO_WORK_FILE = 2, /* the AcroForm dump is missing */
    QL_ANNOTSIDS_FAILED = 3        /* an unexpected failure, a null or inconsistent array */
};

/* Appends the object number of every field the AcroForm dump's /Fields lists, in its order, to
 * the host's array of int32_t (see QlHostArray). Answers a SignAnnotsIdsCode. */
QL_API int QL_STDCALL VN_SignPDF_GetSignAnnotsIds(QlHostArray* pIds);

/* The older comment exports: the source and output of VN_SignPDF_InitParam (the output is
 * written whole or not at all; an output naming the source is refused), the work files the
 * reader wrote, and the same comment objects as the newer exports (CommentRecord). 1 done, 0
 * failure. nPrev must be the source's last cross-reference offset where it is written (A, R,
 * R2); every one sets the value VN_SignPDF_GetPrevPos answers to its new section. */
/* One comment on page nPage, over the host's plain page and trailer dumps (and the page's
 * "VN_PDF_SDK_TMP_ANNOTS_PATH<nPage>" when its /Annots is indirect); its note id is the
 * temporary folder followed by a new GUID. */
QL_API int QL_STDCALL VN_SignPDF_AddComment(const char* szContents, int nNoteX1, int nNoteY1, int nNoteX2,
                                            int nNoteY2, int nPopupX1, int nPopupY1, int nPopupX2, int nPopupY2,
                                            const char* szAuthor, int nPage);
/* Object nObjNum with the new text szContents; szOldObjText is its current dictionary text
 * (as GetCommentContens gives it). 0 when that text has no /Contents string. */
QL_API int QL_STDCALL VN_SignPDF_RewriteComment(const char* szContents, int nObjNum, const char* szOldObjText);
/* The batch forms ask the reader (pReaderHandle) for each page's dumps themselves. */
QL_API int QL_STDCALL VN_SignPDF_AddComment2(const QlHostArray* pRecords, void* pReaderHandle);
QL_API int QL_STDCALL VN_SignPDF_RewriteComment2(const QlHostArray* pRecords, void* pReaderHandle);
/* Both arrays empty: 0. */
QL_API int QL_STDCALL VN_SignPDF_AddAddRewriteComment(const QlHostArray* pAddRecords,
                                                      const QlHostArray* pRewriteRecords, void* pReaderHandle);
/* The older picture watermarks: the seal GIF of VN_SignPDF_InitParam onto page nPage as a
 * /Subtype /Watermark annotation drawn by the seal appearance objects at fOpacity, over the
 * host's plain page and trailer dumps (and the page's "VN_PDF_SDK_TMP_ANNOTS_PATH<nPage>" when
 * its /Annots is indirect). The output is written whole or not at all (an output naming the
 * source is refused); nPrev must be the source's last cross-reference offset; the value
 * VN_SignPDF_GetPrevPos answers is set to the new section. The picture work files stay for
 * VN_SignPDF_AddStamp. 1 done, 0 failure (also: an opacity or scale that is not finite, a
 * rectangle outside the int range). The rectangle is [nX, nY, nX + w, nY + h]. */
QL_API int QL_STDCALL VN_SignPDF_AddWaterMarkByPic(int nX, int nY, float fOpacity, int nPage);
/* The same in [nX, nY, nX + w * fScale, nY + h * fScale] (the sums truncated). */
QL_API int QL_STDCALL VN_SignPDF_AddWaterMarkByPic2(int nX, int nY, float fOpacity, int nPage, float fScale);
/* Reads none of its arguments, writes nothing and answers 1. */
QL_API int QL_STDCALL VN_SignPDF_AddWaterMarkByPicEx(int n1, int n2, int n3, int n4, int n5, int n6);
/* The fixed red "Approved" stamp (160 x 159 at (100, 100) on page 1) appended to the file
 * "E:\1.pdf" in the working folder itself (the file is replaced whole, or left as it was), drawn
 * from the picture work files an earlier older call left (they must hold a 160 x 159 picture),
 * over the host's plain page and trailer dumps of that file; /Prev is nPrev, which must be its
 * last cross-reference offset. The source of the record becomes "E:\1.pdf" and the PIN is
 * cleared. None of the four arguments is read. 1 done, 0 failure (also: no such file). */
QL_API int QL_STDCALL VN_SignPDF_AddStamp(int n1, int n2, int n3, int n4);
/* --- older text and QR-code marks -----------------------------------------------------------
 * The source and output of VN_SignPDF_InitParam (the source is never written; the output is
 * written beside its path and renamed into place when whole, so a failure leaves it as it was;
 * an output naming the source is refused); nPrev must be the source's last cross-reference
 * offset, and VN_SignPDF_GetPrevPos then answers the new section's offset. Before the call the
 * host has had the reader write the page's plain dumps (VN_SigReadPDF_PreparePlainDumps). Each
 * update ends in a classic cross-reference section that carries the old trailer's entries.
 * 1 done; 0 failure (a work file missing, a page shape the call cannot patch soundly, a /Prev
 * that is not the source's, an encrypted or damaged source). */
/* A line of 8-bit text as a watermark form (Helvetica 24, black, opacity 0.81) tagged as the
 * optional content group "Watermark", named FXX1 (with its graphics state FXE1) in the page's
 * inline /Resources and listed in the catalog's new /OCProperties; no content stream paints it.
 * bXObjectIndirect (low byte): the page's /XObject is an object of its own, which the host had
 * VN_SigReadPDF_PrepareXObject dump. The five ints are not read. 0 also for a catalog that has
 * /OCProperties, and for /Resources or /ExtGState given as a reference. */
QL_API int QL_STDCALL VN_SignPDF_AddWaterMark(const char* szText, int nUnused1, int nUnused2, int nUnused3,
                                              int nUnused4, int nUnused5, int bXObjectIndirect);
/* The fixed text "Hello World!" (Helvetica 12, near the top left) as a new content stream of
 * the page, its font F1 declared in the page's inline /Resources; a page whose content is one
 * stream has it wrapped in "q ... Q" first, so the text lands where it is meant whatever matrix
 * that content leaves. The first int is not read. bFontIndirect (low byte) set: 0, since the
 * page's /Font is an object this call does not rewrite. */
QL_API int QL_STDCALL VN_SignPDF_AddWaterMarkEx(int nUnused, int bFontIndirect);
/* The host's JPEG (baseline or progressive, RGB, 8 bits, exactly nWidth x nHeight pixels) as
 * image /I1, embedded as it is. bXObjectIndirect (low byte) set: the page's /XObject is an
 * object of its own (VN_SigReadPDF_PrepareXObject), and the page's content draws the picture at
 * (nX, nY) in nWidth x nHeight: the content stream that VN_SigReadPDF_PreparePageContent dumped
 * is rewritten with the drawing after its data (wrapped in "q ... Q" when it is the page's only
 * stream), or a page without /Contents gets a new stream. Clear: the image is only named in the
 * page's inline /Resources. The third int is not read. 0 also for a file that is no such JPEG. */
QL_API int QL_STDCALL VN_SignPDF_AddQRCode(int nX, int nY, int nUnused, int nWidth, int nHeight,
                                           const char* szJpegFileName, int bXObjectIndirect);
/* --- older verification and seal counts ------------------------------------------------------
 * These read the file at the path whole, as bytes (no record, no work file, no PDF reader); a
 * file of 2 GiB or more, or one that cannot be read, answers 0. They may run in several threads
 * at once. */

/* A certificate handed to the host: its DER bytes. Release it with VN_SignPDF_FreeCertContext. */
typedef struct QlCertContext {
    uint32_t dwCertEncodingType;  /* QL_X509_ASN_ENCODING */
    unsigned char* pbCertEncoded; /* cbCertEncoded bytes of DER */
    uint32_t cbCertEncoded;
} QlCertContext;
#define QL_X509_ASN_ENCODING 1

/* One element of the host's array (QlHostArray of SignatureVerifyResult) per /ByteRange found.
 * nVerified 1 means integrity only: the signed bytes match the signature made by the certificate
 * the container carries. No chain, trust, validity period or revocation is checked, so it says
 * nothing of who that signer is. */
typedef struct SignatureVerifyResult {
    int32_t nVerified;          /* 1 verified, else 0 */
    QlCertContext* pSignerCert; /* the signer's certificate when verified, else null; the host frees it */
} SignatureVerifyResult;

#ifdef __cplusplus
static_assert(sizeof(QlCertContext) == 24, "QlCertContext is 24 bytes");
static_assert(offsetof(QlCertContext, pbCertEncoded) == 8, "layout");
static_assert(offsetof(QlCertContext, cbCertEncoded) == 16, "layout");
static_assert(sizeof(SignatureVerifyResult) == 16, "SignatureVerifyResult is 16 bytes");
static_assert(offsetof(SignatureVerifyResult, pSignerCert) == 8, "layout");
#endif

/* Verifies every signature whose /ByteRange array the file holds, in file order: the signed data
 * is bytes [0, A) and [B, B + C) of "/ByteRange[x A B C]", the detached PKCS#7 (DER, or BER with
 * indefinite lengths) is the hexadecimal between the "<" at A and the ">" at B - 1. An array whose
 * ranges or window do not lie inside the file, or whose container does not fit its window, gives
 * {0, null}. One result is appended to *pResults per array; then the number of signature field
 * names ("Digital_Signature_" and its digits, every occurrence in the bytes) is added to
 * *pnSealCount (never reset). 1 the whole file was examined; 0 failure (a null argument, an
 * unreadable file, an inconsistent array, storage that cannot grow: results appended before stay,
 * the counter is then unchanged). */
QL_API int QL_STDCALL VN_SignPDF_VerifyPDFMessage(const char* szPdfFile, QlHostArray* pResults, int* pnSealCount);

/* The same on a temporary copy of the file (removed at once), and *pbEndFlag is set to 0 when a
 * signature's second range ends at the file's last byte (before that signature is verified, so
 * one that does not verify still clears it); otherwise the flag keeps the host's value. */
QL_API int QL_STDCALL VN_SignPDF_VerifyPDFMessageEx(const char* szPdfFile, QlHostArray* pResults, int* pnSealCount,
                                                    unsigned char* pbEndFlag);

/* The number of signature field names in the file's bytes, as counted above; 0 on failure. */
QL_API int QL_STDCALL VN_SignPDF_GetSealCounts(const char* szPdfFile);

/* The number of the last "/VNSpecialInfo(n" entry in the file's bytes; 0 when there is none or on
 * failure. */
QL_API int QL_STDCALL VN_SignPDF_GetProtectPos(const char* szPdfFile);

/* Releases a certificate a verification handed back (null is allowed). Answers 1. */
QL_API int QL_STDCALL VN_SignPDF_FreeCertContext(QlCertContext* pCert);

/* --- seal pictures ----------------------------------------------------------------------- */

/* --- keys, certificates and signatures --------------------------------------------------- */

/* --- time stamps -------------------------------------------------------------------------- */

/* Asks the RFC 3161 server at szTsaUrl (http:// or https://; szUserName and szPassword are its
 * HTTP credentials, used when the user is not empty) for a stamp of the SHA-1 of "TimeStamp" and
 * verifies the token. 1: verified, pbImprint (20 bytes) holds the token's message imprint; 0
 * otherwise. *pnLength is set to 20 once the server answered with a non-empty body. */
QL_API int QL_CDECL VN_SignPDF_New_CalcTimeStamp(const char* szTsaUrl, const char* szUserName,
                                                 const char* szPassword, unsigned char* pbImprint,
                                                 int* pnLength);

/* --- certificate readers ------------------------------------------------------------------ */

/* Stores a copy of the project name that picks the USB-key driver's folder (null clears it);
 * every call that begins later reads it. May be called while other threads sign. Answers 0. */
QL_API int QL_STDCALL VN_SetRYProjectName_Quillora(const char* pszProjectName);

/* Detached sha1RSA PKCS#7 of the data with a certificate made for the call ("CN=" + the name, a
 * new RSA key, valid one year). With a null buffer only *pnLength is set (the size a buffer
 * needs); with a buffer of that size the message is copied there and *pnLength is the count
 * written (it may be a few bytes less: each call signs with a new certificate).
 * 0 done; 4 the size could not be had; 7 signing failed (or the message would not fit);
 * 404 an unexpected failure. */
QL_API int QL_CDECL VN_SignPDF_New_SignPDFMessageByCreateCertOut(const char* szCommonName,
                                                                 const unsigned char* pData,
                                                                 int nDataLength,
                                                                 unsigned char* pBuffer,
                                                                 int* pnLength);

/* --- signed-PDF generation --------------------------------------------------------------- */

/* The number of signature fields an AcroForm dump lists (the object references of its /Fields
 * array), as the PDF object reader's VN_SignPDF_New_GetSigFlags writes the dump. 0 when the file
 * is missing or unreadable or holds no such array. */
QL_API int QL_STDCALL VN_SignPDF_New_GetSealCountsEx(const char* szAcroFormFile);

/* --- signing exports ---------------------------------------------------------------------- */

/* NewSignResultCode: what the newer signing exports answer, each code naming the failing step.
 * One table, X(name, code, text): the enum below and QL_NewSignResultText are made from it.
 * For some key sources the certificate reader's or the signer's own code is passed on instead.
 * With QL_NEWSIGN_OUTPUT_NOT_WRITTEN the signed file stays at the path the log names and the
 * output path keeps the prepared file. */
#define QL_NEWSIGN_RESULT_CODES(X)                                                                 \
    X(QL_NEWSIGN_OK, 0, "signed")                                                                  \
    X(QL_NEWSIGN_CERTIFICATE_NOT_READ, 1, "the signer certificate was not read (a wrong password or PIN, a missing key or file)") \
    X(QL_NEWSIGN_GENERATOR_FAILED, 2, "the signed PDF could not be prepared or finished")          \
    X(QL_NEWSIGN_SIGNER_FAILED, 3, "signing failed, or an unexpected failure")                                              \
    X(QL_NEWSIGN_HASH_CHECK_FAILED, 11, "the source could not be copied or hashed")                \
    X(QL_NEWSIGN_QR_STEP_FAILED, 12, "the QR-code step was not confirmed or failed")               \
    X(QL_NEWSIGN_WINDOW_INFO_MISSING, 100, "the signature window's information or the QR-code certificate is missing")       \
    X(QL_NEWSIGN_SM2_WINDOW_FAILED, 101, "the SM2 window was not written")                        \
    X(QL_NEWSIGN_SIGNATURE_FILE_NOT_READ, 110, "the signature file is not readable, or its text does not fit the window") \
    X(QL_NEWSIGN_SIGNATURE_FILE_NOT_WRITTEN, 111, "the signature file could not be rewritten as a window") \
    X(QL_NEWSIGN_PICTURE_CHECK_FAILED, 200, "the seal picture check failed")                      \
    X(QL_NEWSIGN_PFX_PATH_SIGNER_FAILED, 403, "signing with the PFX file failed")                 \
    X(QL_NEWSIGN_HASH_STEP_EXCEPTION, 404, "an unexpected failure in the hashing step")           \
    X(QL_NEWSIGN_PFX_PIN_WITHOUT_SEPARATOR, 405, "the PIN holds no \"|\" between PFX path and password") \
    X(QL_NEWSIGN_SEAL_NOT_DECODED, 8193, "the seal picture was not decoded")                      \
    X(QL_NEWSIGN_NO_TEMPORARY_NAME, 12289, "a temporary file name could not be made")             \
    X(QL_NEWSIGN_OUTPUT_NOT_WRITTEN, 12290, "the signed file could not be put at the output path")

#define QL_NEWSIGN_ENUM_ENTRY(name, code, text) name = code,
enum NewSignResultCode { QL_NEWSIGN_RESULT_CODES(QL_NEWSIGN_ENUM_ENTRY) };
#undef QL_NEWSIGN_ENUM_ENTRY

/* The failing step a NewSignResultCode names; null for a code not in the table. */
static inline const char* QL_NewSignResultText(int code) {
#define QL_NEWSIGN_TEXT_CASE(name, value, text) \
    case value:                                 \
        return text;
    switch (code) { QL_NEWSIGN_RESULT_CODES(QL_NEWSIGN_TEXT_CASE) }
#undef QL_NEWSIGN_TEXT_CASE
    return 0;
}

/* What szDesFileName holds when VN_SignPDF_New_MutiSignature returns:
 *   0                               the signed PDF.
 *   a failure before pass 1         what it held before, untouched.
 *   2 from pass 1 (generator)       what it held before, untouched: pass 1 writes the prepared file
 *                                   beside the output path and renames it into place only when it
 *                                   is complete, so a failing pass 1 (a full disk included) leaves
 *                                   nothing behind.
 *   any failure after pass 1        the prepared, unsigned PDF: the source and the update without
 *                                   its signature window (what two-phase flows sign elsewhere).
 *   QL_NEWSIGN_OUTPUT_NOT_WRITTEN   the prepared PDF; the signed file stays at the path the log names.
 * The source is never written. A source that is not the file the reader's handle was opened on
 * (renamed over, or rewritten in place since) answers 2 ("source changed since it was opened" in
 * the log) and writes nothing. A FIFO, device or folder given as source, seal picture, PFX file or
 * output is refused at once with the step's code (2, 8193, 1, 2), never waited on; so is a link at
 * the output path. A file at the output path is replaced, never written through: a hard link's
 * other names keep their bytes. The output gets the mode of the file it replaces, else the mode a
 * new file of the host gets (0666 less the umask); work files in the temporary folder are 0600.
 * An option text longer than the setting MaxOptionsBytes (16 MiB) is refused before it is
 * parsed, with 3. */

/* Puts one seal on pages nStartPage..nEndPage of szSrcFileName, signs it by the key source and road
 * that pParam and szOptions select, and writes the signed PDF to szDesFileName. pReaderHandle is
 * the PDF object reader's handle on the source. szContentsFileName and szSignerName receive texts
 * without a terminating NUL. Answers QL_NEWSIGN_OK, or the NewSignResultCode of the failing step. */
QL_API int QL_CDECL VN_SignPDF_New_MutiSignature(
    SignPDFParamEx* pParam, const char* szSrcFileName, const char* szDesFileName,
    char* szContentsFileName, const char* szGifFileName, int nX, int nY, int nStartPage, int nEndPage,
    int nPosType, void* pReaderHandle, int nDataLength, const char* szPin, const char* szDigitalInfo1,
    const char* szDigitalInfo3, const char* szDigitalInfo2, char* szSignerName, const char* szSignTime,
    int nDigitalInfo4, const char* szOptions);

/* VN_SignPDF_New_MutiSignature with the seal drawn opaque and no rotation mode; "outmode" in
 * szOptions asks for the web-signature road (not in this build: 11 after the hash check), and the
 * block's nOutMode is neither read nor written. No multi-file road, no picture check. */
QL_API int QL_CDECL VN_SignPDF_New_MutiSignature2(
    SignPDFParamEx* pParam, const char* szSrcFileName, const char* szDesFileName,
    char* szContentsFileName, const char* szGifFileName, int nX, int nY, int nStartPage, int nEndPage,
    int nPosType, void* pReaderHandle, int nDataLength, const char* szPin, const char* szDigitalInfo1,
    const char* szDigitalInfo3, const char* szDigitalInfo2, char* szSignerName, const char* szSignTime,
    int nDigitalInfo4, const char* szOptions);

/* VN_SignPDF_New_MutiSignature for the regional edition: the seal at the right edge of page
 * nStartPage, centred on nY (nX and nPosType are not used), drawn unrotated on every page;
 * "outmode" is not read and nSignatureMode 101 has no special meaning. */
QL_API int QL_CDECL VN_SignPDF_New_MutiSignature_Dalvera(
    SignPDFParamEx* pParam, const char* szSrcFileName, const char* szDesFileName,
    char* szContentsFileName, const char* szGifFileName, int nX, int nY, int nStartPage, int nEndPage,
    int nPosType, void* pReaderHandle, int nDataLength, const char* szPin, const char* szDigitalInfo1,
    const char* szDigitalInfo3, const char* szDigitalInfo2, char* szSignerName, const char* szSignTime,
    int nDigitalInfo4, const char* szOptions);

/* Second phase of a two-phase signing: rebuilds the update a first phase made with
 * VN_SignPDF_New_MutiSignature (its block holding "V2.1" and the same signature mode, the same
 * source, seal, position, pages, data length, texts, signer name, signing time and options) and
 * splices in the signature made outside: szSignatureFileName holds a 12290-byte window ("<"
 * first, ">" last) or, with the option "SM2" = 201, the bare text that is rewritten into one in
 * place. With "SM2" = 1 the option "SM2Sign" (after "SM2") gives the GM signature text of the SM2
 * window. Other options: "signaturemode". Answers QL_NEWSIGN_OK (the signed PDF at szDesFileName),
 * or the NewSignResultCode of the failing step: 2, 3, 100, 101, 110, 111, 8193, 12289, 12290;
 * after a failure past the rebuild szDesFileName holds the rebuilt prepared file. */
QL_API int QL_CDECL VN_SignPDF_New_MergeMutiSignature(
    const char* szSrcFileName, const char* szDesFileName, const char* szSignatureFileName,
    const char* szGifFileName, int nX, int nY, int nStartPage, int nEndPage, int nPosType,
    void* pReaderHandle, int nDataLength, void* pReserved, const char* szDigitalInfo1,
    const char* szDigitalInfo3, const char* szDigitalInfo2, const char* szSignerName,
    const char* szSignTime, int nDigitalInfo4, const char* szOptions);

/* --- seam seals --------------------------------------------------------------------------
 * The seal picture szGifFileName is cut into strips (nDirection 0 horizontal strips from the top,
 * 1 from the bottom, 2 vertical strips from the left, 3 from the right) and every page of
 * nStartPage..nEndPage gets one strip at (nX, nY), so that the pages laid edge to edge show the
 * seal: pages are counted in blocks of 30, each complete block carries one whole seal in 30
 * strips, the pages after the last complete block one more in as many strips as they are. Every
 * strip is a widget of its own ("/VNPerforationSignature(1)", version "V2.0"); all of them belong
 * to one signature. With nRotationMode 1 in the block the strips follow each page's rotation
 * relative to nStartPage's (a strip turned a quarter when the page is). A page range the document
 * does not have (a first page below 1, a last page before the first or after the last page), a
 * direction outside 0..3 and a strip that cannot be cut answer 2 and leave szDesFileName as it was. */

/* The first text of /VNDigitalInfo is szDigitalInfo1, then szDigitalInfo2, then szDigitalInfo3
 * (the seal text, also the signer name on the roads that read no certificate), then 1. With
 * "outmode" 1 or from 100 on no certificate is read: szSignerName receives szDigitalInfo3 and the
 * signature's /Name stays empty; otherwise the certificate is read through the SM2 reader (then
 * the key source's reader), or, in nSignatureMode 101, from "path|password" in szPin. "outmode" 2
 * runs the QR-code step (12 when it is not confirmed) and the multi-file list as
 * VN_SignPDF_New_MutiSignature does. szContentsFileName and szSignerName
 * receive texts without a terminating NUL. Answers QL_NEWSIGN_OK or the NewSignResultCode of the
 * failing step: 1, 2, 3, 12, 100, 101, 200, 403, 405, 12289, 12290, or the created-certificate
 * signer's code. What szDesFileName holds afterwards is as for VN_SignPDF_New_MutiSignature. */
QL_API int QL_CDECL VN_SignPDF_New_PerforationSignature(
    SignPDFParamEx* pParam, int nDirection, const char* szSrcFileName, const char* szDesFileName,
    char* szContentsFileName, const char* szGifFileName, int nX, int nY, int nStartPage, int nEndPage,
    int nReserved, void* pReaderHandle, int nDataLength, const char* szPin, const char* szDigitalInfo1,
    const char* szDigitalInfo3, const char* szDigitalInfo2, char* szSignerName, const char* szSignTime,
    const char* szOptions);

/* Second phase of a two-phase seam seal: rebuilds the update a first phase made with
 * VN_SignPDF_New_PerforationSignature (its block with nRotationMode 0 and the signature mode that
 * the option "signaturemode" gives here; the same source, seal, direction, position, pages, data
 * length, texts, signer name szSignerName, signing time and options) and splices in the
 * signature made outside, as VN_SignPDF_New_MergeMutiSignature does. Answers QL_NEWSIGN_OK or
 * 2, 3, 100, 101, 110, 111, 12289, 12290. */
QL_API int QL_CDECL VN_SignPDF_New_MergePerforationSignature(
    int nDirection, const char* szSrcFileName, const char* szDesFileName, const char* szSignatureFileName,
    const char* szGifFileName, int nX, int nY, int nStartPage, int nEndPage, int nReserved,
    void* pReaderHandle, int nDataLength, void* pReserved, const char* szDigitalInfo1,
    const char* szDigitalInfo3, const char* szDigitalInfo2, const char* szSignerName, const char* szSignTime,
    const char* szOptions);
/* --- find-text signatures ------------------------------------------------------------------
 * One seal at each position of pPositions, a QlHostArray of TextSignPosition the host filled from
 * its own text search (page from 1, the lower-left corner of the seal's widget in PDF units; the
 * positions of one page side by side), all of them widgets of one signature. Each widget covers
 * three quarters of the seal picture's size (x .. x + 3w/4, y .. y + 3h/4; on pages turned 90 or
 * 270 the box turns about its centre). nCentre 1 first moves every position in the host's array
 * by (-3w/8, -3h/8), so that each seal is centred on it; the array keeps the moved values, also
 * when the call then fails. A null or inconsistent array counts as empty. */

/* The find-text sibling of VN_SignPDF_New_MutiSignature, on its flow: szDigitalInfo3 is the seal
 * text ("@"-separated; also the signer name on the roads that read no certificate), the widgets'
 * /VNDigitalInfo is szDigitalInfo1|szDigitalInfo2|szDigitalInfo3|1. szSignerName is in and out:
 * the certificate step writes the signer's name into it without a terminating NUL, and the
 * signature's /Name is that name, or the host's text there when the step produced none. The
 * option "signmode" = "1011" (found after "outmode", or anywhere when there is none) reads the
 * certificate file, else through the key's CSP; only nIsDemo 10000 exactly takes the host's name
 * without reading a certificate. szContentsFileName receives the content file's path (no NUL).
 * Answers QL_NEWSIGN_OK or the NewSignResultCode of the failing step (2 also for an empty array
 * or a position on a page the document lacks, before anything is written); szDesFileName holds
 * what VN_SignPDF_New_MutiSignature leaves there. */
QL_API int QL_STDCALL VN_SignPDF_New_FindTXTSignature(
    SignPDFParamEx* pParam, QlHostArray* pPositions, const char* szSrcFileName, const char* szDesFileName,
    char* szContentsFileName, const char* szGifFileName, int nCentre, void* pReaderHandle, int nDataLength,
    const char* szPin, const char* szDigitalInfo1, const char* szDigitalInfo3, const char* szDigitalInfo2,
    char* szSignerName, const char* szSignTime, const char* szOptions);

/* Second phase of a two-phase find-text signing: rebuilds the update a first phase made with
 * VN_SignPDF_New_FindTXTSignature (its block holding "V2.1" and the same signature mode, the same
 * source, seal, positions as given before centring, nCentre, data length, texts, signer name,
 * signing time and options) and splices in the signature of szSignatureFileName as
 * VN_SignPDF_New_MergeMutiSignature does, with its options and codes. pReserved is not read. */
QL_API int QL_STDCALL VN_SignPDF_New_MergeFindTXTSignature(
    QlHostArray* pPositions, const char* szSrcFileName, const char* szDesFileName,
    const char* szSignatureFileName, const char* szGifFileName, int nCentre, void* pReaderHandle,
    int nDataLength, void* pReserved, const char* szDigitalInfo1, const char* szDigitalInfo3,
    const char* szDigitalInfo2, const char* szSignerName, const char* szSignTime, const char* szOptions);

/* --- seal and watermark deletion -----------------------------------------------------------
 * Both write the output beside its path and rename it into place when whole: on a failure the
 * output path keeps what it held (except 403 below). The source is never written; an output
 * naming the source is refused with 404. pReaderHandle is the PDF object reader's handle on the
 * source, and only the very file it opened is copied. */

/* Removes the seal whose widget is object nWidget from the /Annots of page nPage and, with
 * nMode 1, from the AcroForm's /Fields, as an incremental update after a copy of the source.
 * The widget, its appearance and its signature dictionary stay in the file, unreferenced: that
 * signature still verifies over its own range, and so do the earlier ones, though none covers
 * the whole file any more. With nMode 0 the field stays in /Fields. 0 done; 1 no temporary name;
 * 2 no temporary name for the AcroForm dump; 3 nMode 1 and the AcroForm does not list the
 * widget; 4 the page has no /Annots; 5 the old trailer cannot be read; 404 an unexpected failure
 * (also: the output names the source, the source cannot be copied or changed since the reader
 * opened it, the output cannot be written). */
QL_API int QL_STDCALL VN_SignPDF_New_DelSeal(const char* szSrcFileName, const char* szDesFileName, int nWidget,
                                             int nPage, int nMode, void* pReaderHandle);

/* Removes every /Subtype /Watermark annotation that pages nStartPage..nEndPage list by reference
 * from their /Annots, as one incremental update after a copy of the source. 0 done; 1 no
 * temporary name; 4 a page with watermarks has no /Annots; 5 / 6 the old trailer cannot be read
 * (linearized / other source); 403 no page of the range has a watermark (the output path then
 * holds an unchanged copy of the source); 404 an unexpected failure, as above. */
QL_API int QL_STDCALL VN_SignPDF_New_DelWaterMark(const char* szSrcFileName, const char* szDesFileName,
                                                  int nStartPage, int nEndPage, void* pReaderHandle);

/* --- comments -------------------------------------------------------------------------- */

/* One sticky-note comment of the host's array (2528 bytes; the element of the QlHostArray the
 * comment exports read, never write). Texts are NUL-terminated; szContents is in the ANSI code
 * page, the others are written as their 8-bit bytes. The floats are truncated toward zero; the
 * note's /Rect is [fLeft fBottom fRight fTop], its popup's [L+20 B+20 L+150 B+150]. */
typedef struct CommentRecord {
    int32_t nPage;   /* page that receives the comment (1 = first) */
    int32_t nObjNum; /* the comment to rewrite (rewrite arrays only) */
    char reserved1[16];
    float fLeft;
    float fBottom;
    float fTop;
    float fRight;
    char reserved2[200];
    char szAuthor[1024];
    char szContents[1024];
    char szCreationDate[40]; /* written whole as /CreationDate */
    char szNoteId[200];      /* /VNNoteID */
} CommentRecord;

#ifdef __cplusplus
static_assert(sizeof(CommentRecord) == 2528, "CommentRecord is 2528 bytes");
static_assert(offsetof(CommentRecord, nPage) == 0, "layout");
static_assert(offsetof(CommentRecord, nObjNum) == 4, "layout");
static_assert(offsetof(CommentRecord, reserved1) == 8, "layout");
static_assert(offsetof(CommentRecord, fLeft) == 24, "layout");
static_assert(offsetof(CommentRecord, fBottom) == 28, "layout");
static_assert(offsetof(CommentRecord, fTop) == 32, "layout");
static_assert(offsetof(CommentRecord, fRight) == 36, "layout");
static_assert(offsetof(CommentRecord, reserved2) == 40, "layout");
static_assert(offsetof(CommentRecord, szAuthor) == 240, "layout");
static_assert(offsetof(CommentRecord, szContents) == 1264, "layout");
static_assert(offsetof(CommentRecord, szCreationDate) == 2288, "layout");
static_assert(offsetof(CommentRecord, szNoteId) == 2328, "layout");
#endif

/* The comment exports write one incremental update after a copy of the source (put at the
 * output whole or not at all; the source is never written). pReaderHandle is the PDF object
 * reader's handle on the source, and only the very file it opened is copied. Each comment is a
 * Text annotation, its Popup and an appearance; each gets its own /NM. Codes: 0 done; 1 no
 * temporary name; 101 the source cannot be copied (also: the output names the source, or the
 * source changed since the reader opened it); 2 the old trailer cannot be read; 3 the page's
 * /Annots cannot be patched; 4 (AddCommentNormal) no GUID for the note id, (AddRewriteComment)
 * an object to rewrite has no /Contents string; 5 (AddRewriteComment) the trailer read after the
 * rewrites cannot be read; 404 an unexpected failure, an empty array, a float that is not finite
 * or outside the int range, the output cannot be written. */
QL_API int QL_STDCALL VN_SignPDF_New_AddCommentNormal(const char* szSrcFileName, const char* szDesFileName,
                                                      const char* szContents, int nNoteX1, int nNoteY1,
                                                      int nNoteX2, int nNoteY2, int nPopupX1, int nPopupY1,
                                                      int nPopupX2, int nPopupY2, const char* szAuthor, int nPage,
                                                      void* pReaderHandle);
/* A batch: records of one page are written with that page once (records of a page that are not
 * adjacent join its first group, in array order). */
QL_API int QL_STDCALL VN_SignPDF_New_AddComment(const char* szSrcFileName, const char* szDesFileName,
                                                const QlHostArray* pRecords, void* pReaderHandle);
/* Adds pAddRecords' comments and gives the comments pRewriteRecords name (nObjNum) the new text
 * szContents, in one update. Both arrays empty: 404. */
QL_API int QL_STDCALL VN_SignPDF_New_AddRewriteComment(const char* szSrcFileName, const char* szDesFileName,
                                                       const QlHostArray* pAddRecords,
                                                       const QlHostArray* pRewriteRecords, void* pReaderHandle);
/* --- picture watermarks ----------------------------------------------------------------- */

/* The newer picture watermarks put the GIF szPicFileName onto pages as /Subtype /Watermark
 * annotations, in one incremental update after a copy of the source (put at the output whole or
 * not at all; the source is never written; only the very file pReaderHandle opened is copied).
 * fOpacity is written as /CA and /ca with six decimals. Codes: 0 done; 1 no temporary name; 2
 * the picture cannot be read as a GIF; 4 the old trailer cannot be read (or names no /Root); 5
 * a page's /Annots cannot be patched (also: a page of the range is not in the document); 101
 * the source cannot be copied (also: the output names the source, or the source changed since
 * the reader opened it); 404 an unexpected failure, an opacity or scale that is not finite, a
 * rectangle outside the int range, the output cannot be written. */

/* One page: the picture as one image (its GIF's transparent colour masked) in the rectangle
 * [nX, nY, nX + w * fScale, nY + h * fScale] (w, h the picture's size, the sums truncated). */
QL_API int QL_STDCALL VN_SignPDF_New_AddWaterMarkByPic(const char* szPicFileName, const char* szSrcFileName,
                                                       const char* szDesFileName, int nX, int nY, float fOpacity,
                                                       int nPage, float fScale, void* pReaderHandle);
/* The same in the rectangle [nX, nY, nX + nWidth, nY + nHeight]. */
QL_API int QL_STDCALL VN_SignPDF_New_AddWaterMarkByPic_Fy(const char* szPicFileName, const char* szSrcFileName,
                                                          const char* szDesFileName, int nX, int nY,
                                                          float fOpacity, int nPage, int nWidth, int nHeight,
                                                          void* pReaderHandle);
/* Every page of nFirstPage..nLastPage, placed by nPlacement: 1 centred on (nX, nY) and shrunk by
 * an eighth on each side (turned about its centre on pages turned 90 or 270); 2 against the left
 * page edge, 3 against the right one, each vertically centred on nY. Another nPlacement marks no
 * page: the update holds the image alone and the call answers 0. nUnused1 and nUnused2 are not
 * read. */
QL_API int QL_STDCALL VN_SignPDF_New_AddWaterMarkByPic2(const char* szPicFileName, const char* szSrcFileName,
                                                        const char* szDesFileName, int nX, int nY, float fOpacity,
                                                        int nFirstPage, int nLastPage, int nUnused1,
                                                        void* pReaderHandle, int nPlacement, int nUnused2);
/* Every page of nFirstPage..nLastPage: the picture drawn as a seal appearance (8-bit image with
 * a soft mask) at fOpacity, in [nX, nY, nX + w * fScale, nY + h * fScale] shrunk by an eighth on
 * each side (turned about its centre on pages turned 90 or 270). */
QL_API int QL_STDCALL VN_SignPDF_New_AddWaterMarkByPicEx(const char* szPicFileName, const char* szSrcFileName,
                                                         const char* szDesFileName, int nX, int nY,
                                                         float fOpacity, int nFirstPage, int nLastPage,
                                                         float fScale, void* pReaderHandle);

/* --- the out-of-process PDF tool -------------------------------------------------------------
 * Each export joins its command word and arguments with "#*#" into one command line (integers
 * "%d", floats "%f" with six decimals and a "." whatever the locale) and starts the tool
 * "<ExcToolBaseFolder>/syswow64/vel-marin/VNPDFExcTool.exe", else the one under
 * "system32/vel-marin" (setting ExcToolBaseFolder, an absolute folder; the PATH is never
 * searched), with that line as its one argument, never through a shell. The call waits for the
 * tool without a time limit: a tool that never ends holds the calling thread for good. It answers
 * the tool's exit code, which on Linux is 0..255 (larger codes cannot pass), or an
 * ExcToolResultCode. A text that would change the line's fields (one holding "#*#", or ending in
 * "#*" before the next field), a null text, or a line over 4999 characters is refused with 440
 * and the tool is not started. */
enum ExcToolResultCode {
    QL_EXCTOOL_NOT_STARTED = 440, /* refused, the tool did not start, or it died without an exit code */
    QL_EXCTOOL_NO_FOLDER = 441,   /* ExcToolBaseFolder is empty or not absolute */
    QL_EXCTOOL_NOT_FOUND = 442    /* the tool is in neither folder */
};

/* "AddSignatureFromNormalTypeEx", szText3, szText1, szText2, n4, n5, f6, f7, n8, szText9, n10.
 * Also appends one line per step ("1........:<ms>" ...) to "Quillora.log" in the temporary
 * folder, which is never truncated. */
QL_API int QL_CDECL VN_SignPDF_New_AddSignatureFromNormalTypeEx(const char* szText1, const char* szText2,
                                                                const char* szText3, int n4, int n5, float f6,
                                                                float f7, int n8, const char* szText9, int n10);
/* "CaCheckSign", szText1, szText2, szText3, n4. */
QL_API int QL_CDECL VN_SignPDF_New_CaCheckSign(const char* szText1, const char* szText2, const char* szText3, int n4);
/* "VNGetPagesSealCountsEx", szText3, szText1, szText2, szText4, n5. */
QL_API int QL_CDECL VN_SignPDF_New_VNGetPagesSealCountsEx(const char* szText1, const char* szText2,
                                                          const char* szText3, const char* szText4, int n5);
/* "VNGetPagesSealCounts", szText1, szText2, szText3, n4. A count: every failure answers 0. */
QL_API int QL_CDECL VN_SignPDF_New_VNGetPagesSealCounts(const char* szText1, const char* szText2,
                                                        const char* szText3, int n4);
/* "VNGetAllTxt", szText3, szText1, szText2. */
QL_API int QL_CDECL VN_SignPDF_New_VNGetAllTxt(const char* szText1, const char* szText2, const char* szText3);

/* --- multi-file signing lists ------------------------------------------------------------ */

/* The last multi-file list a multi-signature call with a non-RSA QR-code key stored in this
 * process, as Base64 text. *pnLength receives its length in bytes; with a buffer (at least that
 * many bytes) the text is copied there without a terminating NUL. Call it with a null buffer
 * first to learn the length. 0 done; 1 no list stored yet (*pnLength is left as it was). */
QL_API int QL_CDECL VN_SignPDF_New_GetMultiFileSignatureInfo(char* pBuffer, int* pnLength);

/* --- QR-code signing ----------------------------------------------------------------------- */

/* Signs szData through the mobile-signing service: a QR code is shown in a modal dialog on the
 * calling thread until the user approves or refuses on the phone, presses Escape, or a minute
 * passes. szMobileMode "1" selects the company path, "2" the plain one; szAccount is the user's
 * account. On 0 the certificate and the signature value are copied into szCertificate and
 * szSignatureValue without a terminating NUL: the caller zero-fills both buffers and makes them
 * large enough. 101 the dialog was not confirmed (or a buffer is null); any other value is the
 * code of the failed QR picture request, and no dialog was shown. The buffers are written only
 * on 0. */
QL_API int QL_CDECL QRCodeShowVN_ForKWBDeleteSeal(const char* szData, const char* szMobileMode,
                                                  const char* szAccount, char* szCertificate,
                                                  char* szSignatureValue);

/* --- signatures from services ------------------------------------------------------------ */

/* An SM2 signature from the SM3 signature service, which knows the signer by szCertId. The data
 * (nDataLen bytes; mode 1004: the 40-character upper-case hexadecimal of its SHA-1) is digested
 * with SM3 bound to the public key of szCertBase64 (Base64 DER) through GM_Interface, and the
 * digest's Base64 is posted as a form to szBaseUrl followed directly by "signature.shtml".
 * Mode 1003 writes the service's signature value (Base64) to pOut; mode 1004 the Base64 of a
 * PKCS#7 around it in the RSA layout. The text goes to pOut without a terminating NUL: the caller
 * zero-fills a buffer large enough (a few kilobytes). 0 done; 4 the reply is not JSON; 11 the
 * SHA-1 failed; 12 the POST failed; 13 GM_Interface or an entry missing, or no reply; 14 the
 * public key unreadable or the service's "code" not "0"; 15 no digest or no signature (also a
 * null buffer or bad data); 113 the certificate of the reply does not decode; 114 no PKCS#7.
 * Any other mode answers itself at once, except 0, which answers 1. */
QL_API int QL_CDECL SignatureProvider_StandardEx(int nMode, const char* szBaseUrl, const char* szCertId,
                                                 const char* szCertBase64, const unsigned char* pData,
                                                 int nDataLen, unsigned char* pOut);

#ifdef __cplusplus
/* C++ hosts only. These two exports take standard-library string objects: host and library must
 * share one libstdc++ and its C++11 string ABI (the default since GCC 5). A host that cannot
 * promise that must not call them. */
#include <string>
#if defined(_GLIBCXX_USE_CXX11_ABI) && !_GLIBCXX_USE_CXX11_ABI
#error "Quillora's string exports need the C++11 string ABI"
#endif

/* Signatures of several documents through a QR-code scan with the customer app-signature
 * library. szParams is the app-parameter document (root "appparams"); szSrcData and szFileLen are
 * added to it as "srcdata" and "filelen". For each object of the library's reply, *pOutput gets
 * the Base64 of a "SignatureParams" document (the object's hash, its protected length, and the
 * 12290-character signature window of a PKCS#7 of at most 6144 bytes) followed by "|"; objects
 * done before a failure stay appended. szScratchFile is a path the call may create and delete
 * (two concurrent calls need two). 0 done; 1 GRXAppSignature missing; 2 VN_CreateQRCodeReq
 * missing; 3 it failed; 101 the dialog was not confirmed; 102 the reply is not XML; 103 no
 * "signatureobjects"; 104, 105, 106 an object without "org", "signed", "filelen" (in that order);
 * 113 the certificate does not decode; 114 no PKCS#7, or a larger one; 6 the scratch file cannot
 * be written, or an unexpected failure. */
QL_API int QL_CDECL VN_SignPDF_New_SignPDFMessage_ByService(const char* szParams, const char* szScratchFile,
                                                            const char* szSrcData, int nUnused,
                                                            const char* szFileLen, std::string* pOutput);

/* The same QR flow for the deletion of a seal: "qrtime" (milliseconds) and "qrdlgstyle" of the
 * parameters set the dialog's time-out and layout. *pSignature and *pCertificate receive the
 * library's two texts. 0 done; 1, 2, 3, 101 as above; 6 an unexpected failure. */
QL_API int QL_CDECL SignatureProvider_ForGRXDeleteSeal(const char* szSrcData, std::string params, int nUnused1,
                                                       int nUnused2, std::string* pSignature,
                                                       std::string* pCertificate);
#endif

#endif /* QUILLORA_QUILLORA_H */
