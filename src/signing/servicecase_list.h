// The service cases of the dispatch table that run the signature provider, one file each.
#pragma once

#include "signing/servicecases.h"

namespace ql {

int RunQrAppSignatureCase(ServiceCaseInput& in);  // 100: the QR-code app-signature provider
int RunTempCertCase(ServiceCaseInput& in);        // 101, 107: the temporary-certificate service
int RunCloudQrCase(ServiceCaseInput& in);         // 102: the cloud QR-code provider
int RunCloudCertCase(ServiceCaseInput& in);       // 108: the cloud-certificate provider

// The temporary-certificate app parameters of cases 101 and 107, from the settings
// (TempCertAppKey, TempCertAppSecret, TempCertSignServer, TempCertServiceUrl, TempCertEmail) and
// the block's user name and id. The text holds the app secret: it never reaches a log.
std::string TempCertAppParams(const SignPDFParamEx& param);

}  // namespace ql
