#include "host_older.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "VN_SigReadPDF.h"
#include "demo_material.h"
#include "quillora/Quillora.h"

namespace hosttest {
namespace {
const char kProject[] = "OlderHostProject";
}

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

// The source's final startxref, as the reader reports it.
int PreviousOffset(const std::string& pdf) {
    VN_SigReadPDF_Facts facts{};
    VN_SigReadPDF_ProbeFacts(pdf.c_str(), &facts);
    return facts.nStartXRef;
}

int RunOlder(const OlderEnv& env, const OlderCall& c) {
    int err = 0;
    void* reader = VN_SigReadPDF_Open(c.src.c_str(), &err);
    int prev = reader ? 0 : PreviousOffset(c.src);
    if (reader) {
        VN_SigReadPDF_Facts facts{};
        VN_SigReadPDF_GetFacts(reader, &facts);
        prev = facts.nStartXRef;
    }
    if (VN_SignPDF_InitParam(c.src.c_str(), c.des.c_str(), env.seal.c_str(), "Older Signer@Seal Office@0001",
                             prev + c.prevDelta, c.signatureNum, "seal-Quillora") != 1 ||
        VN_SignPDF_InitParamEx("info(2)", "1234", 7) != 1)
        return -1;
    if (reader) {
        int offset = 0;
        if (c.first != 1) VN_SigReadPDF_PreparePageDumps(reader, 1, &offset);
        for (int p = c.first; p <= c.last; ++p) VN_SigReadPDF_PreparePageDumps(reader, p, &offset);
        if (c.acroFormDump) VN_SigReadPDF_PrepareAcroForm(reader);
        VN_SigReadPDF_Close(reader);
    }
    return c.server ? VN_SignPDF_ServerSignature(c.x, c.y, c.first, c.last, c.alignment)
                    : VN_SignPDF_MutiSignature(c.x, c.y, c.first, c.last, c.alignment);
}

}  // namespace hosttest
