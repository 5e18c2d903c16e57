// The service cases that hand the signature to another part of the library and only prepare its
// inputs: 106 the resource-PFX signer (which writes the content file itself), 1003 the SM3
// signing provider, 1010 the mobile-shield QR-code flow, 1011 and 1012 the customer
// web-signature clients. All but 106 end in the container step (RSA layout).
#include <string>

#include "foundation/options.h"
#include "quillora/Quillora.h"
#include "services/qrcodeentries.h"
#include "services/sm3signservice.h"
#include "services/websignature.h"
#include "signers/pfxsigners.h"
#include "signing/containerstep.h"
#include "signing/servicecase_list.h"
#include "signing/servicecase_support.h"
#include "signing/signer.h"

namespace ql {
namespace {

// "outurl" with reset, then each further option after the one before it. False when one is
// missing or out of that order.
bool ReadChain(port::Markup& options, std::initializer_list<std::string*> values, std::initializer_list<const char*> names) {
    options.ResetPos();
    auto value = values.begin();
    bool first = true;
    for (const char* name : names) {
        if (!(first ? FindOption(options, name, **value) : FindNextOption(options, name, **value))) return false;
        first = false;
        ++value;
    }
    return true;
}

}  // namespace

int RunResourcePfxHandOff(ServiceCaseInput& in) {
    in.call.request.keySource = QL_KEY_RESOURCE_PFX_FIXED;  // the host's block keeps it after the call
    SignRequest& request = in.call.request;
    const int rc = SignByResourcePfx({in.call.dataFile, in.call.contentFile, &request, request.dataLength});
    if (rc == 0) in.contentWritten = true;
    return rc;
}

int RunSm3ProviderCase(ServiceCaseInput& in) {
    static const char kWho[] = "1003";
    const std::string hex = HexDigestOf(in);
    std::string url, certId, cert;
    port::Markup& o = in.call.options;
    o.ResetPos();
    const bool found = FindOption(o, "outurl", url);
    o.ResetPos();
    const bool foundId = FindOption(o, "userid", certId);
    o.ResetPos();
    const bool foundCert = FindOption(o, "usercert", cert);
    if (!found || !foundId || !foundCert) {
        in.call.log("%s...%s:outurl, userid or usercert missing", kSignerName, kWho);
        return kSignRequestNotOpened;
    }
    char signature[1024] = {};
    const int rc = SignatureProvider_StandardEx(kSm3ServiceRawMode, url.c_str(), certId.c_str(), cert.c_str(),
                                                reinterpret_cast<const unsigned char*>(hex.data()),
                                                static_cast<int>(hex.size()), signature, sizeof signature);
    if (rc != 0) {
        in.call.log("%s...%s:provider failed %d", kSignerName, kWho, rc);
        return kSignOptionMissing;
    }
    return ContainerStep(cert, signature, ContainerLayout::Rsa, in.buffer, in.call.log, kWho);
}

int RunShieldQrCase(ServiceCaseInput& in) {
    static const char kWho[] = "1010";
    std::string url, userId, companyId;
    if (!ReadChain(in.call.options, {&url, &userId, &companyId}, {"outurl", "userid", "companyid"})) {
        in.call.log("%s...%s:outurl, userid and companyid not found in this order", kSignerName, kWho);
        return kSignRequestNotOpened;
    }
    std::string cert, signature;
    const int rc = QRCodeShowVN_ForShouJiDun(url, Base64HexDigestOf(in), userId, companyId, cert, signature);
    if (rc != 0) {
        in.call.log("%s...%s:QR-code flow ended %d", kSignerName, kWho, rc);
        return kSignClientFailed;
    }
    return ContainerStep(cert, signature, ContainerLayout::Rsa, in.buffer, in.call.log, kWho);
}

int RunCustomerWebCase(ServiceCaseInput& in) {
    const bool kwb = in.call.request.outMode == QL_OUT_HANDOFF_1011;
    const char* who = kwb ? "1011" : "1012";
    std::string url, userId, wxId, cert, signature;
    const bool found = kwb ? ReadChain(in.call.options, {&url, &userId, &wxId}, {"outurl", "userid", "wxid"})
                           : ReadChain(in.call.options, {&url, &userId}, {"outurl", "userid"});
    if (!found) {
        in.call.log("%s...%s:options not found in their order", kSignerName, who);
        return kSignRequestNotOpened;
    }
    const int rc = kwb ? GetWebSignatureSignInfo_KWB(url, userId, wxId, Base64HexDigestOf(in), cert, signature)
                       : GetWebSignatureSignInfo_VN_Mostrel(url, userId, HexDigestOf(in), cert, signature);
    if (rc != 0) {
        in.call.log("%s...%s:client failed %d", kSignerName, who, rc);
        return kSignClientFailed;
    }
    return ContainerStep(cert, signature, ContainerLayout::Rsa, in.buffer, in.call.log, who);
}

}  // namespace ql
