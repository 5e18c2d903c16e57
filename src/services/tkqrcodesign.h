// CTKQRCodeSign: the client of three services with which a user signs by scanning a QR code:
//   - the government authentication service (JSON envelopes): the QR picture and id ("003"), the
//     scan status with the user's identity ("004"), and the signatures of a multi-file list ("002");
//   - the mobile-signing service (queries with an MD5 signature, sent by POST without a body): a
//     signing event with its QR picture, then the signed result;
//   - the mobile-shield service (SHA-1-signed form posts): a QR picture and id, then the result.
// Each call is one synchronous exchange (two for the mobile-signing result), so the QR-code dialog
// polls a status once per tick on a fresh client. Service addresses, system and authorisation
// codes, application keys and secrets come from the settings (GovQrServiceUrl, GovQrSysCode,
// GovQrAuthCode, MobileSignServiceUrl, MobileSignAppKey, MobileSignAppSecret, MobileShieldKeyId,
// MobileShieldKeySecret); an empty address sends nothing and the request answers its POST-failure
// code. No secret, access token, request body or digested text reaches a log; every reply file is
// deleted before a call returns. All texts are 8-bit texts of the ANSI code page.
#pragma once

#include <string>

#include "services/govenvelope.h"

namespace ql {

class CTKQRCodeSign {
public:
    // The government service's URL, system and authorisation codes from the settings, the fixed
    // protocol values, every other field empty.
    CTKQRCodeSign();
    ~CTKQRCodeSign();
    CTKQRCodeSign(const CTKQRCodeSign&) = delete;
    CTKQRCodeSign& operator=(const CTKQRCodeSign&) = delete;

    // --- government authentication service ---

    // The QR picture ("003") written to `picturePath`; keeps the QR id and certificate type.
    // 0 ok; 1 reply unreadable; 2 errorCode not "0"; 3 picture not written; 4 reply not JSON;
    // 5 the POST failed.
    int GetQRCodeImg(const std::string& picturePath);
    // Whether the QR id's user has confirmed ("004"); keeps tragerSn, uniscid and entname.
    // 0 confirmed; 1 errorCode not "0" (refused); 2 not finished yet (operflag "1"); 3 reply
    // unreadable or not JSON; 5 the POST failed.
    int GetQRCodeStatus();
    // Sends the hashes of a multi-file list ("002") and writes the signatures back into it: the
    // i-th signature goes to the i-th entry whose "HashParams" holds a "hashvalue".
    // 0 ok; 1 the list is not XML; 2 no "files" element; 4 no entry yields a hash; 5 the POST
    // failed or the reply is not JSON; 6 errorCode not "0". The outputs are written only on 0.
    int QRCodeSign(const std::string& list, std::string& signedList, std::string& licenceEntity);

    int SetQRID(const std::string& qrId);
    // The identity QRCodeSign sends (what GetQRCodeStatus kept on another client).
    void SetIdentity(const std::string& tragerSn, const std::string& uniscid, const std::string& entname);
    std::string GetQRID() const { return m_qrId; }
    std::string GetTragerSn() const { return m_tragerSn; }
    std::string GetUniscid() const { return m_uniscid; }
    std::string GetEntname() const { return m_entname; }
    std::string GetCertType() const { return m_certType; }

    // --- mobile-signing service ---

    // Mode "1" the company create-sign path, "2" the plain one. 0 prepared; 1 another mode (the
    // other addresses are set, the create-sign address stays empty).
    int InitAppEnverionment(const std::string& mode, const std::string& account);
    // A signing event for `data` with its QR picture written to `picturePath`.
    // 0 ok; 1 reply unreadable; 2 code neither "200" nor "820000"; 3 picture not written; 4 reply
    // not JSON; 5 the POST failed; 11, 12 the UTF-8 conversion failed; 13 the digest failed.
    int GetQRCodeImgVN(const std::string& data, const std::string& picturePath, std::string& eventId);
    // The event's result; on 0 the certificate and signature value are kept.
    // 0 signed; 1 a code neither "200" nor "820000"; 11 first POST failed (a pending event's held
    // request ends so); 2 first reply unreadable; 4 first reply not JSON; 5 digest failed;
    // 6 second POST failed; 7 second reply unreadable; 9 second reply not JSON; 10 stampResult
    // is not JSON.
    int GetQRCodeStatusVN(const std::string& eventId);

    // --- mobile-shield service ---

    // The base URL (its request paths are appended as they are), the sign data, user id and
    // company id. Answers 0.
    int SetShouJiDunParams(const std::string& baseUrl, const std::string& signData, const std::string& userId,
                           const std::string& companyId);
    // The QR picture written to `picturePath`. 0 ok; 2 digest failed; 3 the POST failed; 4 reply
    // unreadable or not JSON; 5 status not "2000"; 6 qrimage or qrid empty, or the picture could
    // not be written; 404 an exception was caught.
    int GetQRCodeImgVN_ShouJiDun(const std::string& picturePath, std::string& qrId);
    // The QR id's result; on 0 the certificate information and signature are kept.
    // 0 signed; 2, 3, 4, 5 as above; 6 certinfo or signature empty (not signed yet); 404.
    int GetQRCodeStatusVN_ShouJiDun(const std::string& qrId);

    // What the mobile-signing and mobile-shield results kept.
    std::string GetResultCert() const { return m_resultCert; }
    std::string GetResultSignValue() const { return m_resultSignValue; }

private:
    // Posts a government request: the header from the fields, the content given, the reply parsed.
    GovPostResult PostGovRequest(const char* name, const char* businessType, GovMembers content, Json::Value& reply);

    // In the order of the service protocol's field table.
    std::string m_serviceUrl;   // government service; mobile-shield base URL after SetShouJiDunParams
    std::string m_sysCode;
    std::string m_authCode;     // secret: never logged
    std::string m_sign = "sign";
    std::string m_qrType = "1101";
    std::string m_version = "1";
    std::string m_retType = "1";
    std::string m_qrId;
    std::string m_tragerSn;
    std::string m_uniscid;
    std::string m_entname;
    std::string m_certType;
    std::string m_appKey;       // mobile signing
    std::string m_account;
    std::string m_showInfo;
    std::string m_appSecret;    // secret: never logged
    std::string m_createSignUrl;
    std::string m_longUserCheckUrl;
    std::string m_scanResultUrl;
    std::string m_resultCert;
    std::string m_resultSignValue;
    std::string m_userId;       // mobile shield
    std::string m_signData;
    std::string m_companyId;
};

}  // namespace ql
