// The QR-code entry points of the signing flows. Each dialog flow asks its service for a QR picture
// (written to a temporary file that is deleted once the flow ends, on every path), shows it in the
// QR-code dialog until the user acts on the phone, and hands back the results only when the dialog
// was confirmed: 0 with the results; the picture request's own code (no dialog is shown); 101 when
// the dialog ends any other way (cancelled, refused, timed out; the outputs untouched). Time-out
// and layout are the dialog's defaults (60000 ms, layout 0: no close button).
// GetQRCodeSign sends the government signing request for a whole multi-file list, without a
// dialog, and hands back the signed list and the signer's certificate (Base64 DER), through one
// synchronous exchange of a fresh government client.
#pragma once

#include <string>

namespace ql {

// 0 ok; 1 the list is not XML; 2 no "files" element; 4 no hash to sign; 5 request or reply
// failure; 6 the service's error code. The outputs are written only on 0.
int GetQRCodeSign(const std::string& list, std::string& signedList, std::string& certificate,
                  const std::string& tragerSn, const std::string& uniscid, const std::string& entname);

// The government QR flow: a QR picture in a temporary file, the not-RSA flag (1 unless the
// certificate type is exactly "rsa"; written before the dialog runs), the dialog in mode 0. 0 with
// the three identity texts; the picture request's own code (no dialog); 101 when the dialog ends
// any other way than confirmed (outputs untouched). The picture file is deleted on every path.
int QRCodeShow(std::string& tragerSn, std::string& uniscid, int& notRsa, std::string& entname);

// The mobile-signing flow: the client prepared for the mobile mode ("1" company create-sign, "2"
// plain; its answer is not looked at, so another mode fails at the picture request), a signing
// event for `data` with its picture, the dialog in mode 1. On 0 the certificate and the signature
// value of the signed result.
int QRCodeShowVN(const std::string& data, const std::string& mobileMode, const std::string& account,
                 std::string& certificate, std::string& signatureValue);

// The mobile-shield flow: the shield's base URL, sign data, user and company ids, a QR picture and
// id, the dialog in mode 103. On 0 the certificate information and the signature.
int QRCodeShowVN_ForShouJiDun(const std::string& shieldUrl, const std::string& signData, const std::string& userId,
                              const std::string& companyId, std::string& certInfo, std::string& signature);

}  // namespace ql
