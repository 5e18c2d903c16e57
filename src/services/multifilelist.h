// The multi-file signing list (MultiFileSignList): the documents a signing service signs together
// after one QR-code scan. The list is the XML document "files" with one "file" per document, in
// the order they were added; a file's text is the Base64 of an entry document "HashParams" with
// "hashvalue" (Base64 of the document's SHA-1, or in mode 2 of the SHA-1 of that digest),
// "filelen" (the bytes hashed, decimal) and, once signed, "signdata" (the service's signature;
// after combination the upper-case hexadecimal of a signature-information document).
//
// The process keeps the last combined list (Base64 text) for VN_SignPDF_New_GetMultiFileSignatureInfo:
// one text behind a mutex, replaced by each store, never cleared.
#pragma once

#include <optional>
#include <string>

#include "port/markup.h"

namespace ql {

// Walking a list: loads the text and steps into its root "files" (0; 1 not XML; 2 no "files"),
// then each "file" element's text decodes to an entry positioned on its "HashParams" (false when
// it does not decode to one), whose children are read by name (nothing when missing).
int OpenMultiFileList(port::Markup& doc, const std::string& text);
bool LoadMultiFileEntry(port::Markup& entry, const std::string& fileText);
std::optional<std::string> MultiFileEntryValue(port::Markup& entry, const char* name);

// AddCurFileInfoToList: adds the document's entry unless one with its hash value is listed.
// `mode` is the caller's nSignatureMode: 0 hashes the whole file (its length is measured), 1 and 2
// the first `length` bytes; mode 2 lists the SHA-1 of the digest, taken once when added (earlier
// entries stay as written). An empty or unparsable list starts as an empty "files" document.
// 0 added or already listed; 1 the file cannot be opened; 2 no digest (the cipher library failed
// with every buffer size, or is missing); 4 the list has no "files" element; 5 mode 0 and the file
// cannot be measured. The list text changes only on 0.
int AddCurFileInfoToList(std::string& list, int mode, int length, const std::string& path);

// MultiFileCombinSignature: combines each entry's "signdata" with the certificate (Base64 DER)
// through the USB-key driver and writes the upper-case hexadecimal of the signature-information
// document ("signdata" = Base64 of the combined bytes, "certdata" = the certificate text) in its
// place. Entries that do not decode, or lack "HashParams" or "signdata", are skipped.
// 0 done; 1 the list is not XML; 2 no "files" element; 3 an entry holding "signdata" could not be
// combined (driver or entry missing, or the driver failed). The list text changes only on 0.
int MultiFileCombinSignature(std::string& list, const std::string& certificate);

// GetFileSignData: the "signdata" of the entry whose hash value, as upper-case hexadecimal, is
// the start of `key` (a longer key still matches; an empty hash value never does).
// 0 found; 1 the decoded list is not XML; 2 no "files" element; 3 no such entry with "signdata".
int GetFileSignData(const std::string& listBase64, const std::string& key, std::string& signData);

// The process's last multi-file list.
void StoreLastMultiFileList(const std::string& listBase64);
// False when no list has been stored in this process.
bool LastMultiFileList(std::string& listBase64);

// What VN_SignPDF_New_GetMultiFileSignatureInfo does: *pnLength receives the length of the last
// list's text and, when `pBuffer` is not null, the text is copied there without a NUL (the buffer
// must hold that many bytes). 0 done; 1 no list stored (or no length pointer), *pnLength untouched.
int GetMultiFileSignatureInfo(char* pBuffer, int* pnLength);

}  // namespace ql
