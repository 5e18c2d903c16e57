// Service case 109: the cloud certificate service issues (or finds) the person's SM2 certificate;
// the SM2 tool computes the SM2 message digest of the prepared file under its public key; the
// service signs that digest; the signature and the certificate become a GM SignedData.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bindings/cryptotool.h"
#include "crypto/secrets.h"
#include "foundation/base64.h"
#include "foundation/encodings.h"
#include "foundation/jsondoc.h"
#include "port/clock.h"
#include "port/files.h"
#include "port/settings.h"
#include "remote/posthelpers.h"
#include "signing/containerstep.h"
#include "signing/replyexchange.h"
#include "signing/servicecase_list.h"
#include "signing/servicecase_support.h"
#include "signing/signer.h"

namespace ql {
namespace {

constexpr char kWho[] = "109";
constexpr size_t kChunk = 20u << 20;  // the prepared file is read in 20 MiB pieces

// The SM2 message digest of the data file, as the tool computes it. 0 or the step's code.
int ToolDigest(const std::string& certDer, const char* dataFile, std::string& digest, LogHookProc log) {
    CryptoToolSession session;  // object and library released on every path
    if (!session.Open()) {
        log("%s...%s:SM2 tool not loaded", kSignerName, kWho);
        return 15;
    }
    CryptoToolSession& tool = session;
    if (tool.Init(0) != 0) return 16;
    unsigned char x[101] = {}, y[101] = {};  // a spare byte past the tool's 100
    int xLength = 0, yLength = 0;
    if (tool.GetCertPublicKeyXY(reinterpret_cast<const unsigned char*>(certDer.data()), static_cast<int>(certDer.size()),
                                x, &xLength, y, &yLength) != 0)
        return 17;
    // Each coordinate right-aligned in 32 bytes; one that cannot fit is refused.
    if (xLength < 0 || yLength < 0 || xLength > 32 || yLength > 32) {
        log("%s...%s:public key coordinates of %d and %d bytes", kSignerName, kWho, xLength, yLength);
        return 17;
    }
    unsigned char fx[32] = {}, fy[32] = {};
    std::memcpy(fx + 32 - xLength, x, static_cast<size_t>(xLength));
    std::memcpy(fy + 32 - yLength, y, static_cast<size_t>(yLength));
    if (tool.SetPublicKeyAndUserId(fx, 32, fy, 32, "1234567812345678", 16) != 0) return 18;
    port::File file;
    if (!dataFile || !file.Open(dataFile, port::File::Mode::Read)) return 19;
    std::vector<unsigned char> chunk(kChunk);
    for (;;) {
        const long long n = file.Read(chunk.data(), chunk.size());
        if (n < 0) return 19;
        if (n == 0) break;
        if (tool.Update(chunk.data(), static_cast<int>(n)) != 0) return 20;
    }
    file.Close();
    std::vector<unsigned char> out(1025, 0);  // a spare byte past the tool's 1024
    int length = 0;
    if (tool.Final(out.data(), &length) != 0 || length <= 0 || length > 1024) return 21;
    digest.assign(reinterpret_cast<char*>(out.data()), static_cast<size_t>(length));
    return 0;
}

// A setting that is a secret, read into a wiping holder.
void ReadSecretSetting(const char* name, Secret& secret) {
    std::string text = port::Setting(name);
    secret.Assign(text.data(), text.size());
    WipeSecret(text);
}

}  // namespace

int RunCloudCertToolCase(ServiceCaseInput& in) {
    LogHookProc log = in.call.log;
    AppPerson person;
    int rc = ReadAppPerson(in.call.options, person);
    if (rc != 0) {
        log("%s...%s:app parameters not read %d", kSignerName, kWho, rc);
        return rc;
    }
    const std::string address = port::Setting("CloudSignIntranetAddress");
    const std::string appKey = port::Setting("CloudCertAppKey");
    Secret secret;
    ReadSecretSetting("CloudCertAppSecret", secret);

    // The issue request; T1 is its nonce and time, and the nonce of the sign request too.
    const std::string t1 = std::to_string(port::UnixSeconds());
    std::string signature1;
    if (!SecretSignature(secret.Text(), "idNumber" + person.userId + "idType1name" + person.nameUtf8 + "nonce" + t1 +
                                            "time" + t1,
                         signature1)) {
        return kSignDigestFailed;
    }
    std::string name;
    if (!UrlEncode(person.nameAnsi.c_str(), name)) return kSignOptionMissing;
    const std::string issueBody = "app_key=" + appKey + "&idNumber=" + person.userId + "&idType=1&name=" + name +
                                  "&nonce=" + t1 + "&time=" + t1 + "&signature=" + signature1;
    Json::Value reply;
    rc = ExchangeReply(
        [&](const std::string& replyFile) {
            return PostDataByHttp_Form(address + "/api/v3/cert/issue", "", "", issueBody.data(),
                                       static_cast<int>(issueBody.size()), replyFile);
        },
        "ret", "0", reply, log, kWho);
    if (rc != 0) return rc;
    const std::string certText = JsonText(reply, {"response", "certificate"});
    const std::string certId = JsonText(reply, {"response", "certId"});
    const std::string certDer = Base64DecodeString(certText);
    if (certDer.empty() || !port::CertContext::FromDer(certDer.data(), certDer.size())) {
        log("%s...%s:issued certificate not decoded", kSignerName, kWho);
        return 16;
    }

    std::string digest;
    rc = ToolDigest(certDer, in.call.dataFile, digest, log);
    if (rc != 0) {
        log("%s...%s:SM2 digest failed %d", kSignerName, kWho, rc);
        return rc;
    }
    log("%s...%s:SM2 digest of %zu bytes", kSignerName, kWho, digest.size());

    // The sign request: the sign data as compact JSON with a line feed, T1 as its nonce.
    Json::Value item(Json::objectValue);
    item["dataType"] = 1;
    item["signData"] = Base64Encode(reinterpret_cast<const unsigned char*>(digest.data()), digest.size());
    item["signId"] = "123";
    Json::Value array(Json::arrayValue);
    array.append(item);
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    const std::string signData = Json::writeString(compact, array) + "\n";
    const std::string t2 = std::to_string(port::UnixSeconds());
    std::string signature2;
    if (!SecretSignature(secret.Text(), "certId" + certId + "nonce" + t1 + "signData" + signData + "time" + t2,
                         signature2)) {
        return kSignDigestFailed;
    }
    std::string escaped;
    for (char c : signData) escaped += c == '+' ? std::string("%2B") : std::string(1, c);
    const std::string signBody = "app_key=" + appKey + "&signData=" + escaped + "&certId=" + certId + "&nonce=" + t1 +
                                 "&time=" + t2 + "&signature=" + signature2;
    rc = ExchangeReply(
        [&](const std::string& replyFile) {
            return PostDataByHttp_Form(address + "/api/v3/cert/sign", "", "", signBody.data(),
                                       static_cast<int>(signBody.size()), replyFile);
        },
        "ret", "0", reply, log, kWho);
    if (rc != 0) return rc;
    if (JsonText(reply, {"response", "cert"}) != certText) {
        log("%s...%s:the signing certificate is not the issued one", kSignerName, kWho);
        return 15;
    }
    return ContainerStep(certText, JsonText(reply, {"response", "signedData", 0, "signedData"}), ContainerLayout::Gm,
                         in.buffer, log, kWho);
}

}  // namespace ql
