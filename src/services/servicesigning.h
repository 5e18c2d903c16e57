// The service signing exports' work: signatures from the customer app-signature library through
// a QR-code scan, outside the PDF signing operations.
//   SignPDFMessageByService: the library signs one or more documents whose hashes the host
//     prepared; for each object of its reply ("signatureobjects" of "signatureobject" holding
//     "org", "signed", "filelen" in this order) the output gets the Base64 of a
//     "SignatureParams" document (hash, protected length, the 12290-character signature window
//     of a PKCS#7 made from the raw signature and the certificate) followed by "|".
//   ForGRXDeleteSeal: the same QR flow for a seal deletion; the two texts as the library gives
//     them.
// The QR picture is deleted when the dialog has ended, on every path; the scratch file of each
// window is deleted once read back. Neither the parameters nor the reply reach the log.
#pragma once

#include <string>
#include <vector>

namespace ql {

// One "signatureobject" of the library's reply.
struct SignatureObject {
    std::string org, signedText, fileLen;
};

// The reply's objects in order: 0 when all are whole (also when there is none); 102 not XML;
// 103 no "signatureobjects"; 104 to 106 the first object without "org", "signed" or "filelen"
// (each searched forward from the one before), `objects` then holding those before it.
int ParseSignatureObjects(const std::string& reply, std::vector<SignatureObject>& objects);

// 0 done (nothing appended when the reply holds no object); 1, 2, 3 the library, its entry, its
// request (services/appqrflow.h); 101 dialog not confirmed; 102 the reply is not XML; 103 no
// "signatureobjects"; 104 to 106 an object without "org", "signed", "filelen"; 113 the
// certificate does not decode; 114 no PKCS#7, or one too large for the window (above 6144
// bytes); 6 the scratch file cannot be written or read back. Objects done before a failure stay
// appended.
int SignPDFMessageByService(const char* params, const char* scratchPath, const char* srcData,
                            const char* fileLength, std::string& output);

// 0 with `signature` and `certificate` set (result texts 2 and 1 of the dialog); 1, 2, 3, 101 as
// above, the outputs untouched. "qrtime" and "qrdlgstyle" of the parameters set the dialog's
// time-out and layout.
int SignatureProviderForGRXDeleteSeal(const char* srcData, std::string params, std::string& signature,
                                      std::string& certificate);

}  // namespace ql
