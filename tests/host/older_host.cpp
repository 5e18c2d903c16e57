/*
 * Builds a temporary signing world on disk, gives the older calls the set-up they expect and
 * judges the signed files with outside tools. OlderEnv sets the library's project name when it is
 * made and resets it when it goes, so two instances should not overlap. PrepareOlderCall opens the
 * source, fills the record and then has the reader write its dumps; the export a test runs next
 * relies on that state. ExpectSigned takes the finished file through qpdf, pdfsig, openssl and
 * MutoolVerifies.
 */
#include "older_host.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "VN_SigReadPDF.h"
#include "demo_material.h"
#include "quillora/Quillora.h"
#include "support/pdfcheck.h"

namespace hosttest {
namespace {

const char kProject[] = "OlderHostProject";

}  // namespace

// The driver fixture and the library get the same project name, and the driver's "cert" entry
// names the certificate whose copy lies in MY beside its key.
OlderEnv::OlderEnv() : driver(folder.Path(), kProject) {
    settings.Set("SystemFolder", driver.SystemFolder());
    VN_SetRYProjectName_Quillora(kProject);
    std::filesystem::create_directories(folder / "MY");
    signer = certtest::MakeRsaKeyPair(folder.Path(), "signer", "Older Store Signer");
    std::filesystem::copy_file(signer.certPath, folder / "MY/signer.pem");
    std::filesystem::copy_file(signer.keyPath, folder / "MY/signer.key");
    driver.Set("cert", signer.certPath);
    EXPECT_TRUE(demo::MakeSealGif(seal));
}

OlderEnv::~OlderEnv() { VN_SetRYProjectName_Quillora(nullptr); }

int PreviousOffset(const std::string& pdf) {
    VN_SigReadPDF_Facts facts{};
    VN_SigReadPDF_ProbeFacts(pdf.c_str(), &facts);
    return facts.nStartXRef;
}

bool PrepareOlderCall(const OlderEnv&, const std::string& src, const std::string& des, const std::string& seal,
                      const std::vector<int>& pages, bool acroFormDump, int signatureNum, int prevDelta) {
    int err = 0;
    void* reader = VN_SigReadPDF_Open(src.c_str(), &err);
    int prev = PreviousOffset(src);
    if (reader) {
        VN_SigReadPDF_Facts facts{};
        VN_SigReadPDF_GetFacts(reader, &facts);
        prev = facts.nStartXRef;
    }
    if (VN_SignPDF_InitParam(src.c_str(), des.c_str(), seal.c_str(), "Older Signer@Seal Office@0001",
                             prev + prevDelta, signatureNum, "seal-Quillora") != 1 ||
        VN_SignPDF_InitParamEx("info(2)", "1234", 7) != 1) {
        if (reader) VN_SigReadPDF_Close(reader);
        return false;
    }
    // An unopened source skips the dumps but still answers true, so the caller goes on to the
    // export and sees its refusal.
    if (reader) {
        int offset = 0;
        bool hasFirst = false;
        // For pages {2} the dumps are made for 1 and then 2; for {1, 2} page 1 is not made twice.
        for (int p : pages) hasFirst = hasFirst || p == 1;
        if (!hasFirst) VN_SigReadPDF_PreparePageDumps(reader, 1, &offset);
        for (int p : pages) VN_SigReadPDF_PreparePageDumps(reader, p, &offset);
        if (acroFormDump) VN_SigReadPDF_PrepareAcroForm(reader);
        VN_SigReadPDF_Close(reader);
    }
    return true;
}

// Each update appends its own "startxref", so the search runs from the end. The 9 skips the
// keyword, atoll skips the line end before the number, and a file without the keyword gives -1.
long long LastStartXRef(const std::string& pdf) {
    std::string bytes = qltest::ReadFile(pdf);
    size_t at = bytes.rfind("startxref");
    return at == std::string::npos ? -1 : std::atoll(bytes.c_str() + at + 9);
}

// Cuts the report into one block per "Verifying signature". With two chained signatures the first
// block reports later edits and the second none: blocks 2, valid 2, unchanged 1, which passes.
bool MutoolVerifies(const std::string& pdf, size_t expected, std::string* report) {
    std::string out;
    qltest::RunCommand("mutool sign -v '" + pdf + "' 2>&1", &out);
    if (report) *report = out;
    size_t blocks = 0, valid = 0, unchanged = 0;
    for (size_t at = 0; (at = out.find("Verifying signature", at)) != std::string::npos; ++at) {
        size_t end = out.find("Verifying signature", at + 1);
        std::string block = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        ++blocks;
        if (block.find("The document is unchanged since signing.") != std::string::npos) {
            ++valid;
            ++unchanged;
        } else if (block.find("The signature is valid but there have been edits since signing.") != std::string::npos) {
            ++valid;
        }
    }
    return blocks == expected && valid == expected && unchanged >= 1;
}

void ExpectSigned(const OlderEnv& env, const std::string& out, size_t widgets) {
    std::string report;
    EXPECT_TRUE(qltest::QpdfCheck(out, &report)) << report;
    std::string raw;
    auto sigs = qltest::Pdfsig(out, &raw);
    ASSERT_EQ(sigs.size(), widgets) << raw;
    size_t whole = 0;
    for (const auto& s : sigs) {
        EXPECT_TRUE(s.valid) << raw;
        whole += s.wholeDocument ? 1 : 0;
    }
    EXPECT_GE(whole, 1u) << raw;
    EXPECT_TRUE(qltest::CmsVerifyLastSignature(out, env.folder.Path(), &report)) << report;
    EXPECT_TRUE(MutoolVerifies(out, widgets, &report)) << report;
}

std::string Qpdf(const std::string& args, const std::string& in, const std::string& out) {
    EXPECT_EQ(qltest::RunCommand("qpdf " + args + " '" + in + "' '" + out + "' 2>&1"), 0) << args;
    return out;
}

}  // namespace hosttest
