/*
 * Builds the world the SM2 tests sign in, and reads back what they produced. The constructor makes
 * the key, points the driver fake and the settings at it, and writes the seal and sample; Sign
 * then runs the whole export, while PrepareFrom stops after the generator's first pass and leaves
 * the window's place in the options. FindGmWindow cuts the GM window out of a signed file, and
 * VerifySm2 and CmsVerifyOver check the two signatures with OpenSSL.
 */
#include "operations/sm2sign_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include "VN_SigReadPDF.h"
#include "demo_material.h"
#include "pdfgen/signgen.h"
#include "seal/sealimage.h"
#include "support/pdfcheck.h"
#include "support/sm2check.h"

namespace sm2test {

const char kPin[] = "sm2-pin-4711";
const char kSignTime[] = "20261227120000";

// The key pair and the driver fixture are made in folder, so folder has to be declared before
// them; driver is a reference into driverPtr and must follow it.
Sm2World::Sm2World()
    : key(certtest::MakeSm2KeyPair(folder.Path(), "sm2", "SM2 Test Signer")),
      driverPtr(std::make_unique<certtest::DriverFixture>(folder.Path(), "SM2Project")),
      driver(*driverPtr) {
    settings = std::make_unique<qltest::ScopedSettings>(
        folder.Path(), std::map<std::string, std::string>{{"SiblingFolder", qltest::OutDir()},
                                                          {"SystemFolder", driver.SystemFolder()},
                                                          {"LogFile", folder / "quillora.log"},
                                                          {"DebugOutput", folder / "debug.log"}});
    driver.Set("key", key.keyPath);
    driver.Set("cert", key.certPath);
    // Sign passes this same PIN; a test provokes a refusal by setting another value here.
    driver.Set("pin", kPin);
    VN_SetRYProjectName_Quillora("SM2Project");
    EXPECT_TRUE(demo::MakeSealGif(seal));
    EXPECT_TRUE(demo::MakeSamplePdf(sample));
}

// The project name is set through a global call and would outlive the world, so it is cleared
// here, while the driver fixture still exists.
Sm2World::~Sm2World() { VN_SetRYProjectName_Quillora(nullptr); }

// An empty source means the sample. If the reader does not open, the outcome keeps its initial rc
// of -1 and empty paths.
Outcome Sm2World::Sign(const std::string& out, int mode, int dataLength, const std::string& source) {
    Outcome r;
    std::memset(&r.param, 0, sizeof r.param);
    r.param.nIsDemo = 0;  // the USB key
    r.param.nSignatureMode = mode;
    std::strcpy(r.param.szSignatureVersion, "V2.1");
    std::string src = source.empty() ? sample : source;
    int err = 0;
    void* reader = VN_SigReadPDF_Open(src.c_str(), &err);
    if (!reader) return r;
    char contents[1024] = {}, signer[1024] = {};
    r.rc = VN_SignPDF_New_MutiSignature(&r.param, src.c_str(), out.c_str(), contents, seal.c_str(), 300, 400, 1, 1, 0,
                                        reader, dataLength, kPin, "seal-SM2 Seal", "SM2 Test Signer@Seal Office@0001",
                                        "info2", signer, kSignTime, 1, "<Params/>");
    VN_SigReadPDF_Close(reader);
    r.contents = contents;
    r.signer = signer;
    return r;
}

// The options are loaded with "SM2" = 1 first, and the generator writes through a view onto the
// same object, so the caller can read the window's offsets from it afterwards.
bool Sm2World::PrepareFrom(const std::string& source, const std::string& prepared, ql::port::Markup& options) {
    std::string idx = folder / "seal.idx", mask = folder / "seal.mask", pal = folder / "seal.pal";
    int w = 0, h = 0;
    if (ql::MakeSealFiles(seal.c_str(), idx.c_str(), mask.c_str(), pal.c_str(), &w, &h) != 0) return false;
    if (!options.SetDoc("<Params><SM2>1</SM2></Params>")) return false;
    int err = 0;
    void* reader = VN_SigReadPDF_Open(source.c_str(), &err);
    if (!reader) return false;
    int b = 0;
    ql::SignUpdateRequest rq;
    rq.block.signatureVersion = "V2.1";
    rq.sourcePath = source;
    rq.sealWidth = w;
    rq.sealHeight = h;
    rq.x1 = 300;
    rq.y1 = 400;
    // The rectangle takes the seal's own size: a 120 by 80 image would span 300 to 420 and 400 to
    // 480.
    rq.x2 = 300 + w;
    rq.y2 = 400 + h;
    rq.preparedPath = prepared;
    rq.indexPath = idx;
    rq.palettePath = pal;
    rq.maskPath = mask;
    rq.signerName = "SM2 Test Signer";
    rq.signingTime = kSignTime;
    int rc = -1;
    {
        // This inner source hides the path parameter, which rq already holds. The block ends both
        // wrappers before the reader under them is closed.
        ql::SiblingObjectSource source(reader);
        ql::MarkupGeneratorOptions view(options);
        rc = ql::PrepareSignUpdate(rq, source, view, b);
    }
    VN_SigReadPDF_Close(reader);
    return rc == 0;
}

std::string Sm2World::Logs() const {
    std::string logs;
    for (const char* name : {"quillora.log", "debug.log"})
        if (qltest::Exists(folder / name)) logs += qltest::ReadFile(folder / name);
    return logs;
}

// Takes the last window in the file and fills w after every check has passed. A window holding
// nothing but "*" fill still counts as found, with an empty base64; the refusal tests rely on
// that.
bool FindGmWindow(const std::string& file, GmWindow& w) {
    size_t at = file.rfind("/GMSignatureRect(0 ");
    if (at == std::string::npos) return false;
    long long d = 0, r1 = 0, l = 0;
    if (std::sscanf(file.c_str() + at, "/GMSignatureRect(0 %lld %lld %lld)", &d, &r1, &l) != 3) return false;
    // The window states its own offset: one found at byte 5000 must read "(0 5000 ...", otherwise
    // it was written for another place.
    if (static_cast<size_t>(d) != at) return false;
    size_t sig = file.find(")/GMSignature(", at);
    if (sig == std::string::npos || sig > at + 100) return false;
    // 14 is the length of ")/GMSignature(", so sig now stands on the first Base64 character.
    sig += 14;
    size_t end = file.find('*', sig);
    if (end == std::string::npos || end > at + 12290) return false;
    // The window is 12290 bytes long, so its closing bracket sits at offset 12289 from its start.
    if (file[at + 12289] != ')') return false;
    w.start = d;
    w.second = r1;
    w.secondLength = l;
    w.base64 = file.substr(sig, end - sig);
    return true;
}

bool VerifySm2(const std::string& certPath, const std::string& data, const std::string& sig) {
    FILE* f = std::fopen(certPath.c_str(), "rb");
    if (!f) return false;
    X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    if (!cert) return false;
    // The public key is borrowed from the certificate, which therefore is freed after the check.
    const bool ok = qltest::Sm2SignatureVerifies(X509_get0_pubkey(cert), data, sig);
    X509_free(cert);
    return ok;
}

// Rebuilds the bytes the mode signs and hands them to openssl as detached content. The report
// stays untouched when no signed range is found.
bool CmsVerifyOver(const std::string& pdf, const std::string& folder, int mode, int length, std::string* report) {
    qltest::SignedRange range;
    if (!qltest::LastSignedRange(pdf, range)) return false;
    std::string bytes = qltest::ReadFile(pdf);
    // Joins the two parts around the signature: with b 1000, c 13290 and d 500 the data is 1500
    // bytes.
    std::string data = bytes.substr(0, static_cast<size_t>(range.b)) +
                       bytes.substr(static_cast<size_t>(range.c), static_cast<size_t>(range.d));
    if (mode == 1 || mode == 2) data.resize(static_cast<size_t>(length));
    if (mode == 2) {
        unsigned char sha[20];
        SHA1(reinterpret_cast<const unsigned char*>(data.data()), data.size(), sha);
        // In mode 2 the raw 20-byte digest itself becomes the content that the PKCS#7 is checked
        // over.
        data.assign(reinterpret_cast<char*>(sha), 20);
    }
    std::string dir = folder.back() == '/' ? folder : folder + "/";
    qltest::WriteFile(dir + "cms-content.bin", data);
    qltest::WriteFile(dir + "cms-signature.der", range.der);
    std::string out;
    // -noverify skips the certificate chain, which a test certificate cannot satisfy, but the
    // signature is still checked; 2>&1 brings openssl's verdict into out.
    int rc = qltest::RunCommand("openssl cms -verify -binary -inform DER -in '" + dir + "cms-signature.der' -content '" +
                                    dir + "cms-content.bin' -noverify -purpose any -out /dev/null 2>&1",
                                &out);
    if (report) *report = out;
    return rc == 0 && out.find("Verification successful") != std::string::npos;
}

}  // namespace sm2test
