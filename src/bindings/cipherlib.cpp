/*
 * Binds the cipher library at run time and forwards hashing and signing calls to it. The
 * constructor registers the slots once and calls LoadDll, which can be repeated to bind afresh.
 * Each wrapper tests its own slot before calling, so a partly bound library still serves the
 * entries it has. CalcFileSha1WithCipherLib builds on the hash wrapper and retries with smaller
 * working buffers.
 */
#include "bindings/cipherlib.h"

#include <cstring>
#include <string>
#include <vector>

#include "oldapi/globalparam.h"
#include "foundation/log.h"
#include "port/clock.h"

namespace ql {

const int kCipherBufferSizes[4] = {100 * 1024 * 1024, 50 * 1024 * 1024, 10 * 1024 * 1024, 1024 * 1024};

namespace {

constexpr const char kCipherLibFile[] = "libZUVeruvIvo.so";

// The returned context only points into `der`, so the caller must keep that vector alive and
// unchanged until the library call returns.
CipherCertContext View(const port::CertContext& cert, std::vector<uint8_t>& der) {
    der = cert.Der();
    return CipherCertContext{0x10001, der.data(), static_cast<uint32_t>(der.size())};
}

}  // namespace

CCipherLibHelper::CCipherLibHelper() {
    // The list stores the addresses of this object's own slots; a copied helper would resolve into
    // the original, hence the deleted copy operations.
    m_entries.Add("CalcHash_SHA1_D", m_CalcHash_SHA1_D)
        .Add("SignMessage_SHA1_ALL", m_SignMessage_SHA1_ALL)
        .Add("VerifySignMessage_D", m_VerifySignMessage_D)
        .Add("VerifySignMessage_ALL", m_VerifySignMessage_ALL)
        .Add("VerifySignMessage_Hash", m_VerifySignMessage_Hash)
        .Add("SignMessage_SHA1_D", m_SignMessage_SHA1_D)
        .Add("GetSignedMsg", m_GetSignedMsg);
    LoadDll();
}

int CCipherLibHelper::LoadDll() {
    m_lib.Free();
    // Clearing before any early return makes the wrappers answer 4041 after a failed load, instead
    // of calling into the library just freed.
    m_entries.Clear();

    // This library's folder, from the module path (which is not changed).
    const char* module = OldApi().modulePath;
    const char* slash = std::strrchr(module, '/');
    // The slash is kept: "/opt/app/x.so" gives a length of 9, the text "/opt/app/". Without a
    // slash the length is 0.
    size_t folderLen = slash ? static_cast<size_t>(slash - module) + 1 : 0;
    // sizeof counts the terminating zero, so an accepted path fits, terminator included, in the
    // size of modulePath.
    if (folderLen + sizeof kCipherLibFile > sizeof OldApi().modulePath) return 1;
    std::string path = std::string(module, folderLen) + kCipherLibFile;
    GetLogHook()("CCipherLibHelper::LoadDll %s", path.c_str());
    // An empty folder is refused because a bare file name would leave the choice of library to the
    // system's search path.
    if (folderLen == 0 || !m_lib.LoadPath(path)) return 1;
    m_entries.Resolve(m_lib);
    // Only the hash entry decides the answer; a missing signing entry shows up later as 4041 from
    // its wrapper.
    return m_CalcHash_SHA1_D ? 0 : 2;
}

int CCipherLibHelper::CalcHash_SHA1_D(const char* path, int dataLen, unsigned char* digest, int* digestLen,
                                      int bufferSize, char* errText) {
    if (!m_CalcHash_SHA1_D) return kCipherEntryMissing;
    return m_CalcHash_SHA1_D(path, dataLen, digest, digestLen, bufferSize, errText);
}

int CCipherLibHelper::SignMessage_SHA1_ALL(const char* path, const port::CertContext& cert, unsigned char* sig,
                                           int* sigLen, int bufferSize, const char* pin) {
    if (!m_SignMessage_SHA1_ALL) return kCipherEntryMissing;
    std::vector<uint8_t> der;
    CipherCertContext ctx = View(cert, der);
    uint32_t start = port::TickCount();
    int rc = m_SignMessage_SHA1_ALL(path, &ctx, sig, sigLen, bufferSize, pin);
    // Only the result code and the elapsed time are logged, not the PIN.
    GetLogHook()("CCipherLibHelper::SignMessage_SHA1_ALL %d ms:%u", rc, port::TickCount() - start);
    return rc;
}

int CCipherLibHelper::SignMessage_SHA1_D(const char* path, int dataLen, const port::CertContext& cert,
                                         unsigned char* sig, int* sigLen, int bufferSize, const char* pin) {
    if (!m_SignMessage_SHA1_D) return kCipherEntryMissing;
    std::vector<uint8_t> der;
    CipherCertContext ctx = View(cert, der);
    uint32_t start = port::TickCount();
    int rc = m_SignMessage_SHA1_D(path, dataLen, &ctx, sig, sigLen, bufferSize, pin);
    GetLogHook()("CCipherLibHelper::SignMessage_SHA1_D %d ms:%u", rc, port::TickCount() - start);
    return rc;
}

void ReleaseDllModule(CCipherLibHelper& helper) { helper.m_lib.Free(); }

int CalcFileSha1WithCipherLib(CCipherLibHelper& helper, const std::string& path, int dataLen,
                              unsigned char digest[20]) {
    int rc = kCipherEntryMissing;
    for (int size : kCipherBufferSizes) {
        std::vector<unsigned char> out(1024, 0);
        std::vector<char> err(1024, 0);
        int outLen = 0;
        rc = helper.CalcHash_SHA1_D(path.c_str(), dataLen, out.data(), &outLen, size, err.data());
        // A smaller buffer cannot supply a missing entry, so the loop ends at once.
        if (rc == kCipherEntryMissing) return rc;
        if (rc == 0) {
            // A success with another length ends the search with -1; `digest` is written only
            // after this check.
            if (outLen != 20) return -1;
            std::memcpy(digest, out.data(), 20);
            return 0;
        }
    }
    return rc;
}

}  // namespace ql
