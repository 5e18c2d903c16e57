#include "signing/digestroad.h"

#include <cstring>
#include <string>
#include <vector>

#include "bindings/ordvanedriver.h"
#include "crypto/der.h"
#include "crypto/digests.h"
#include "foundation/base64.h"
#include "foundation/digesthex.h"
#include "foundation/options.h"
#include "foundation/signinfo.h"
#include "oldapi/projectname.h"
#include "services/multifilelist.h"
#include "services/qrcodeentries.h"
#include "signers/pfxsigners.h"
#include "signing/signature_output.h"
#include "signing/signer.h"

namespace ql {

const uint8_t kSha1DigestInfoPrefix[15] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                                           0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};

namespace {

const char kName[] = "VN_SignPDF_New_SignPDFMessage";
constexpr int kSignatureBufferSize = 4096;

std::vector<uint8_t> DigestInfoOf(const std::vector<uint8_t>& sha1) {
    std::vector<uint8_t> info(sizeof kSha1DigestInfoPrefix + sha1.size());
    std::memcpy(info.data(), kSha1DigestInfoPrefix, sizeof kSha1DigestInfoPrefix);
    if (!sha1.empty()) std::memcpy(info.data() + sizeof kSha1DigestInfoPrefix, sha1.data(), sha1.size());
    return info;
}

// Key type 201 (key source 2016 in modes 0 and 1): the multi-file list's entry for D2 and the
// caller's certificate as a signature-information document, written as its Base64; no stamp.
int ListEntryRoad(RoadCall& call, const std::vector<uint8_t>& d2) {
    std::string list;
    if (!FindOption(call.options, "multifileinfo", list)) {
        call.log("%s...2.2:option multifileinfo missing", kName);
        return kSignDriverSizeFailed;
    }
    std::string entry;
    int rc = GetFileSignData(list, HexUpper(d2.data(), d2.size()), entry);
    if (rc != 0) {
        call.log("%s...2.3:no entry of the multi-file list for the digest %d", kName, rc);
        return kSignDriverSigningFailed;
    }
    std::string certData;
    if (call.cert) {
        std::vector<uint8_t> der = call.cert->Der();
        certData = Base64Encode(der.data(), der.size());
    }
    call.textWindow = true;
    return WriteSignInfoOutput(*call.param, BuildSignInfoDocument(entry, certData), false, true, call.contentFile,
                               call.log);
}

// Wraps a returned raw signature and certificate into a PKCS#7 within the signature buffer.
// 0 with `der`; 114 when the builder fails or the container would not fit.
int WrapReturnedSignature(const port::CertContext& cert, const std::string& signature, std::vector<uint8_t>& der) {
    if (signature.empty()) return kSignDerBuildFailed;
    DerBuffer sig, container;
    sig.length = static_cast<uint32_t>(signature.size());
    sig.bytes = new uint8_t[signature.size()];
    std::memcpy(sig.bytes, signature.data(), signature.size());
    int rc = BuildPKCS7SignedData(container, cert, sig);
    FreeDerBuffer(sig);
    if (rc != 0 || container.length == 0 || container.length > static_cast<uint32_t>(kSignatureBufferSize)) {
        FreeDerBuffer(container);
        return kSignDerBuildFailed;
    }
    der.assign(container.bytes, container.bytes + container.length);
    FreeDerBuffer(container);
    return 0;
}

// Out mode 3: the QR-code client signs a text made of the 35 bytes that start with D1 (its 40
// hexadecimal digits and 30 "0"); the returned certificate wraps the returned signature. Stamped
// by RFC 3161 only. 11 no "usertype"; 12 no "appaccount" after it; 1 the client; 113; 114.
int QrCodeRoad(RoadCall& call) {
    std::string userType, appAccount;
    if (!FindOption(call.options, "usertype", userType)) {
        call.log("%s...B5:option usertype missing", kName);
        return kSignRequestNotOpened;
    }
    if (!FindNextOption(call.options, "appaccount", appAccount)) {
        call.log("%s...B5:option appaccount missing after usertype", kName);
        return kSignOptionMissing;
    }
    std::vector<uint8_t> d1Block(35, 0);
    std::memcpy(d1Block.data(), call.digest.data(), call.digest.size() < 35 ? call.digest.size() : 35);
    std::string certificate, signature;
    int rc = QRCodeShowVN(HexUpper(d1Block.data(), d1Block.size()), userType, appAccount, certificate, signature);
    if (rc != 0) {
        call.log("%s...B5:QR-code client failed %d", kName, rc);
        return kSignClientFailed;
    }
    std::string certDer = Base64DecodeString(certificate);
    port::CertContextPtr cert = port::CertContext::FromDer(certDer.data(), certDer.size());
    if (!cert) {
        call.log("%s...B5:the returned certificate does not decode", kName);
        return kSignCertificateFailed;
    }
    std::vector<uint8_t> der;
    if (WrapReturnedSignature(*cert, Base64DecodeString(signature), der) != 0) {
        call.log("%s...B5:container not built", kName);
        return kSignDerBuildFailed;
    }
    return WriteContainerOutput(*call.param, der.data(), der.size(), TsadllForm::None, call.contentFile, call.log);
}

// Asks the driver to sign `data` (a DigestInfo) into a buffer of `length` bytes and one more.
// False when it fails or answers a length it was not given room for.
bool DriverSign(COrdvaneDriverHelper& driver, const std::vector<uint8_t>& data, const char* pin, int length,
                std::vector<uint8_t>& signature) {
    if (length <= 0 || length > kSignatureBufferSize) return false;
    signature.assign(static_cast<size_t>(length) + 1, 0);
    int used = length;
    int flag = 1;
    if (driver.VNSignMessage(data.data(), static_cast<int>(data.size()), pin, signature.data(), &used, &flag) != 0 ||
        used <= 0 || used > length + 1) {
        return false;
    }
    signature.resize(static_cast<size_t>(used));
    return true;
}

// The driver road: the USB key signs DI1 (modes 0, 1) or DI2 (mode 2); without a signing entry
// the store signs; a cleared flag hands the call to the built-in PFX signer.
int DriverRoad(RoadCall& call, const std::vector<uint8_t>& di1, const std::vector<uint8_t>& di2) {
    const char* pin = call.pin ? call.pin : "";
    COrdvaneDriverHelper driver(ProjectName().c_str());
    int length = 0;
    int flag = 1;
    int rc = driver.VNSignMessage(di1.data(), static_cast<int>(di1.size()), pin, nullptr, &length, &flag);
    call.log("%s...7.2:%d:%d", kName, rc, flag);
    if (rc == kDriverSignEntryMissing) {
        call.log("%s...7.2:driver cannot sign, the certificate store signs", kName);
        return SignByStoreFallback(call);
    }
    if (rc != 0) {
        call.log("%s...7.2:the driver refused to sign %d", kName, rc);
        return kSignDriverRefused;
    }
    if (flag == 0) {
        call.log("%s...7.2:the driver hands the call to the built-in PFX signer", kName);
        return SignByBuiltinPfx(LocalSignJob{call.dataFile, call.contentFile, call.param, call.callerDataLength, nullptr});
    }
    if (!call.cert) {
        call.log("%s...7.3:no signer certificate to wrap the driver's signature", kName);
        return kSignCertificateFailed;
    }
    std::vector<uint8_t> signature;
    if (call.param->nSignatureMode == 2) {
        length = 0;
        flag = 1;
        if (driver.VNSignMessage(di2.data(), static_cast<int>(di2.size()), pin, nullptr, &length, &flag) != 0 ||
            !DriverSign(driver, di2, pin, length, signature)) {
            call.log("%s...7.3:driver signing failed", kName);
            return kSignCertificateFailed;
        }
    } else if (!DriverSign(driver, di1, pin, length, signature)) {
        call.log("%s...7.3:driver signing failed", kName);
        return kSignCertificateFailed;
    }
    std::vector<uint8_t> der;
    if (WrapReturnedSignature(*call.cert, std::string(signature.begin(), signature.end()), der) != 0) {
        call.log("%s...7.4:container not built", kName);
        return kSignDerBuildFailed;
    }
    call.log("%s...7.4:%u", kName, static_cast<unsigned>(der.size()));
    return WriteContainerOutput(*call.param, der.data(), der.size(), TsadllForm::Request, call.contentFile, call.log);
}

}  // namespace

int DigestSigningRoad(RoadCall& call) {
    SignPDFParamEx& p = *call.param;
    // 1. D1 is the frame's digest; D2 its own SHA-1.
    const std::vector<uint8_t>& d1 = call.digest;
    std::vector<uint8_t> d2(20);
    unsigned d2Length = 0;
    if (d1.empty() || CalcSHA1Digest(d1.data(), static_cast<int>(d1.size()), d2.data(), &d2Length) != 0) {
        call.log("%s...B1:SHA-1 of the digest failed", kName);
        return kSignRequestNotOpened;
    }
    d2.resize(d2Length);
    // 2. Key type 201: the prepared signature information of the multi-file list.
    if (p.nKeyType == QL_KEYTYPE_SM2) return ListEntryRoad(call, d2);
    // 3. The DigestInfos of D1 and D2, then by out mode.
    const std::vector<uint8_t> di1 = DigestInfoOf(d1), di2 = DigestInfoOf(d2);
    if (p.nOutMode == QL_OUT_OUTURL) {
        call.log("%s...B4:outurl request not available", kName);
        return kSignRequestNotOpened;
    }
    if (p.nOutMode == QL_OUT_QRCODE) return QrCodeRoad(call);
    if (p.nOutMode >= 100) {
        call.log("%s...B6:service case %d not available", kName, p.nOutMode);
        return kSignClientFailed;
    }
    return DriverRoad(call, di1, di2);
}

}  // namespace ql
