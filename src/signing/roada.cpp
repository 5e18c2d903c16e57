// Road A: the choice tables of modes 0 and 1, and the steps that need no driver.
#include "signing/roada.h"

#include <cctype>

#include "bindings/cipherlib.h"
#include "foundation/base64.h"
#include "foundation/signinfo.h"
#include "port/markup.h"
#include "quillora/Quillora.h"
#include "signing/containerstep.h"
#include "signing/multifilelookup.h"
#include "signing/outurl.h"
#include "signing/roada_steps.h"
#include "signing/servicecases.h"
#include "signing/signer.h"

namespace ql {
namespace {

// Key types 200 and 201, which end in a signature-information document in mode 0. Mode 1 does not
// ask this: there only 201 is set apart, and 200 takes the container steps.
bool SignInfoKey(int keyType) { return keyType == QL_KEYTYPE_DRIVER_RSA_INFO || keyType == QL_KEYTYPE_SM2; }

// A document whose root is "signinfo".
bool IsSignInfoDocument(const std::string& text) {
    port::Markup doc;
    // The root's name is tested as well as the parse, because SignInfoFromListEntry relies on this
    // answer to tell the right decoding of an entry from a wrong one.
    return doc.SetDoc(text) && doc.FindElement("signinfo");
}

// The guard for FromHex, which checks nothing itself: an even, nonzero number of digits, in either
// letter case.
bool AllHex(const std::string& text) {
    if (text.empty() || text.size() % 2 != 0) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Expects text that passed AllHex; another character would give a meaningless nibble. "4a" becomes
// 4 << 4 | 10 = 74, the letter J.
std::string FromHex(const std::string& hex) {
    std::string out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        auto nibble = [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
        };
        out += static_cast<char>((nibble(hex[i]) << 4) | nibble(hex[i + 1]));
    }
    return out;
}

// The cipher library's signature into the buffer, trying the four working-buffer sizes.
// 0; 13 every size failed or no certificate; 114 an answered length outside the buffer.
int CipherStep(RoadCall& call, bool wholeFile, SignatureBuffer& buffer) {
    // Tested before the loop, since both signing calls dereference the certificate.
    if (!call.cert) {
        call.log("%s...A:no signer certificate for the cipher library", kSignerName);
        return kSignCipherSigningFailed;
    }
    CCipherLibHelper cipher;
    int answer = kCipherEntryMissing;
    const char* pin = call.request.pin.c_str();
    // The first size that answers 0 ends the loop. Any other answer, whatever its cause, moves on
    // to the next size, so the code logged below is that of the last try alone.
    for (int size : kCipherBufferSizes) {
        answer = wholeFile ? cipher.SignMessage_SHA1_ALL(call.dataFile, *call.cert, buffer.Storage(), buffer.LengthWord(),
                                                         size, pin)
                           : cipher.SignMessage_SHA1_D(call.dataFile, call.dataLength, *call.cert, buffer.Storage(),
                                                       buffer.LengthWord(), size, pin);
        if (answer == 0) break;
    }
    if (answer != 0) {
        call.log("%s...A:cipher library signing failed %d", kSignerName, answer);
        return kSignCipherSigningFailed;
    }
    // The library wrote the bytes and their length straight into the buffer, so the length is
    // checked here before a later step reads the container.
    if (!buffer.Accept()) {
        call.log("%s...A:cipher library answered a length outside %zu bytes", kSignerName, kSignatureBufferSize);
        return kSignDerBuildFailed;
    }
    return 0;
}

// Out mode 1 with key types other than 200 and 201: the searched reply, the returned certificate.
int OuturlContainerStep(RoadCall& call, SignatureBuffer& buffer) {
    std::string reply, certData, signatureData;
    // The `false` picks the codes of the container key types: without the option "outurl" the
    // request's out mode becomes 0 and the answer is 11.
    int rc = FetchOuturlReply(call, HexOf(call.digest.data(), call.digest.size(), true), false, reply);
    if (rc != 0) return rc;
    SearchOuturlReply(reply, certData, signatureData);
    // The outcome of the search is read from certData: left empty, it means the reply did not hold
    // the elements as expected.
    if (certData.empty()) {
        call.log("%s...A:outurl reply without certdata after signaturedata", kSignerName);
        return kSignDriverSizeFailed;
    }
    // The container carries the certificate that came with the reply, so this step works without
    // call.cert.
    return ContainerStep(certData, signatureData, ContainerLayout::Rsa, buffer, call.log, "A:outurl");
}

// Out mode 2: the entry of the list whose hash is the digest.
int ListEntry(RoadCall& call, std::string& entry) {
    // The key is the digest itself, while HashSm2Road looks up the SHA-1 of the digest; a list has
    // to be prepared for the road that reads it.
    switch (LookUpListEntry(call.options, HexOf(call.digest.data(), call.digest.size(), true), entry)) {
        case ListLookup::Found: return 0;
        case ListLookup::NoOption:
            call.log("%s...A:option multifileinfo missing", kSignerName);
            return kSignOptionMissing;
        default:
            call.log("%s...A:no list entry for the digest", kSignerName);
            return kSignCipherSigningFailed;
    }
}

int ListContainerStep(RoadCall& call, SignatureBuffer& buffer) {
    std::string entry;
    int rc = ListEntry(call, entry);
    if (rc != 0) return rc;
    // Tested after the lookup, so a missing option or entry is answered before a missing
    // certificate.
    if (!call.cert) {
        call.log("%s...A:no signer certificate for the list entry", kSignerName);
        return kSignCertificateFailed;
    }
    // The entry is only the Base64 of a signature value, so the caller's certificate has to
    // complete the container.
    rc = WrapSignature(*call.cert, Base64DecodeString(entry), ContainerLayout::Rsa, buffer);
    if (rc != 0) call.log("%s...A:container of the list entry not built", kSignerName);
    return rc;
}

int ServiceStep(RoadCall& call, ServiceRoad road, SignatureBuffer& buffer) {
    ServiceCaseInput in{call, call.digest.data(), call.digest.size(), buffer};
    ServiceAnswer answer = RunServiceCase(road, in);
    // A case that has written the content file itself ends here with code 0. Running
    // OutputContainer after it would put a second ending on a finished call.
    if (answer.code != 0 || answer.contentWritten) return answer.code;
    return OutputContainer(call, buffer, TsadllForm::Digest);
}

}  // namespace

// The order of the tests decides. In mode 0 the key type comes first for 200 and 201: key type 201
// with out mode 100 gives DriverSignInfo, not Service. For the other key types the out mode comes
// first, and the key type counts only when no out mode has matched. Any mode but 0 is read as mode
// 1.
RoadAStep ChooseRoadAStep(int mode, int keyType, int outMode) {
    if (mode == 0) {
        if (SignInfoKey(keyType)) {
            if (outMode == QL_OUT_OUTURL) return RoadAStep::OuturlSignInfo;
            // Only 201 reads the list; key type 200 with out mode 2 goes on to the driver.
            if (keyType == QL_KEYTYPE_SM2 && outMode == QL_OUT_MULTIFILE) return RoadAStep::ListSignInfo;
            return RoadAStep::DriverSignInfo;
        }
        if (outMode == QL_OUT_MULTIFILE) return RoadAStep::ListContainer;
        if (outMode == QL_OUT_OUTURL) return RoadAStep::OuturlContainer;
        if (outMode == QL_OUT_QRCODE) return RoadAStep::QrClient;
        if (outMode >= 100) return RoadAStep::Service;
        // Reached with out mode 0 or one from 4 to 99, for example; key type 11 with out mode 3
        // has already gone to the QR-code client.
        if (keyType == QL_KEYTYPE_DRIVER_GM) return RoadAStep::DriverGm;
        return RoadAStep::CipherWhole;
    }
    // Nothing but the list serves 201 in this mode: out mode 1 gives an empty document and sends
    // no request.
    if (keyType == QL_KEYTYPE_SM2)
        return outMode == QL_OUT_MULTIFILE ? RoadAStep::ListSignInfoWithCert : RoadAStep::EmptySignInfo;
    if (outMode == QL_OUT_OUTURL) return RoadAStep::OuturlContainer;
    if (outMode == QL_OUT_QRCODE) return RoadAStep::QrClient;
    if (outMode >= 100) return RoadAStep::Service;
    return RoadAStep::CipherRange;
}

const char* RoadAStepName(RoadAStep step) {
    switch (step) {
        case RoadAStep::OuturlSignInfo: return "outurl, signature information";
        case RoadAStep::ListSignInfo: return "multi-file list, signature information";
        case RoadAStep::DriverSignInfo: return "driver over the digest, signature information";
        case RoadAStep::ListContainer: return "multi-file list, container";
        case RoadAStep::OuturlContainer: return "outurl, container";
        case RoadAStep::QrClient: return "QR-code client";
        case RoadAStep::Service: return "service case";
        case RoadAStep::DriverGm: return "driver over the file, GM container";
        case RoadAStep::CipherWhole: return "cipher library, whole file";
        case RoadAStep::ListSignInfoWithCert: return "multi-file list entry with the certificate";
        case RoadAStep::EmptySignInfo: return "empty signature information";
        case RoadAStep::CipherRange: return "cipher library, signed range";
    }
    // Reached only by a value outside the enumeration. Without a default case, compilers can warn
    // when a new step gets no name.
    return "?";
}

bool SignInfoFromListEntry(const std::string& entry, std::string& document) {
    // Hexadecimal is tried first because its digits are Base64 letters too. "3C73" is "<s" in
    // hexadecimal, yet as Base64 it decodes without complaint to the bytes DC 2E F7. A text that
    // passes AllHex but gives no "signinfo" root still gets the Base64 attempt.
    if (AllHex(entry)) {
        std::string decoded = FromHex(entry);
        if (IsSignInfoDocument(decoded)) {
            document = decoded;
            return true;
        }
    }
    std::string decoded = Base64DecodeString(entry);
    if (IsSignInfoDocument(decoded)) {
        document = decoded;
        return true;
    }
    return false;
}

int RunRoadA(RoadCall& call) {
    const SignRequest& p = call.request;
    // The step is fixed here, once. FetchOuturlReply may later set the request's out mode to 0,
    // which shows through the reference `p` but no longer changes the road.
    const RoadAStep step = ChooseRoadAStep(p.signatureMode, p.keyType, p.outMode);
    call.log("%s...A:%d:%d:%d %s", kSignerName, p.signatureMode, p.keyType, p.outMode, RoadAStepName(step));
    SignatureBuffer buffer;
    std::string document;
    int rc = 0;
    // Two kinds of case: those that write a document or have an ending of their own return from
    // inside the switch, and those that fill `buffer` break to the shared container ending below.
    // A new container step must set `rc` and break.
    switch (step) {
        case RoadAStep::OuturlSignInfo:
        case RoadAStep::DriverSignInfo:
            rc = step == RoadAStep::OuturlSignInfo ? OuturlSignInfoStep(call, document) : DriverSignInfoStep(call, document);
            if (rc != 0) return rc;
            // Key type 201 writes the document itself, 200 its Base64.
            return OutputSignInfo(call, document, true, p.keyType == QL_KEYTYPE_DRIVER_RSA_INFO);
        case RoadAStep::ListSignInfo: {
            std::string entry;
            if ((rc = ListEntry(call, entry)) != 0) return rc;
            // In mode 0 the entry is a whole encoded document, so it is decoded and written with
            // its own certificate text.
            if (!SignInfoFromListEntry(entry, document)) {
                call.log("%s...A:the list entry holds no signature information", kSignerName);
                return kSignCipherSigningFailed;
            }
            return OutputSignInfo(call, document, true, false);
        }
        case RoadAStep::ListSignInfoWithCert: {
            std::string entry;
            if ((rc = ListEntry(call, entry)) != 0) return rc;
            // In mode 1 the entry is taken as the signature text just as it stands, and a new
            // document is built around it with the caller's certificate.
            return OutputSignInfo(call, BuildSignInfoDocument(entry, SignerCertificateBase64(call)), true, false);
        }
        case RoadAStep::EmptySignInfo:
            call.log("%s...A:key type 201 in mode 1 with out mode %d: empty signature information", kSignerName,
                     p.outMode);
            return OutputSignInfo(call, BuildSignInfoDocument("", ""), true, false);
        case RoadAStep::Service:
            return ServiceStep(call, p.signatureMode == 0 ? ServiceRoad::RoadAMode0 : ServiceRoad::RoadAMode1, buffer);
        case RoadAStep::ListContainer: rc = ListContainerStep(call, buffer); break;
        case RoadAStep::OuturlContainer: rc = OuturlContainerStep(call, buffer); break;
        case RoadAStep::QrClient: rc = QrClientStep(call, buffer); break;
        case RoadAStep::DriverGm: rc = DriverGmStep(call, buffer); break;
        case RoadAStep::CipherWhole: rc = CipherStep(call, true, buffer); break;
        case RoadAStep::CipherRange: rc = CipherStep(call, false, buffer); break;
    }
    // A failed step must stop here, since its buffer may hold nothing or only part of a container.
    if (rc != 0) return rc;
    return OutputContainer(call, buffer, TsadllForm::Digest);
}

}  // namespace ql
