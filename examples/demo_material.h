// Demo material made on first use: a self-signed test certificate as a PFX file, a seal GIF and a
// small two-page PDF. None of it is secret or shipped; it lives in the demo's own folder.
#pragma once

#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace demo {

// Writes `key` and `cert` as a PFX under the friendly name `name`, protected by `password`.
bool WritePfx(const std::string& path, const std::string& password, const char* name, EVP_PKEY* key, X509* cert);

// Writes a PFX (RSA 2048, self-signed, "Quillora Demo Signer") protected by `password`.
bool MakeTestPfx(const std::string& path, const std::string& password);

// Writes a 120 x 120 seal picture: a red ring and star on white, GIF89a.
bool MakeSealGif(const std::string& path);

// Writes a small two-page PDF with a line of text on each page.
bool MakeSamplePdf(const std::string& path);

}  // namespace demo
