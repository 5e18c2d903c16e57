// The built-in PFX: a deployment's test certificate with its private key, given by the settings
// "BuiltinPfxPath" (a PKCS#12 file, DER or its base64 text) and "BuiltinPfxPassword". Nothing is
// built in: with no path configured every road that uses it answers its failure code.
#pragma once

#include <string>

namespace ql {

bool BuiltinPfxConfigured();
// The PKCS#12 bytes and the password (text in the ANSI code page); false when no built-in PFX
// is configured or its file cannot be read.
bool ReadBuiltinPfx(std::string& pfx, std::string& password);
// The built-in password alone (the resource road retries with it).
std::string BuiltinPfxPassword();

}  // namespace ql
