// CXRDSignature: the client of the cloud QR-signing service. The library registers a signing
// event carrying the document hash, shows its QR picture, waits for the user's confirmation with
// a long-connection request and then fetches the signature value and the signer's certificate.
// Every request is the base URL (setting "CloudQrServiceUrl", read at each request), a path, "?"
// and a query signed with the application secret (BuildSignedQuery, key "sign"), posted by
// PostDataByHttp11 without a body; the request target carries the data list's brackets and
// quotation marks as %XX. The secret is never sent or logged, the long-connection request is
// logged by its path, and every reply file is deleted before a call returns.
#pragma once

#include <string>

namespace ql {

class CXRDSignature {
public:
    CXRDSignature() = default;
    ~CXRDSignature();
    CXRDSignature(const CXRDSignature&) = delete;
    CXRDSignature& operator=(const CXRDSignature&) = delete;

    int SetAppKey(const std::string& key);
    int SetAppSecret(const std::string& secret);
    void SetAccount(const std::string& account) { m_account = account; }
    // The upper-case hexadecimal of the document hash.
    void SetData(const std::string& data) { m_data = data; }

    // Registers the event; its QR picture goes to a new temporary file whose path the caller
    // receives and owns. 0 ok; 1 the POST failed; 2 reply unreadable; 3 reply not JSON; 4 errCode
    // not "200"; 5 the picture cannot be written (no file is left).
    int GetSignQRImg(std::string& eventId, std::string& picturePath);
    // The long-connection request for the event, then GetSignData with its access token.
    // 1 to 4 as GetSignQRImg for the long-connection request (1 ends the dialog); otherwise the
    // result of GetSignData.
    int GetSignReslut(const std::string& eventId, std::string& certificate, std::string& signature);
    // 0 ok; 11 the POST failed; 12 reply unreadable; 13 reply not JSON; 14 errCode not "200";
    // 15 stampResult does not decode to JSON. The outputs are written only on 0.
    int GetSignData(const std::string& accToken, std::string& certificate, std::string& signature);

private:
    std::string m_account;
    std::string m_appKey;
    std::string m_secret;  // enters every request's signature; never sent or logged
    std::string m_data;
};

}  // namespace ql
