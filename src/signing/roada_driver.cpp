// Road A's steps through the USB-key driver: the signature over the digest and the combination
// of an outurl reply (key types 200 and 201), and key type 11's GM container over the whole file.
#include <vector>

#include "bindings/ordvanedriver.h"
#include "foundation/base64.h"
#include "foundation/signinfo.h"
#include "oldapi/projectname.h"
#include "port/files.h"
#include "signing/containerstep.h"
#include "signing/outurl.h"
#include "signing/roada.h"
#include "signing/roada_steps.h"
#include "signing/signer.h"

namespace ql {
namespace {

// A length the driver answered, checked before a buffer of it is made.
bool UsableLength(int length, int limit) { return length > 0 && length <= limit; }

// 1,048,576 bytes, the most that is allocated on the word of the driver; a zero, negative or
// larger length is refused by UsableLength.
constexpr int kDriverOutputLimit = 1 << 20;

}  // namespace

// Calls the driver twice, first with a null output to learn the size and then with a buffer of
// that size. Both calls need the same digest, PIN and flag, or the size would not belong to the
// signature.
int DriverSignInfoStep(RoadCall& call, std::string& document) {
    COrdvaneDriverHelper driver(ProjectName().c_str());
    int length = static_cast<int>(kSignatureBufferSize);
    int flag = 1;
    int rc = driver.VNSignMessage(call.digest.data(), static_cast<int>(call.digest.size()), call.request.pin.c_str(), nullptr, &length, &flag);
    if (rc != 0 || !UsableLength(length, kDriverOutputLimit)) {
        call.log("%s...A:driver size query failed %d", kSignerName, rc);
        return kSignDriverSizeFailed;
    }
    std::vector<unsigned char> signature(static_cast<size_t>(length));
    int written = length;
    // Set again because the driver received the address of the flag in the size query and may have
    // changed it.
    flag = 1;
    rc = driver.VNSignMessage(call.digest.data(), static_cast<int>(call.digest.size()), call.request.pin.c_str(), signature.data(), &written,
                              &flag);
    // The second length may be smaller than the first but not larger; this keeps the encoding
    // below inside the vector.
    if (rc != 0 || !UsableLength(written, length)) {
        call.log("%s...A:driver signing failed %d", kSignerName, rc);
        return kSignDriverSigningFailed;
    }
    document = BuildSignInfoDocument(Base64Encode(signature.data(), static_cast<size_t>(written)),
                                     SignerCertificateBase64(call));
    return 0;
}

int OuturlSignInfoStep(RoadCall& call, std::string& document) {
    COrdvaneDriverHelper driver(ProjectName().c_str());
    std::string reply, certData, signatureData;
    // Here the digest goes into the address with HexOf's last argument false, so in the other
    // letter case than in OuturlContainerStep. The `true` picks the codes 72 and 73.
    int rc = FetchOuturlReply(call, HexOf(call.digest.data(), call.digest.size(), false), true, reply);
    if (rc != 0) return rc;
    rc = ParseOuturlReply(reply, certData, signatureData);
    if (rc != 0) {
        call.log("%s...A:outurl reply refused %d", kSignerName, rc);
        return rc;
    }
    const std::string cert = Base64DecodeString(certData);
    const std::string signature = Base64DecodeString(signatureData);
    // These pointers look into `cert` and `signature`, so both strings must stay unchanged until
    // the second driver call is done.
    const auto* certBytes = reinterpret_cast<const unsigned char*>(cert.data());
    const auto* sigBytes = reinterpret_cast<const unsigned char*>(signature.data());
    int length = 0;
    // The same size query and fill as in DriverSignInfoStep, but without PIN or flag: the
    // signature already exists and is only joined with its certificate.
    rc = driver.VNCombinSignature(certBytes, static_cast<int>(cert.size()), sigBytes, static_cast<int>(signature.size()),
                                  nullptr, &length);
    if (rc != 0 || !UsableLength(length, kDriverOutputLimit)) {
        call.log("%s...A:driver combination size failed %d", kSignerName, rc);
        return kSignCombineSizeFailed;
    }
    std::vector<unsigned char> combined(static_cast<size_t>(length));
    int written = length;
    rc = driver.VNCombinSignature(certBytes, static_cast<int>(cert.size()), sigBytes, static_cast<int>(signature.size()),
                                  combined.data(), &written);
    if (rc != 0 || !UsableLength(written, length)) {
        call.log("%s...A:driver combination failed %d", kSignerName, rc);
        return kSignCombineFailed;
    }
    // The certificate text stays the reply's own.
    document = BuildSignInfoDocument(Base64Encode(combined.data(), static_cast<size_t>(written)), certData);
    return 0;
}

// Works on fixed 32-byte inputs without checking them, so the caller must have made sure that 32
// bytes can be read at both pointers.
std::string Sm2SignatureValue(const uint8_t r[32], const uint8_t s[32]) {
    auto integer = [](const uint8_t* v) {
        size_t start = 0;
        while (start < 31 && v[start] == 0) ++start;  // a zero value keeps one byte
        std::string content;
        // DER integers are signed, so a set high bit would read as a negative number. A number
        // starting 9A takes 33 content bytes; one starting 00 00 7F loses its two zeros and takes
        // 30.
        if (v[start] & 0x80) content += '\0';
        content.append(reinterpret_cast<const char*>(v + start), 32 - start);
        std::string tlv;
        tlv += '\x02';
        tlv += static_cast<char>(content.size());
        return tlv + content;
    };
    std::string body = integer(r) + integer(s);
    std::string value;
    value += '\x30';
    // One length byte is enough: each integer is at most 2 + 33 = 35 bytes, so the body is at most
    // 70, below the 128 where DER needs the long form.
    value += static_cast<char>(body.size());
    return value + body;
}

// Signs the whole file, then takes the driver's result apart into a signature record and a
// certificate and builds the GM container from these. call.cert is not used. Most failures share
// one code, so the log line is what tells them apart.
int DriverGmStep(RoadCall& call, SignatureBuffer& buffer) {
    COrdvaneDriverHelper driver(ProjectName().c_str());
    std::string data;
    if (!port::ReadWholeFile(call.dataFile, data) || data.empty()) {
        call.log("%s...A:11:data file not read or empty", kSignerName);
        return kSignClientFailed;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    int length = 0;
    // The flag is 0 here, where the data is the file itself, and 1 in DriverSignInfoStep, where it
    // is a digest.
    int flag = 0;
    int rc = driver.VNSignMessage(bytes, static_cast<int>(data.size()), call.request.pin.c_str(), nullptr, &length, &flag);
    if (rc != 0 || !UsableLength(length, kDriverOutputLimit)) {
        call.log("%s...A:11:driver size query failed %d", kSignerName, rc);
        return kSignClientFailed;
    }
    std::vector<unsigned char> signature(static_cast<size_t>(length), 0);
    int written = length;
    flag = 0;
    rc = driver.VNSignMessage(bytes, static_cast<int>(data.size()), call.request.pin.c_str(), signature.data(), &written, &flag);
    if (rc != 0 || !UsableLength(written, length)) {
        call.log("%s...A:11:driver signing failed %d", kSignerName, rc);
        return kSignClientFailed;
    }
    std::vector<unsigned char> record(1024, 0), cert(10240, 0);
    int recordLength = static_cast<int>(record.size());
    int certLength = static_cast<int>(cert.size());
    // Selector 1 fetches the signature record and 2 the certificate, each into a buffer whose size
    // goes in through the length and is checked again on return. The record must have 128 bytes
    // because the last one read below is at offset 127.
    if (driver.VNParseSignautre(1, signature.data(), written, record.data(), &recordLength) != 0 ||
        !UsableLength(recordLength, static_cast<int>(record.size())) || recordLength < 128 ||
        driver.VNParseSignautre(2, signature.data(), written, cert.data(), &certLength) != 0 ||
        !UsableLength(certLength, static_cast<int>(cert.size()))) {
        call.log("%s...A:11:driver signature not parsed", kSignerName);
        return kSignClientFailed;
    }
    // r is read from bytes 32 to 63 and s from 96 to 127, the second half of each 64-byte field;
    // the first halves are skipped.
    const std::string value = Sm2SignatureValue(record.data() + 32, record.data() + 96);
    port::CertContextPtr context = port::CertContext::FromDer(cert.data(), static_cast<size_t>(certLength));
    // From here on the codes differ from the one above: an undecodable certificate has its own,
    // and a failed container passes on that of WrapSignature.
    if (!context) {
        call.log("%s...A:11:driver certificate does not decode", kSignerName);
        return kSignCertificateFailed;
    }
    rc = WrapSignature(*context, value, ContainerLayout::Gm, buffer);
    if (rc != 0) call.log("%s...A:11:GM container not built", kSignerName);
    return rc;
}

}  // namespace ql
