#include "signing/digestroad.h"

#include <cstring>
#include <string>
#include <vector>

#include "bindings/ordvanedriver.h"
#include "crypto/digests.h"
#include "foundation/base64.h"
#include "foundation/signinfo.h"
#include "oldapi/projectname.h"
#include "signers/pfxsigners.h"
#include "signing/containerstep.h"
#include "signing/multifilelookup.h"
#include "signing/outurl.h"
#include "signing/roada_steps.h"
#include "signing/roadendings.h"
#include "signing/servicecases.h"
#include "signing/sigbuffer.h"
#include "signing/signer.h"

namespace ql {

const uint8_t kSha1DigestInfoPrefix[15] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                                           0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};

namespace {

const char* const kName = kSignerName;
// A certificate signed with SM2 over SM3: its returned signature is wrapped unchecked.
const char kSm2WithSm3Oid[] = "1.2.156.10197.1.501";

std::vector<uint8_t> DigestInfoOf(const std::vector<uint8_t>& sha1) {
    std::vector<uint8_t> info(sizeof kSha1DigestInfoPrefix + sha1.size());
    std::memcpy(info.data(), kSha1DigestInfoPrefix, sizeof kSha1DigestInfoPrefix);
    if (!sha1.empty()) std::memcpy(info.data() + sizeof kSha1DigestInfoPrefix, sha1.data(), sha1.size());
    return info;
}

// Key type 201 (key source 2016 in modes 0 and 1): the multi-file list's entry for D2 and the
// caller's certificate as a signature-information document, written as its Base64; no stamp.
// 20 no "multifileinfo"; 21 no entry for D2.
int ListEntryRoad(RoadCall& call, const std::vector<uint8_t>& d2) {
    std::string entry;
    switch (LookUpListEntry(call.options, HexOf(d2.data(), d2.size(), true), entry)) {
        case ListLookup::Found: break;
        case ListLookup::NoOption:
            call.log("%s...B2:option multifileinfo missing", kName);
            return kSignDriverSizeFailed;
        default:
            call.log("%s...B2:no entry of the multi-file list for the digest", kName);
            return kSignDriverSigningFailed;
    }
    return OutputSignInfo(call, BuildSignInfoDocument(entry, SignerCertificateBase64(call)), false, true);
}

// Out mode 1: the outurl request with D2 in upper-case hexadecimal, the reply searched. A returned
// RSA signature that does not verify over D1 under the returned certificate answers 113 (no
// certificate is made up in its place); a certificate signed with SM2 wraps its signature
// unchecked. Stamped by RFC 3161 only. 11 no "outurl" (the out mode becomes 0) or no reply; 20 no
// certificate text; 113; 114.
int OuturlRoad(RoadCall& call, const std::vector<uint8_t>& d2) {
    std::string reply, certData, signatureData;
    int rc = FetchOuturlReply(call, HexOf(d2.data(), d2.size(), true), false, reply);
    if (rc != 0) return rc;
    SearchOuturlReply(reply, certData, signatureData);
    if (certData.empty()) {
        call.log("%s...B4:outurl reply without certdata after signaturedata", kName);
        return kSignDriverSizeFailed;
    }
    port::CertContextPtr cert = CertificateFromBase64(certData);
    if (!cert) {
        call.log("%s...B4:the returned certificate does not decode", kName);
        return kSignCertificateFailed;
    }
    const std::string signature = Base64DecodeString(signatureData);
    if (cert->SignatureAlgorithmOid() != kSm2WithSm3Oid) {
        const std::vector<uint8_t>& d1 = call.digest;
        rc = _VerifyData(cert.get(), d1.data(), static_cast<int>(d1.size()), signature.data(),
                         static_cast<int>(signature.size()));
        if (rc != 0) {
            call.log("%s...B4:the returned signature does not verify under the returned certificate (%d)", kName, rc);
            return kSignCertificateFailed;
        }
    }
    SignatureBuffer buffer;
    if (WrapSignature(*cert, signature, ContainerLayout::Rsa, buffer) != 0) {
        call.log("%s...B4:container not built or over %zu bytes", kName, kSignatureBufferSize);
        return kSignDerBuildFailed;
    }
    return OutputContainer(call, buffer, TsadllForm::None);
}

// Out mode 3: the QR-code client signs a text made of the 35 bytes that start with D1 (its 40
// hexadecimal digits and 30 "0"); the returned certificate wraps the returned signature. Stamped
// by RFC 3161 only. 11 no "usertype"; 12 no "appaccount" after it; 1 the client; 113; 114.
int QrCodeRoad(RoadCall& call) {
    std::vector<uint8_t> d1Block(35, 0);
    std::memcpy(d1Block.data(), call.digest.data(), call.digest.size() < 35 ? call.digest.size() : 35);
    SignatureBuffer buffer;
    int rc = QrClientSignText(call, HexOf(d1Block.data(), d1Block.size(), true), "B5:QR-code client", buffer);
    if (rc != 0) return rc;
    return OutputContainer(call, buffer, TsadllForm::None);
}

// Out modes from 100: the service cases this road offers, given D2; the full stamp rule.
int ServiceCaseRoad(RoadCall& call, const std::vector<uint8_t>& d2) {
    SignatureBuffer buffer;
    ServiceCaseInput in{call, d2.data(), d2.size(), buffer};
    ServiceAnswer answer = RunServiceCase(ServiceRoad::DigestSigning, in);
    if (answer.code != 0 || answer.contentWritten) return answer.code;
    return OutputContainer(call, buffer, TsadllForm::Digest);
}

// Asks the driver to sign `data` (a DigestInfo) into a buffer of `length` bytes and one more.
// False when it fails or answers a length it was not given room for.
bool DriverSign(COrdvaneDriverHelper& driver, const std::vector<uint8_t>& data, const char* pin, int length,
                std::string& signature) {
    if (length <= 0 || static_cast<size_t>(length) > kSignatureBufferSize) return false;
    std::vector<uint8_t> out(static_cast<size_t>(length) + 1, 0);
    int used = length;
    int flag = 1;
    if (driver.VNSignMessage(data.data(), static_cast<int>(data.size()), pin, out.data(), &used, &flag) != 0 ||
        used <= 0 || used > length + 1) {
        return false;
    }
    signature.assign(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(used));
    return true;
}

// The driver road: the USB key signs DI1 (modes 0, 1) or DI2 (mode 2); without a signing entry
// the store signs; a cleared flag hands the call to the built-in PFX signer.
int DriverRoad(RoadCall& call, const std::vector<uint8_t>& di1, const std::vector<uint8_t>& di2) {
    const char* pin = call.request.pin.c_str();
    COrdvaneDriverHelper driver(ProjectName().c_str());
    int length = 0;
    int flag = 1;
    int rc = driver.VNSignMessage(di1.data(), static_cast<int>(di1.size()), pin, nullptr, &length, &flag);
    call.log("%s...B7.2:%d:%d", kName, rc, flag);
    if (rc == kDriverSignEntryMissing) {
        call.log("%s...B7.2:driver cannot sign, the certificate store signs", kName);
        return SignByStoreFallback(call);
    }
    if (rc != 0) {
        call.log("%s...B7.2:the driver refused to sign %d", kName, rc);
        return kSignDriverRefused;
    }
    if (flag == 0) {
        call.log("%s...B7.2:the driver hands the call to the built-in PFX signer", kName);
        return SignByBuiltinPfx(
            LocalSignJob{call.dataFile, call.contentFile, &call.request, call.request.dataLength, nullptr});
    }
    if (!call.cert) {
        call.log("%s...B7.3:no signer certificate to wrap the driver's signature", kName);
        return kSignCertificateFailed;
    }
    std::string signature;
    bool signedOk = false;
    if (call.request.signatureMode == 2) {
        length = 0;
        flag = 1;
        signedOk = driver.VNSignMessage(di2.data(), static_cast<int>(di2.size()), pin, nullptr, &length, &flag) == 0 &&
                   DriverSign(driver, di2, pin, length, signature);
    } else {
        signedOk = DriverSign(driver, di1, pin, length, signature);
    }
    if (!signedOk) {
        call.log("%s...B7.3:driver signing failed", kName);
        return kSignCertificateFailed;
    }
    SignatureBuffer buffer;
    if (WrapSignature(*call.cert, signature, ContainerLayout::Rsa, buffer) != 0) {
        call.log("%s...B7.4:container not built or over %zu bytes", kName, kSignatureBufferSize);
        return kSignDerBuildFailed;
    }
    call.log("%s...B7.4:%zu", kName, buffer.Length());
    return OutputContainer(call, buffer, TsadllForm::Request);
}

}  // namespace

int DigestSigningRoad(RoadCall& call) {
    const SignRequest& p = call.request;
    // 1. D1 is the frame's digest; D2 its own SHA-1.
    const std::vector<uint8_t>& d1 = call.digest;
    std::vector<uint8_t> d2(20);
    unsigned d2Length = 0;
    if (d1.empty() || CalcSHA1Digest(d1.data(), static_cast<int>(d1.size()), d2.data(), &d2Length) != 0) {
        call.log("%s...B1:SHA-1 of the digest failed", kName);
        return kSignRequestNotOpened;
    }
    d2.resize(d2Length);
    call.log("%s...B1:%d:%d", kName, p.keyType, p.outMode);
    // 2. Key type 201: the prepared signature information of the multi-file list.
    if (p.keyType == QL_KEYTYPE_SM2) return ListEntryRoad(call, d2);
    // 3. The DigestInfos of D1 and D2, then by out mode.
    if (p.outMode == QL_OUT_OUTURL) return OuturlRoad(call, d2);
    if (p.outMode == QL_OUT_QRCODE) return QrCodeRoad(call);
    if (p.outMode >= 100) return ServiceCaseRoad(call, d2);
    return DriverRoad(call, DigestInfoOf(d1), DigestInfoOf(d2));
}

}  // namespace ql
