/*
 * Builds a set of throwaway keys and certificates by running openssl and hands out one shared
 * record of their paths. The first SharedPki() call runs Make(), which creates the folder and
 * calls MakeCert() once per certificate; later calls return the same record. The CAs must come
 * before the certificates they sign, because signing reads the CA's files from that folder. A
 * failing openssl command throws, so no partly filled record is returned.
 */
#include "support/services/test_pki.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "support/testenv.h"

namespace qltest {
namespace {

// Error output is joined in so that the exception carries openssl's own message.
void Run(const std::string& command) {
    std::string out;
    if (RunCommand(command + " 2>&1", &out) != 0) throw std::runtime_error("failed: " + command + "\n" + out);
}

// A key and a certificate signed by `ca` (or self-signed when `ca` is empty) with extensions.
// EC P-256 keys keep the set quick to make; the signer of test messages is RSA, as signers are.
void MakeCert(const std::string& dir, const std::string& name, const std::string& subject,
              const std::string& ca, const std::string& extensions, bool rsa = false) {
    const std::string newKey = rsa ? "-newkey rsa:2048" : "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1";
    // The .ext file serves twice: as the request configuration of a self-signed certificate and as
    // the extension file when a CA signs.
    const std::string key = dir + name + ".key", cert = dir + name + ".pem", ext = dir + name + ".ext";
    WriteFile(ext, extensions);
    if (ca.empty()) {
        Run("openssl req -x509 " + newKey + " -nodes -days 3 -subj '" + subject + "' -keyout " + key +
            " -out " + cert + " -extensions v3 -config " + ext);
        return;
    }
    const std::string csr = dir + name + ".csr";
    Run("openssl req -new " + newKey + " -nodes -subj '" + subject + "' -keyout " + key + " -out " + csr);
    // The serial is the decimal digits read as hex: a remainder of 234 gives 1234, hence 0x1234.
    Run("openssl x509 -req -in " + csr + " -CA " + dir + ca + ".pem -CAkey " + dir + ca +
        ".key -set_serial 0x" + std::to_string(std::rand() % 100000 + 1000) + " -days 3 -extfile " + ext +
        " -extensions v3 -out " + cert);
}

std::unique_ptr<TestPki> Make() {
    // This static is complete before the record in SharedPki() is, so it is destroyed after it.
    static TestFolder folder;  // lives to the end of the program
    auto pki = std::make_unique<TestPki>();
    const std::string d = folder.Path();
    pki->folder = d;
    // The [dn] section stays empty since -subj gives the name. [v3] must come last, because the
    // extension lines appended below fall into the section that is open.
    const std::string reqHead = "[req]\ndistinguished_name=dn\n[dn]\n[v3]\n";
    const std::string caExt =
        reqHead + "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n";
    const std::string serverExt =
        reqHead +
        "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=DNS:localhost,IP:127.0.0.1\n";
    MakeCert(d, "ca", "/CN=Quillora Test CA", "", caExt);
    MakeCert(d, "other-ca", "/CN=Untrusted Test CA", "", caExt);
    MakeCert(d, "server", "/CN=localhost", "ca", serverExt);
    MakeCert(d, "wronghost", "/CN=elsewhere.test", "ca",
             reqHead + "basicConstraints=CA:FALSE\nsubjectAltName=DNS:elsewhere.test\n");
    MakeCert(d, "untrusted", "/CN=localhost", "other-ca", serverExt);
    MakeCert(d, "tsa", "/CN=Quillora Test TSA", "ca",
             reqHead + "basicConstraints=CA:FALSE\nextendedKeyUsage=critical,timeStamping\n");
    MakeCert(d, "signer", "/CN=Test Signer", "", reqHead + "basicConstraints=CA:FALSE\n", true);
    pki->caCert = d + "ca.pem";
    pki->serverCert = d + "server.pem";
    pki->serverKey = d + "server.key";
    pki->wrongHostCert = d + "wronghost.pem";
    pki->wrongHostKey = d + "wronghost.key";
    pki->untrustedCert = d + "untrusted.pem";
    pki->untrustedKey = d + "untrusted.key";
    pki->tsaCert = d + "tsa.pem";
    pki->tsaKey = d + "tsa.key";
    pki->signerCert = d + "signer.pem";
    pki->signerKey = d + "signer.key";
    return pki;
}

}  // namespace

const TestPki& SharedPki() {
    // Initialisation of a local static is thread-safe, and if Make() throws, the next call tries
    // again.
    static std::unique_ptr<TestPki> pki = Make();
    return *pki;
}

}  // namespace qltest
