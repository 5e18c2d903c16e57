// The runners of the remote service cases, one file each, entered from the service-case table
// (servicecases.cpp) with the call, the road's digest and the empty signature buffer.
#pragma once

#include "signing/servicecases.h"

namespace ql {

int RunJsonRpcCase(ServiceCaseInput& in);        // 103: the JSON-RPC signing service
int RunIssueAndSignCase(ServiceCaseInput& in);   // 104, 105, 110: cloud issue-and-sign
int RunCloudCertToolCase(ServiceCaseInput& in);  // 109: cloud certificate service, SM2 tool
int RunCustomerLibraryCase(ServiceCaseInput& in);  // 1001, 1002: customer service libraries
int RunResourcePfxHandOff(ServiceCaseInput& in);   // 106: the resource-PFX signer
int RunSm3ProviderCase(ServiceCaseInput& in);      // 1003: the SM3 signing provider
int RunShieldQrCase(ServiceCaseInput& in);         // 1010: the mobile-shield QR-code client
int RunCustomerWebCase(ServiceCaseInput& in);      // 1011, 1012: customer web-signature clients

}  // namespace ql
