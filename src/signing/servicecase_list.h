// The runners of the service-case table (servicecases.cpp), one file each, entered with the call,
// the road's digest and the empty signature buffer.
#pragma once

#include "signing/servicecases.h"

namespace ql {

int RunQrAppSignatureCase(ServiceCaseInput& in);  // 100: the QR-code app-signature provider
int RunTempCertCase(ServiceCaseInput& in);        // 101, 107: the temporary-certificate service
int RunCloudQrCase(ServiceCaseInput& in);         // 102: the cloud QR-code provider
int RunCloudCertCase(ServiceCaseInput& in);       // 108: the cloud-certificate provider
int RunJsonRpcCase(ServiceCaseInput& in);          // 103: the JSON-RPC signing service
int RunIssueAndSignCase(ServiceCaseInput& in);     // 104, 105, 110: cloud issue-and-sign
int RunCloudCertToolCase(ServiceCaseInput& in);    // 109: cloud certificate service, SM2 tool
int RunCustomerLibraryCase(ServiceCaseInput& in);  // 1001, 1002: customer service libraries
int RunResourcePfxHandOff(ServiceCaseInput& in);   // 106: the resource-PFX signer
int RunSm3ProviderCase(ServiceCaseInput& in);      // 1003: the SM3 signing provider
int RunShieldQrCase(ServiceCaseInput& in);         // 1010: the mobile-shield QR-code client
int RunCustomerWebCase(ServiceCaseInput& in);      // 1011, 1012: customer web-signature clients

// The temporary-certificate app parameters of cases 101 and 107, from the settings
// (TempCertAppKey, TempCertAppSecret, TempCertSignServer, TempCertServiceUrl, TempCertEmail) and
// the request's user name and id. The text holds the app secret: it never reaches a log.
std::string TempCertAppParams(const SignRequest& request);

}  // namespace ql
