// What the SM2 signing and merge tests share: a world with the driver fake over an SM2 key made
// at test time, a seal and a sample PDF; a multi-signature call with that key; the GM window of
// a signed file read back; SM2 verification with OpenSSL.
#pragma once

#include <memory>
#include <string>

#include "certs/keyfixtures.h"
#include "port/markup.h"
#include "quillora/Quillora.h"
#include "support/testenv.h"

namespace sm2test {

extern const char kPin[];
extern const char kSignTime[];

struct Outcome {
    int rc = -1;
    std::string contents;  // the content-file path handed back
    std::string signer;    // what szSignerName received
    SignPDFParamEx param{};
};

struct Sm2World {
    qltest::TestFolder folder;
    qltest::TestFolder tmp;
    certtest::KeyPair key;
    std::unique_ptr<certtest::DriverFixture> driverPtr;
    certtest::DriverFixture& driver;
    std::unique_ptr<qltest::ScopedSettings> settings;
    qltest::ScopedEnv tmpdir{"TMPDIR", tmp.Path()};
    std::string seal = folder / "seal.gif";
    std::string sample = folder / "sample.pdf";

    Sm2World();
    ~Sm2World();
    // VN_SignPDF_New_MutiSignature over the sample with the USB key, "V2.1", SM2 data mode.
    Outcome Sign(const std::string& out, int mode, int dataLength, const std::string& source = {});
    // Pass 1 of the generator over the sample with "SM2" = 1 into `prepared`; the options then
    // hold the window's place.
    bool Prepare(const std::string& prepared, ql::port::Markup& options) { return PrepareFrom(sample, prepared, options); }
    bool PrepareFrom(const std::string& source, const std::string& prepared, ql::port::Markup& options);
    std::string Logs() const;
};

// The GM window of a file: "/GMSignatureRect(0 d R1 L)/GMSignature(<Base64>***)".
struct GmWindow {
    long long start = 0;         // d
    long long second = 0;        // R1
    long long secondLength = 0;  // L
    std::string base64;
};
bool FindGmWindow(const std::string& file, GmWindow& window);

// SM2 with SM3 and the default identity, under the certificate's key.
bool VerifySm2(const std::string& certPath, const std::string& data, const std::string& derSignature);

// `openssl cms -verify` of the last PKCS#7 over what a signature mode signs: 0 the /ByteRange
// data, 1 its first `length` bytes, 2 their SHA-1.
bool CmsVerifyOver(const std::string& pdf, const std::string& folder, int mode, int length, std::string* report);

}  // namespace sm2test
