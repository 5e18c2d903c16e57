/*
 * Verifies PDF signatures and counts signature names by scanning a file's raw bytes, without
 * parsing the PDF. The path functions check their arguments, load the whole file into memory and
 * pass a view of it on. VerifyBytes then takes the /ByteRange arrays in file order, checks the
 * container against the two signed ranges and appends a result for the host. No state outlives a
 * call, apart from what is handed to the host.
 */
#include "oldannot/verification.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "foundation/tmpfiles.h"
#include "port/crypto.h"
#include "port/files.h"
#include "port/hostarray.h"

namespace ql::oldannot {
namespace {

// Files of 2 GiB or more are not read: their offsets do not fit the counts the host reads.
constexpr long long kMaxFileBytes = (1LL << 31) - 1;

// Owns the file's bytes. Bytes() gives a view that is valid only while this object lives, and the
// spans and array texts made during verification point into the same buffer.
struct WholeFile {
    std::unique_ptr<unsigned char[]> data;
    size_t size = 0;
    ScanBytes Bytes() const { return {data.get(), size}; }
};

bool ReadWhole(const char* name, const std::string& path, WholeFile& out) {
    port::File file;
    if (!file.Open(path, port::File::Mode::Read)) {
        GetLogHook()("%s...the file cannot be opened", name);
        return false;
    }
    long long size = file.Size();
    if (size < 0 || size > kMaxFileBytes) {
        GetLogHook()("%s...the file is 2 GiB or more, or its size cannot be read", name);
        return false;
    }
    out.size = static_cast<size_t>(size);
    // The buffer is left unset because ReadExact must fill all of it. An empty file still gets one
    // byte, so the data pointer is never null after a successful read.
    out.data = std::make_unique_for_overwrite<unsigned char[]>(out.size ? out.size : 1);
    if (out.size && !file.ReadExact(out.data.get(), out.size)) {
        GetLogHook()("%s...the file cannot be read", name);
        return false;
    }
    return true;
}

// Removes the Ex form's copy however the call ends.
struct RemovedCopy {
    std::string path;
    // An empty path means there is nothing to remove. VerifyPdfMessageEx clears the path once it
    // has deleted the copy itself, so the destructor matters on the earlier returns.
    ~RemovedCopy() {
        if (!path.empty()) port::DeleteFile(path);
    }
};

}  // namespace

QlCertContext* NewHostCertContext(const unsigned char* der, size_t size) {
    if (!der || size == 0 || size > UINT32_MAX) return nullptr;
    // The DER bytes start right after the structure, at cert + 1. For 1000 bytes of DER the block
    // is sizeof(QlCertContext) + 1000 long, and a single free releases both, so pbCertEncoded must
    // not be freed by itself.
    auto* cert = static_cast<QlCertContext*>(std::malloc(sizeof(QlCertContext) + size));
    if (!cert) return nullptr;
    cert->dwCertEncodingType = QL_X509_ASN_ENCODING;
    cert->pbCertEncoded = reinterpret_cast<unsigned char*>(cert + 1);
    cert->cbCertEncoded = static_cast<uint32_t>(size);
    std::memcpy(cert->pbCertEncoded, der, size);
    return cert;
}

void FreeHostCertContext(QlCertContext* cert) { std::free(cert); }

int VerifyBytes(ScanBytes bytes, QlHostArray* results, int* sealCount, unsigned char* endFlag) {
    port::HostArray<SignatureVerifyResult> array(results);
    bool appended = true;
    ForEachByteRangeArray(bytes, [&](std::string_view arrayText) {
        // The scan offers no way to stop it from the callback, so after a failed append the
        // remaining arrays are skipped here.
        if (!appended) return;
        // Starts as not verified and without a certificate. An array with ranges outside the file
        // or an unreadable container is still appended in this form, so results stay in step with
        // the arrays found.
        SignatureVerifyResult result{0, nullptr};
        const ByteRangeFields f = ReadByteRangeFields(arrayText);
        if (RangesInside(f, bytes.size)) {
            // The flag is only ever cleared, so the caller's value stands when no array reaches
            // the end of the file. With B 6000 and C 4000 in a file of 10000 bytes, it becomes 0.
            if (endFlag && static_cast<size_t>(f.b + f.c) == bytes.size) *endFlag = 0;
            std::vector<uint8_t> container;
            port::CertContextPtr signer;
            // The signed data is the file without the window that holds the signature. With A
            // 1000, B 3000 and C 500 the parts are bytes 0 to 999 and 3000 to 3499, and the
            // container's digits lie in bytes 1001 to 2998. RangesInside must have passed before
            // these pointers are formed.
            const port::ByteSpan parts[2] = {{bytes.data, static_cast<size_t>(f.a)},
                                             {bytes.data + f.b, static_cast<size_t>(f.c)}};
            if (ReadWindowContainer(bytes, f, container) &&
                port::VerifyDetachedMessage(container.data(), container.size(), parts, 2, signer)) {
                std::vector<uint8_t> der = signer->Der();
                result.pSignerCert = NewHostCertContext(der.data(), der.size());
                // A valid signature counts as verified only if the certificate could also be
                // copied for the host, so nVerified 1 implies a pointer that is not null.
                result.nVerified = result.pSignerCert ? 1 : 0;
            }
        }
        // Once appended, the certificate belongs to the host's array. If the append fails nobody
        // else holds it, so it is freed here.
        if (!array.Append(result)) {
            FreeHostCertContext(result.pSignerCert);
            appended = false;
        }
    });
    if (!appended) {
        GetLogHook()("%s...a result could not be appended to the host's array", "VN_SignPDF_VerifyPDFMessage");
        return 0;
    }
    const long long names = CountSignatureFieldNames(bytes);
    *sealCount = static_cast<int>(static_cast<long long>(*sealCount) + names);
    return 1;
}

int VerifyPdfMessage(const char* path, QlHostArray* results, int* sealCount) {
    const char* name = "VN_SignPDF_VerifyPDFMessage";
    if (!path || !results || !sealCount || !port::HostArray<SignatureVerifyResult>(results).Valid()) {
        GetLogHook()("%s...a null or inconsistent argument", name);
        return 0;
    }
    WholeFile file;
    if (!ReadWhole(name, path, file)) return 0;
    return VerifyBytes(file.Bytes(), results, sealCount, nullptr);
}

int VerifyPdfMessageEx(const char* path, QlHostArray* results, int* sealCount, unsigned char* endFlag) {
    const char* name = "VN_SignPDF_VerifyPDFMessageEx";
    if (!path || !results || !sealCount || !endFlag || !port::HostArray<SignatureVerifyResult>(results).Valid()) {
        GetLogHook()("%s...a null or inconsistent argument", name);
        return 0;
    }
    // The size is checked before copying, so an oversized file is turned down without filling the
    // temporary folder. ReadWhole checks the copy again.
    const long long size = port::FileSize(path);
    if (size < 0 || size > kMaxFileBytes) {
        GetLogHook()("%s...the file is 2 GiB or more, or cannot be read", name);
        return 0;
    }
    RemovedCopy copy;
    if (GetGuidTmpFileName(copy.path, ".pdf") != 1 || copy.path.empty()) {
        GetLogHook()("%s...no temporary name", name);
        return 0;
    }
    WholeFile file;
    bool read = port::CopyFile(path, copy.path) && ReadWhole(name, copy.path, file);
    // The bytes are in memory by now, so the copy is deleted before the verification starts
    // instead of lying on disk while it runs.
    port::DeleteFile(copy.path);
    copy.path.clear();
    if (!read) {
        GetLogHook()("%s...the file could not be copied and read", name);
        return 0;
    }
    return VerifyBytes(file.Bytes(), results, sealCount, endFlag);
}

int GetSealCounts(const char* path) {
    WholeFile file;
    if (!path || !ReadWhole("VN_SignPDF_GetSealCounts", path, file)) return 0;
    const long long n = CountSignatureFieldNames(file.Bytes());
    return n > INT32_MAX ? INT32_MAX : static_cast<int>(n);
}

// The answer 0 covers a null path, an unreadable file, no match and a match without digits; only
// the log tells a failed read apart.
int GetProtectPos(const char* path) {
    WholeFile file;
    if (!path || !ReadWhole("VN_SignPDF_GetProtectPos", path, file)) return 0;
    return LastProtectPosition(file.Bytes());
}

}  // namespace ql::oldannot
