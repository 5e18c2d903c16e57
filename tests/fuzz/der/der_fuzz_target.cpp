// The fuzz target of the certificate readers and the DER builder: the bytes as a certificate in
// DER, PEM or Base64 (as the option "certinfo", the driver and the MY store give them), as a PFX,
// and as a store folder's certificate and key reference; every certificate read is then wrapped
// by both SignedData builders.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/base64.h"
#include "fuzz/fuzz_support.h"
#include "crypto/der.h"
#include "certs/signername.h"
#include "port/crypto.h"

namespace {

// True when `buf` is exactly one DER value with a definite length.
bool OneDerValue(const ql::DerBuffer& buf) {
    if (!buf.bytes || buf.length < 2) return false;
    size_t header = 2, length = buf.bytes[1];
    if (length & 0x80) {
        size_t n = length & 0x7F;
        if (n == 0 || n > 3 || buf.length < 2 + n) return false;
        length = 0;
        for (size_t i = 0; i < n; ++i) length = length << 8 | buf.bytes[2 + i];
        header += n;
    }
    return header + length == buf.length;
}

void UseCertificate(const ql::port::CertContext& cert, const uint8_t* data, size_t size) {
    (void)cert.SimpleDisplayName();
    (void)cert.NotBefore();
    (void)cert.NotAfter();
    (void)cert.SignatureAlgorithmOid();
    (void)cert.PublicKeyAlg();
    (void)cert.SameCertificate(cert);
    char name[ql::kSignerNameSize];
    ql::WriteSignerName(name, cert);
    if (std::char_traits<char>::length(name) >= ql::kSignerNameSize) std::abort();

    ql::DerBuffer ias;
    if (ql::EncodeIssuerAndSerialNumber(ias, cert) == 0 && !OneDerValue(ias)) std::abort();
    ql::FreeDerBuffer(ias);
    // A signature value from the input's bytes (the builders take and release it).
    for (int gm = 0; gm < 2; ++gm) {
        ql::DerBuffer signature, out;
        if (ql::EncodeDerTLV(ql::kDerOctetString, signature, static_cast<uint32_t>(size < 300 ? size : 300), data) != 0)
            continue;
        int rc = gm ? ql::BuildGMSignedData(signature, out, cert) : ql::BuildPKCS7SignedData(out, cert, signature);
        if (rc == 0 && !OneDerValue(out)) std::abort();
        ql::FreeDerBuffer(signature);
        ql::FreeDerBuffer(out);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    if (auto cert = ql::port::CertContext::FromDer(data, size)) UseCertificate(*cert, data, size);
    if (auto cert = ql::port::CertContext::FromPemOrDer(bytes)) UseCertificate(*cert, data, size);
    const std::string decoded = ql::Base64DecodeString(bytes);
    if (auto cert = ql::port::CertContext::FromDer(decoded.data(), decoded.size())) UseCertificate(*cert, data, size);

    for (const char* password : {"", "1234"}) {
        ql::port::CertContextPtr imported;
        if (ql::port::ImportPfx(data, size, password, imported) == ql::port::PfxImportResult::Ok && imported)
            UseCertificate(*imported, data, size);
    }

    // The MY store: the bytes as a certificate file with a token key reference, and as a PEM
    // certificate with its key file.
    static const bool storeReady = [] {
        const std::string settings = "<QuilloraSettings><CertStoreFolder>" + qlfuzz::WorkPath("MY") +
                                     "</CertStoreFolder></QuilloraSettings>";
        ::mkdir(qlfuzz::WorkPath("MY").c_str(), 0700);
        if (!qlfuzz::WriteWorkFile("settings.xml", reinterpret_cast<const uint8_t*>(settings.data()), settings.size()))
            std::abort();
        ::setenv("QUILLORA_SETTINGS", qlfuzz::WorkPath("settings.xml").c_str(), 1);
        return true;
    }();
    (void)storeReady;
    for (const char* name : {"MY/a.der", "MY/a.p11", "MY/b.pem", "MY/b.key"})
        if (!qlfuzz::WriteWorkFile(name, data, size)) return 0;
    ql::port::CertStore store;
    if (store.OpenMy()) {
        for (size_t i = 0; i < store.Certificates().size(); ++i) {
            const ql::port::CertContextPtr& cert = store.Certificates()[i];
            UseCertificate(*cert, data, size);
            // The PEM key file is read (no PIN: an encrypted key is not decrypted); a token
            // reference is only parsed, as acquiring it would load a module.
            const std::string& file = store.Files()[i];
            if (file.size() > 5 && file.compare(file.size() - 5, 5, "b.pem") == 0 && cert->AcquirePrivateKey())
                (void)cert->PrivateKey();
        }
    }
    return 0;
}
