// What the host tests share: one test's world (settings, temporary folder, log file, PFX, seal,
// sample PDF), a signing request as a host makes it, and the call through the reader's handle
// and VN_SignPDF_New_MutiSignature.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "quillora/Quillora.h"
#include "support/testenv.h"

namespace hosttest {

extern const char kPassword[];

struct Request;

struct SignEnv {
    qltest::TestFolder folder;
    qltest::TestFolder tmp;
    qltest::ScopedSettings settings{folder.Path(),
                                    {{"SiblingFolder", qltest::OutDir()},
                                     {"LogFile", folder / "quillora.log"},
                                     {"DebugOutput", folder / "debug.log"},
                                     {"CertStoreFolder", folder / "MY"}}};
    qltest::ScopedEnv tmpdir{"TMPDIR", tmp.Path()};
    std::string pfx = folder / "signer.pfx";
    std::string seal = folder / "seal.gif";
    std::string sample = folder / "sample.pdf";

    SignEnv();
    // Signing the sample PDF into `out` with the PFX file and the seal.
    Request SampleRequest(const std::string& out) const;
    // What the log sink and the debugger output received.
    std::string Logs() const;
};

struct Request {
    std::string src, des, gif;
    int x = 300, y = 400, startPage = 1, endPage = 1, posType = 0;
    int nIsDemo = QL_KEY_PFX_FILE;
    int nSignatureMode = 0;
    int nKeyType = 0;
    int nOutMode = 0;
    int nDataLength = 0;
    std::string pin = kPassword;
    std::string options;
    std::string tsaUrl;
    std::string version = "V2.0";          // szSignatureVersion
    bool openReader = true;
    std::string readerPath;                // the file the reader opens; empty: src
    std::function<void()> afterOpen;       // runs between opening the reader and the call
    int nRotationMode = 0;
    // The multi-signature export called (they share one argument list).
    decltype(&VN_SignPDF_New_MutiSignature) entry = VN_SignPDF_New_MutiSignature;
};

struct Result {
    int rc = -1;
    std::string contents;  // the content-file path handed back
    std::string signer;
    SignPDFParamEx param{};
};

std::string PfxOptions(const std::string& pfx);

Result Sign(const Request& r);

// Everything a signed output must satisfy, checked by outside tools. Each page of a signed range
// has a signature field of its own, so pdfsig and mutool list one entry per page, all for one
// signature: each entry must be valid, and those of the newest signature (`newestEntries`, all
// of them unless the file was signed before) cover the whole document, unchanged since signing
// (pdfsig's "Total document signed", mutool's "The document is unchanged since signing");
// openssl cms verifies the newest over its /ByteRange.
void ExpectSignedAndValid(const std::string& out, const std::string& work, size_t expectedEntries,
                          size_t newestEntries = 0);

}  // namespace hosttest
