/*
 * Fetches a PFX and its password from a resource library, walking the find, load, lock and size
 * steps in turn, each needing the result of an earlier one. The first three steps have their own
 * failure codes. After that the path splits: key source 106 takes the bytes as they are and its
 * password from the settings, while the others read an enciphered password string and decipher
 * both parts with one RC4 key.
 */
#include "bindings/pfxresource.h"

#include <algorithm>
#include <vector>

#include "bindings/binding.h"
#include "foundation/base64.h"
#include "foundation/log.h"
#include "crypto/rc4.h"
#include "port/crypto.h"
#include "port/dynlib.h"
#include "port/settings.h"

namespace ql {
namespace {

extern "C" {
typedef void* (*FindResource_Fn)(int, const char*);
typedef void* (*LoadResource_Fn)(void*);
typedef const void* (*LockResource_Fn)(void*);
typedef unsigned (*SizeofResource_Fn)(void*);
typedef int (*LoadString_Fn)(unsigned, char*, int);
}

// Works in place, and sets up a new state on each call because RC4 advances its state as it runs.
// The PFX and the password thus both start at the beginning of the key stream, whichever is
// deciphered first.
void Decipher(std::string& bytes, const std::string& key) {
    unsigned char state[kRc4StateSize];
    RC4InitWithKey(state, key.data(), key.size());
    RC4Crypt(state, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
}

}  // namespace

int LoadResourcePfx(int keySource, bool withModuleHandle, std::string& pfx, std::string& password) {
    LogHookProc log = GetLogHook();
    pfx.clear();
    port::WipeString(password);
    port::DynLib lib;
    if (!lib.Load("VNPDFResource.dll")) {
        log("LoadResourcePfx...1: resource library not loaded");
        return kResourceLibraryNotLoaded;
    }
    // GetModuleHandle of a library just loaded: its path names it.
    if (withModuleHandle && lib.Path().empty()) return kResourceNoModuleHandle;
    // Key source 10005 keeps its value under the mask, so it reads resource 10005 here and string
    // 11005 further down.
    const int id = keySource & 0xFFFF;
    FindResource_Fn find = nullptr;
    LoadResource_Fn load = nullptr;
    LockResource_Fn lock = nullptr;
    SizeofResource_Fn sizeOf = nullptr;
    LoadString_Fn loadString = nullptr;
    EntryList()
        .Add("VNRes_FindResource", find)
        .Add("VNRes_LoadResource", load)
        .Add("VNRes_LockResource", lock)
        .Add("VNRes_SizeofResource", sizeOf)
        .Add("VNRes_LoadString", loadString)
        .Resolve(lib);
    void* info = find ? find(id, "PFX") : nullptr;
    if (!info) {
        log("LoadResourcePfx...2: resource %d not found", id);
        return kResourceNotFound;
    }
    void* handle = load ? load(info) : nullptr;
    if (!handle) return kResourceNotLoaded;
    const void* bytes = lock ? lock(handle) : nullptr;
    if (!bytes) return kResourceNotLocked;
    unsigned size = sizeOf ? sizeOf(info) : 0;
    // Copied now, because the locked bytes belong to the library and must not be read once it is
    // freed.
    pfx.assign(static_cast<const char*>(bytes), size);

    if (keySource == 106) {
        password = port::Setting("ResourcePfx106Password");
        return kResourceOk;
    }

    std::string text;
    if (loadString) {
        std::vector<char> buf(4096, 0);
        int n = loadString(static_cast<unsigned>(id + 1000), buf.data(), static_cast<int>(buf.size()));
        // The reported count is capped at 4095, one less than the buffer, so a larger answer
        // cannot make the copy read past the end.
        if (n > 0) text.assign(buf.data(), static_cast<size_t>(std::min<int>(n, static_cast<int>(buf.size()) - 1)));
        std::fill(buf.begin(), buf.end(), 0);
    }
    lib.Free();

    std::string key = ResourceRc4Key();
    // The password was wiped on entry and has not been set on this path, so it goes back empty
    // together with the PFX.
    if (key.empty()) {
        log("LoadResourcePfx...4: no RC4 key configured (ResourceRc4Key)");
        pfx.clear();
        port::WipeString(text);
        return kResourceOk;
    }
    Decipher(pfx, key);
    // The base64 layer is the outer one and must come off first; RC4 works on the raw bytes
    // beneath it.
    std::string secret = Base64DecodeString(text);
    port::WipeString(text);
    Decipher(secret, key);
    password.assign(secret.c_str());  // the text ends at its length or at a NUL within it
    port::WipeString(secret);
    port::WipeString(key);
    return kResourceOk;
}

}  // namespace ql
