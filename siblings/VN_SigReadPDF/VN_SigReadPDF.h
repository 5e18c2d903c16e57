/* The PDF object reader: libVN_SigReadPDF.so, over libqpdf.
 *
 * The library never parses a PDF itself. A host opens the source PDF with VN_SigReadPDF_Open and
 * passes the handle into the operations; the operations ask the reader, through the entries below,
 * for object texts written into files whose paths they choose, patch those texts and append their
 * own update. For the older interface the host has the reader prepare the fixed work files
 * (VN_SigReadPDF_Prepare...) before it calls an operation. Every entry is cdecl, extern "C", and
 * answers an int status (VN_SIGREAD_OK or one of the codes below); no exception leaves an entry.
 *
 * The dump contract (what every writer of object texts stands on):
 *
 *  1. An object dump is "N G obj\n", the object's text, "\nendobj\n", nothing before or after:
 *     the first byte is the first digit of N. A stream object is dumped as its dictionary alone
 *     (no "stream" keyword, no data). One serializer writes every dump and every dictionary text:
 *     dictionaries "<< /Key value ... >>" with their entries in the byte order of the keys and
 *     direct null entries left out, arrays "[ a b ... ]", references "n g R" exactly so (one
 *     blank between the parts), names in their #xx form where needed, numbers as stored,
 *     and every string in hex form "<...>" (upper-case digits), so that no dump holds a
 *     parenthesis, a NUL or a "/" inside a string that a text patcher could take for syntax.
 *     Objects inside object streams are dumped like any other.
 *  2. The trailer dump is the dictionary text (no "obj" header) of the section that the file's
 *     final startxref points to, read at that offset: the classic trailer dictionary, or the
 *     cross-reference stream's dictionary (with its /Type /XRef, /W, /Index..., without its
 *     data), followed by "\n". The previous offset an entry reports is that final startxref
 *     value. For a linearized file this is the first-page section.
 *  3. The annotation-array dump is written only when the page's /Annots is an indirect
 *     reference. An output file that an entry does not write (no indirect /Annots, no AcroForm,
 *     no watermark, any failure) is deleted if it exists, so no caller patches a stale dump; a
 *     failing entry writes none of its files. A page out of range writes no file and answers
 *     VN_SIGREAD_ERR_PAGE.
 *  4. Rotation: the page's /Rotate, inherited through the page tree, normalised to 0, 90, 180 or
 *     270 (a value that is not a multiple of 90 counts as 0). Page size: the /MediaBox as stored
 *     (inherited, before /Rotate), width and height as |x2 - x1| and |y2 - y1| truncated to int.
 *  5. Watermarks are the annotations of /Subtype /Watermark in the page's /Annots; the list file
 *     holds one entry per watermark, the reference "n g R" as the /Annots dump writes it, ended by
 *     "|". Annotations written inline in /Annots have no reference and are not listed.
 *  6. Refused at VN_SigReadPDF_Open with a clear code, never half-read: encrypted files
 *     (VN_SIGREAD_ERR_ENCRYPTED), files that could only be read by reconstructing a damaged
 *     cross-reference (VN_SIGREAD_ERR_DAMAGED), files of 2 GiB or more (VN_SIGREAD_ERR_TOO_LARGE).
 *     Also refused as damaged: a file with an object that qpdf could not read where the table
 *     says, or whose syntax it had to repair, among those read at opening (catalog, page tree).
 *     Such an object met later makes that entry, and every later one on the same handle, fail
 *     with VN_SIGREAD_ERR_DAMAGED, writing none of its files.
 *  7. Only a regular file is opened: a FIFO, a device or a folder is refused with
 *     VN_SIGREAD_ERR_OPEN at once (the open never waits for a writer). The handle records the
 *     opened file's identity (device, inode, size, modification time), so that a writer copies
 *     the very file whose objects it was given (VN_SigReadPDF_GetSourceIdentity).
 *  8. An object asked for by number (GetCommentContens, VN_SigReadPDF_GetObjectText) is its
 *     text alone, written by the same serializer, without the "N G obj" header and "endobj":
 *     "<< ... >>" for a dictionary, "[ ... ]" for an array (a stream, or an object of any
 *     other kind, is not given). The generation is that of the object's current cross-reference entry; a writer
 *     that rewrites the object in an update writes it under that generation.
 *
 * Pages are counted by walking the page tree from the catalog (the final section's /Root),
 * kids in order. A tree that readers would have to repair (a loop, a kid that is missing, not a
 * dictionary or not an object of its own) is refused as damaged: its page numbers are not sure.
 *
 * The handle holds the parsed object table and the page list, never stream data: memory does
 * not grow with the size of the streams of the file. One handle serves one thread at a time.
 * Paths are 8-bit, NUL-terminated. Files are written with mode 0600, replacing what was there.
 */
#ifndef VN_SIGREADPDF_H
#define VN_SIGREADPDF_H

#ifdef __cplusplus
extern "C" {
#endif

/* The entries are the library's only exports; callers built with hidden visibility still see
 * them as outside symbols. */
#if defined(__GNUC__)
#define VN_SIGREAD_API __attribute__((visibility("default")))
#else
#define VN_SIGREAD_API
#endif

/* Status codes of every entry. */
#define VN_SIGREAD_OK 0
#define VN_SIGREAD_ERR_ARGUMENT 1     /* null handle, null pointer or bad length */
#define VN_SIGREAD_ERR_OPEN 2         /* the PDF cannot be opened or read */
#define VN_SIGREAD_ERR_NOT_PDF 3      /* not a PDF: no header, no startxref, no usable section */
#define VN_SIGREAD_ERR_DAMAGED 4      /* readable only by repair (cross-reference, objects, page
                                         tree) or with bytes before the header */
#define VN_SIGREAD_ERR_ENCRYPTED 5    /* the file is encrypted */
#define VN_SIGREAD_ERR_TOO_LARGE 6    /* the file is 2 GiB or more */
#define VN_SIGREAD_ERR_PAGE 7         /* page number out of range */
#define VN_SIGREAD_ERR_OBJECT 8       /* no such object, or not of the kind asked for */
#define VN_SIGREAD_ERR_WRITE 9        /* an output file cannot be written */
#define VN_SIGREAD_NOT_PRESENT 10     /* nothing to write (no AcroForm, no watermark, ...) */
#define VN_SIGREAD_ERR_TEMP_FOLDER 11 /* no usable temporary folder */
#define VN_SIGREAD_ERR_BUFFER 12      /* the caller's buffer is too small; the length says how big */
#define VN_SIGREAD_ERR_INTERNAL 13    /* an unexpected failure inside the reader */
#define VN_SIGREAD_ERR_CHANGED 14     /* the file the handle reads was changed after opening */

/* ---- The handle ------------------------------------------------------------------------- */

/* Opens a PDF for reading. Answers the handle, or null with *pnError (when not null) set to the
 * code; on success *pnError is VN_SIGREAD_OK. The file is never written. */
VN_SIGREAD_API void* VN_SigReadPDF_Open(const char* szPdfPath, int* pnError);

/* Releases a handle from VN_SigReadPDF_Open; null is ignored. */
VN_SIGREAD_API void VN_SigReadPDF_Close(void* pReaderHandle);

/* Sets *pnCount to the number of pages (leaves it alone on failure). */
VN_SIGREAD_API int VN_SigReadPDF_GetPageCount(void* pReaderHandle, int* pnCount);

/* What a writer needs to refuse a file or adapt its update to it. */
typedef struct VN_SigReadPDF_Facts {
    int bXRefStream;       /* the final section (at the final startxref) is a cross-reference stream */
    int bHybrid;           /* the final section is a table whose trailer has /XRefStm */
    int bLinearized;       /* the file starts with a linearization dictionary */
    int bEncrypted;        /* the trailer has /Encrypt (such files are refused by Open) */
    int nMaxObjectNumber;  /* the highest object number of any cross-reference entry */
    int nTrailerSize;      /* /Size of the final section's dictionary */
    int nStartXRef;        /* the final startxref value: the previous offset of an update */
    int nPageCount;        /* number of pages */
    int bHasAcroForm;      /* the catalog has /AcroForm */
    long long nFileSize;   /* length of the file in bytes */
    int bFieldsIndirect;   /* the AcroForm's /Fields is a reference to an array object, so the
                              AcroForm dump shows "/Fields n g R", not the array */
} VN_SigReadPDF_Facts;

/* Fills *pFacts for an open handle. */
VN_SIGREAD_API int VN_SigReadPDF_GetFacts(void* pReaderHandle, VN_SigReadPDF_Facts* pFacts);

/* The identity of the file a handle was opened on, recorded at opening. */
typedef struct VN_SigReadPDF_SourceIdentity {
    unsigned long long nDevice;
    unsigned long long nInode;
    long long nSize;
    long long nModifiedNs;  /* modification time, nanoseconds since 1970 */
} VN_SigReadPDF_SourceIdentity;

/* Fills *pIdentity with what was recorded at opening. Answers VN_SIGREAD_ERR_CHANGED (and still
 * fills it) when the file the handle reads no longer has that size and modification time: it was
 * written in place after opening, and what the handle dumps may not be what a copy of it holds. */
VN_SIGREAD_API int VN_SigReadPDF_GetSourceIdentity(void* pReaderHandle, VN_SigReadPDF_SourceIdentity* pIdentity);

/* Fills what can be learned of a file without opening a handle, also for files that Open
 * refuses: answers the code Open would answer, and sets bEncrypted, nFileSize and, when the
 * final section can be read, bXRefStream, bHybrid, bLinearized, nTrailerSize and nStartXRef
 * (the rest stay 0). */
VN_SIGREAD_API int VN_SigReadPDF_ProbeFacts(const char* szPdfPath, VN_SigReadPDF_Facts* pFacts);

/* ---- The entries of the library -------------------------------------------------------- */

/* zlib (RFC 1950) compression. With pDest null (and *pnDestLen preset 0) sets *pnDestLen to the
 * capacity needed; with a buffer of *pnDestLen bytes compresses and sets *pnDestLen to the
 * compressed length. */
VN_SIGREAD_API int UserCompress(const void* pSrc, int nSrcLen, void* pDest, int* pnDestLen);

/* Writes the page object of page nPage (1-based), the catalog and the trailer dump, and, when
 * the page's /Annots is an indirect reference, that array object (else deletes szAnnotsPath);
 * sets *pnPrevOffset to the final startxref. A null path skips that file. */
VN_SIGREAD_API int VN_SignPDF_New_OnUserGetObjData(int nPage, int* pnPrevOffset,
                                                   const char* szPageObjPath,
                                                   const char* szCatalogPath,
                                                   const char* szTrailerPath,
                                                   const char* szAnnotsPath, void* pReaderHandle);

/* As above, without the annotation-array file. */
VN_SIGREAD_API int OnUserGetObjData(int nPage, int* pnPrevOffset, const char* szPageObjPath,
                                    const char* szCatalogPath, const char* szTrailerPath,
                                    void* pReaderHandle);

/* Writes the document's AcroForm object (the catalog's /AcroForm when it is an indirect
 * reference) into szOutPath; no AcroForm: deletes the file and answers VN_SIGREAD_NOT_PRESENT.
 * An AcroForm written inline in the catalog has no object of its own: the file holds the
 * catalog object instead, whose text carries the AcroForm dictionary. */
VN_SIGREAD_API int VN_SignPDF_New_GetSigFlags(const char* szOutPath, void* pReaderHandle);

/* Sets *pnDegrees to the page's rotation: 0, 90, 180 or 270. */
VN_SIGREAD_API int GetPageRotation(int nPage, int* pnDegrees, void* pReaderHandle);

/* Sets *pnWidth and *pnHeight to the page's /MediaBox size (inherited, before /Rotate). */
VN_SIGREAD_API int UserGetCurrentPageSize(int nPage, int* pnWidth, int* pnHeight,
                                          void* pReaderHandle);

/* The dictionary text of object nObjNum (generation of its current entry), without the "obj"
 * header. With pBuffer null sets *pnLength to the text's length; with a buffer of *pnLength
 * bytes (callers give length + 1, zeroed) copies the text and a NUL when there is room. */
VN_SIGREAD_API int GetCommentContens(int nObjNum, char* pBuffer, int* pnLength,
                                     void* pReaderHandle);

/* The text of object nObjNum when it is a dictionary or an array (clause 8), by the two-call
 * protocol of GetCommentContens; *pnGeneration (when not null) receives the object's generation.
 * Any other kind of object, or none: VN_SIGREAD_ERR_OBJECT. */
VN_SIGREAD_API int VN_SigReadPDF_GetObjectText(void* pReaderHandle, int nObjNum, char* pBuffer,
                                               int* pnLength, int* pnGeneration);

/* Writes the page's watermark list ("n g R|" per watermark annotation); no watermark: deletes
 * the file and answers VN_SIGREAD_NOT_PRESENT. */
VN_SIGREAD_API int GetPDFWaterMarkByPage(int nPage, const char* szOutPath, void* pReaderHandle);

/* ---- Work files of the older interface, in the temporary folder -------------------------- */
/* Each writes under the temporary folder of the library's rule ($TMPDIR, else
 * /tmp/quillora-<uid>/) and sets *pnPrevOffset (when not null) to the final startxref. */

/* Page-numbered dumps of page nPage: "TMP_REWRITEOBJ<n>", "TMP_CATALOGOBJ<n>", "TMP_TAILER<n>",
 * and "VN_PDF_SDK_TMP_ANNOTS_PATH<n>" when the page's /Annots is indirect (else deleted). */
VN_SIGREAD_API int VN_SigReadPDF_PreparePageDumps(void* pReaderHandle, int nPage,
                                                  int* pnPrevOffset);

/* The same for page nPage under the plain names "TMP_REWRITEOBJ", "TMP_CATALOGOBJ" and
 * "TMP_TAILER" (the annotation array still goes to "VN_PDF_SDK_TMP_ANNOTS_PATH<n>"), for the
 * operations that read the plain names directly. */
VN_SIGREAD_API int VN_SigReadPDF_PreparePlainDumps(void* pReaderHandle, int nPage,
                                                   int* pnPrevOffset);

/* The AcroForm dump "VN_PDF_SDK_TMP_SIGFLAGS_PATH" (deleted, VN_SIGREAD_NOT_PRESENT, when the
 * document has none). */
VN_SIGREAD_API int VN_SigReadPDF_PrepareAcroForm(void* pReaderHandle);

/* "TMP_XOBJ": the page's /XObject resource dictionary when it is an object of its own (the
 * page's own /Resources, followed when it is a reference). Sets *pbIndirect to 1 when written;
 * otherwise deletes the file, sets 0 and answers VN_SIGREAD_NOT_PRESENT. */
VN_SIGREAD_API int VN_SigReadPDF_PrepareXObject(void* pReaderHandle, int nPage, int* pbIndirect);

/* For the QR-code image: the page's content stream object (the last one when /Contents is an
 * array) as an object dump into "TMP_CATALOGOBJ", and its decoded data into
 * "TMP_PDF_STREAM_DATA". No /Contents: both deleted, VN_SIGREAD_NOT_PRESENT. */
VN_SIGREAD_API int VN_SigReadPDF_PreparePageContent(void* pReaderHandle, int nPage);

#ifdef __cplusplus
}
#endif

#endif /* VN_SIGREADPDF_H */
