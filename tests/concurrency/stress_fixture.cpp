/*
 * Builds on disk everything the stress test signs with and points the process at it through
 * environment variables and a settings file. The constructor fixes the paths first, then makes the
 * demo files, the token, the driver and the resource in that order, since the later steps use what
 * the earlier ones left: the driver's control file names the token's certificate and key, and the
 * resource is an enciphered copy of the PFX. The first failure stops the chain and is kept as
 * text, so a caller asks Ready before using anything else.
 */
#include "concurrency/stress_fixture.h"

#include <libp11.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <utility>

#include "demo_material.h"
#include "support/digesthex.h"

namespace stresstest {
namespace {

// Used on both sides: MakeResource enciphers with it and the settings hand it out as
// ResourceRc4Key, so the two must stay the same text.
constexpr char kRc4Key[] = "6B1F0C2D-3E4A-4B5C-9D6E-7F8091A2B3C4";
const char* const kLogs[2] = {"quillora-a.log", "quillora-b.log"};

// The resource library's cipher: RC4 under the deployment's key.
std::string Rc4(std::string bytes) {
    // The state is local, so each call starts the keystream afresh, and a second pass over the
    // result gives the input back.
    unsigned char s[256];
    for (int i = 0; i < 256; ++i) s[i] = static_cast<unsigned char>(i);
    // sizeof counts the closing zero byte, which is not part of the key: 36 characters remain.
    const size_t keyLen = sizeof kRc4Key - 1;
    for (unsigned i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + static_cast<unsigned char>(kRc4Key[i % keyLen])) & 0xFF;
        std::swap(s[i], s[j]);
    }
    unsigned i = 0, j = 0;
    for (char& c : bytes) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        c = static_cast<char>(c ^ s[(s[i] + s[j]) & 0xFF]);
    }
    return bytes;
}


// For paths in shell commands; the text must hold no single quote, which would end the quoting
// early.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

}  // namespace

std::string Base64(const std::string& bytes) {
    // Four characters for each started group of three bytes, plus one for the zero that
    // EVP_EncodeBlock appends. Four bytes give 4 * 2 + 1 = 9; the call returns 8 and the resize
    // drops the zero.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string SoftHsmModule() {
    for (const char* p : {"/usr/lib/softhsm/libsofthsm2.so", "/usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so"}) {
        if (qltest::Exists(p)) return p;
    }
    return {};
}

StressWorld::StressWorld() {
    sample = folder / "sample.pdf";
    seal = folder / "seal.gif";
    pfx = folder / "signer.pfx";
    std::filesystem::create_directories(folder / "MY");
    std::filesystem::create_directories(folder / "resources");
    // Set before MakeToken runs, because softhsm2-util and the module find their configuration
    // through SOFTHSM2_CONF. The file itself is written only there.
    env_.push_back(std::make_unique<qltest::ScopedEnv>("TMPDIR", tmp.Path()));
    env_.push_back(std::make_unique<qltest::ScopedEnv>("SOFTHSM2_CONF", folder / "softhsm2.conf"));
    env_.push_back(std::make_unique<qltest::ScopedEnv>("QL_FAKE_VNPDFRESOURCE_DIR", folder / "resources"));
    env_.push_back(std::make_unique<qltest::ScopedEnv>("ORDVANE_DRIVER_CONTROL", folder / "driver.control"));
    settings_ = std::make_unique<qltest::ScopedSettings>(
        folder.Path(), std::map<std::string, std::string>{
                           // Not the build's output folder, where the driver fake lies: the driver is
                           // found only in the folders of the project names that have it.
                           {"SiblingFolder", folder / "siblings"},
                           {"CertStoreFolder", folder / "MY"},
                           {"SystemFolder", folder / "system"},
                           {"Pkcs11Providers", std::string(kProvider) + "=" + SoftHsmModule()},
                           {"ResourceRc4Key", kRc4Key},
                           {"BuiltinPfxPath", pfx},
                           {"BuiltinPfxPassword", kPassword},
                           {"LogFile", folder / kLogs[0]}});
    if (!demo::MakeTestPfx(pfx, kPassword) || !demo::MakeSealGif(seal) || !demo::MakeSamplePdf(sample)) {
        error_ = "demo material not made";
    } else if (!MakeToken()) {
        // MakeToken gives its own reason when the module is absent; the general text must not
        // replace it.
        if (error_.empty()) error_ = "SoftHSM2 token not made";
    } else if (!InstallDriver()) {
        error_ = "driver fake not installed";
    } else if (!MakeResource()) {
        error_ = "resource PFX not made";
    }
}

// Members go in reverse order of declaration, so the settings and the variables are destroyed
// before the folders they point into.
StressWorld::~StressWorld() = default;

bool StressWorld::Ready(std::string& error) const {
    error = error_;
    return error_.empty();
}

void StressWorld::RewriteSettings(int n) {
    // ScopedSettings replaces the file through a rename, as a host rewriting it while calls run must.
    settings_->Set("LogFile", folder / kLogs[n % 2]);
}

std::string StressWorld::Logs() const {
    std::string all;
    // Lines are joined file by file, not by time, and a log nobody has written to yet is passed
    // over.
    for (const char* name : kLogs) {
        if (qltest::Exists(folder / name)) all += qltest::ReadFile(folder / name);
    }
    return all;
}

std::string StressWorld::DriverCalls() const {
    return qltest::Exists(folder / "driver.calls") ? qltest::ReadFile(folder / "driver.calls") : std::string();
}

// The token: the key goes in through softhsm2-util, the certificate object through libp11, whose
// context is unloaded again before the library loads the module.
bool StressWorld::MakeToken() {
    std::string module = SoftHsmModule();
    if (module.empty()) {
        error_ = "SoftHSM2 is not installed";
        return false;
    }
    std::filesystem::create_directories(folder / "tokens");
    qltest::WriteFile(folder / "softhsm2.conf", "directories.tokendir = " + folder / "tokens" +
                                                    "\nobjectstore.backend = file\nlog.level = ERROR\n");
    std::string key = folder / "token.key";
    tokenCertPem = folder / "MY/token.pem";
    // The steps are chained with &&, so one exit code covers them all. The certificate is written
    // straight into MY and thus becomes the store's entry too.
    std::string cmd =
        "softhsm2-util --init-token --free --label STRESS --pin " + std::string(kTokenPin) +
        " --so-pin 87654321 >/dev/null 2>&1 && openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " +
        Quote(key) + " 2>/dev/null && openssl req -new -x509 -sha256 -key " + Quote(key) + " -subj '/CN=" +
        kTokenSigner + "' -days 30 -out " + Quote(tokenCertPem) + " 2>/dev/null && softhsm2-util --import " +
        Quote(key) + " --token STRESS --label key01 --id 01 --pin " + kTokenPin + " >/dev/null 2>&1";
    if (qltest::RunCommand(cmd) != 0) return false;
    // Token label and id must match those of the import above, or the store certificate would not
    // lead to its key.
    qltest::WriteFile(folder / "MY/token.p11", std::string("provider=") + kProvider + "\ntoken=STRESS\nid=01\n");

    FILE* f = std::fopen(tokenCertPem.c_str(), "r");
    X509* cert = f ? PEM_read_X509(f, nullptr, nullptr, nullptr) : nullptr;
    if (f) std::fclose(f);
    if (!cert) return false;
    // With a null pointer i2d_X509 allocates the buffer itself, hence the OPENSSL_free.
    unsigned char* der = nullptr;
    int derLen = i2d_X509(cert, &der);
    if (derLen > 0) tokenCertDer.assign(reinterpret_cast<char*>(der), static_cast<size_t>(derLen));
    OPENSSL_free(der);
    PKCS11_CTX* ctx = PKCS11_CTX_new();
    PKCS11_SLOT* slots = nullptr;
    unsigned int count = 0;
    bool ok = PKCS11_CTX_load(ctx, module.c_str()) == 0 && PKCS11_enumerate_slots(ctx, &slots, &count) == 0;
    PKCS11_SLOT* slot = ok ? PKCS11_find_token(ctx, slots, count) : nullptr;
    // The same id as --id 01 of the imported key; the shared id is what pairs certificate and key
    // on the token.
    unsigned char id = 0x01;
    // The 1 opens a read-write session, needed to store an object, and the 0 logs in as the user,
    // not the security officer.
    ok = slot && PKCS11_open_session(slot, 1) == 0 && PKCS11_login(slot, 0, kTokenPin) == 0 &&
         PKCS11_store_certificate(slot->token, cert, const_cast<char*>("cert01"), &id, 1, nullptr) == 0;
    if (slots) PKCS11_release_all_slots(ctx, slots, count);
    PKCS11_CTX_unload(ctx);
    PKCS11_CTX_free(ctx);
    X509_free(cert);
    return ok && !tokenCertDer.empty();
}

// The driver reads the token's certificate, sends the readers to its CSP (answer 2016 of the
// certificate-and-type entry) and names the token's provider.
bool StressWorld::InstallDriver() {
    // Stops one short of the end: with three names only indexes 0 and 1 get a driver, so calls
    // under the third take the road without one.
    for (size_t i = 0; i + 1 < kProjects.size(); ++i) {
        std::string dir = folder / ("system/velmarinry/" + qltest::Md5HexUpper(kProjects[i]) + "/");
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        std::filesystem::copy_file(qltest::OutDir() + "libOrdvaneDriver.so", dir + "libOrdvaneDriver.so", ec);
        if (ec) return false;
    }
    // The driver is pointed here by ORDVANE_DRIVER_CONTROL, and the calls entry names the file
    // that DriverCalls reads back.
    qltest::WriteFile(folder / "driver.control", "cert=" + tokenCertPem + "\nkey=" + folder / "token.key" +
                                                     "\nreadcertandtype=2016\ncsp=" + kProvider +
                                                     "\npin=" + kTokenPin + "\ncalls=" + folder / "driver.calls" +
                                                     "\n");
    return true;
}

bool StressWorld::MakeResource() {
    std::string bytes = qltest::ReadFile(pfx);
    if (bytes.empty()) return false;
    qltest::WriteFile(folder / ("resources/PFX_" + std::to_string(kResourceId)), Rc4(bytes));
    // The password's number is the PFX's plus 1000, so 10001 goes with STRING_11001. Base64 keeps
    // the enciphered bytes, which can take any value, as plain text.
    qltest::WriteFile(folder / ("resources/STRING_" + std::to_string(kResourceId + 1000)), Base64(Rc4(kPassword)));
    return true;
}

}  // namespace stresstest
