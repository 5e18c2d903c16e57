// PFX resources of the resource library "VNPDFResource.dll" (libVNPDFResource.so): one PFX per
// key source number, enciphered with RC4 together with its password.
//
// Linux shared objects carry no PE resources, so the library exports a small lookup in their
// place, one entry for each Win32 call the loading made:
//   void* VNRes_FindResource(int id, const char* type)   FindResource: resource info, or null
//   void* VNRes_LoadResource(void* info)                  LoadResource: a handle, or null
//   const void* VNRes_LockResource(void* handle)          LockResource: the bytes, or null
//   unsigned VNRes_SizeofResource(void* info)             SizeofResource
//   int VNRes_LoadString(unsigned id, char* buffer, int size)
//                                                         LoadStringA: characters copied (a NUL
//                                                         added), 0 when the string is missing
// A missing entry counts as a failure of its step.
//
// Key sources 10000 to 10999: the "PFX" resource with the identifier N (the low 16 bits of the
// key source) holds the RC4-enciphered PFX, string N + 1000 the base64 text of its enciphered
// password (RC4 key: setting "ResourceRc4Key"). Key source 106: the "PFX" resource 106 holds the
// PFX in the clear; its password is the setting "ResourcePfx106Password".
#pragma once

#include <string>

namespace ql {

// The codes of the loading steps.
enum ResourcePfxCode {
    kResourceOk = 0,
    kResourceNotFound = 1,
    kResourceNotLoaded = 2,
    kResourceNotLocked = 3,
    kResourceNoModuleHandle = 6,
    kResourceLibraryNotLoaded = 7
};

// Loads the PFX of key source `keySource` (10000..10999, or 106) and its password (text, never
// logged; the caller wipes it). With `withModuleHandle` the library's module handle is taken by
// name as the certificate reader did (6 when it cannot be had). 10000..10999 are deciphered;
// when no RC4 key is configured the PFX is left empty (its import then fails) and a line is
// logged. The library is freed before the answer.
int LoadResourcePfx(int keySource, bool withModuleHandle, std::string& pfx, std::string& password);

}  // namespace ql
