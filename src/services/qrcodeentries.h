// The QR-code entry points of the signing flows. GetQRCodeSign sends the government signing
// request for a whole multi-file list, without a dialog, and hands back the signed list and the
// signer's certificate (Base64 DER), through one synchronous exchange of a fresh government client.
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

}  // namespace ql
