#include "host_signing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "VN_SigReadPDF.h"
#include "demo_material.h"
#include "support/pdfcheck.h"

namespace hosttest {

const char kPassword[] = "pfx-pass-7d1c";

SignEnv::SignEnv() {
    EXPECT_TRUE(demo::MakeTestPfx(pfx, kPassword));
    EXPECT_TRUE(demo::MakeSealGif(seal));
    EXPECT_TRUE(demo::MakeSamplePdf(sample));
}

Request SignEnv::SampleRequest(const std::string& out) const {
    Request r;
    r.src = sample;
    r.des = folder / out;
    r.gif = seal;
    r.options = PfxOptions(pfx);
    return r;
}

std::string SignEnv::Logs() const {
    std::string logs;
    for (const char* name : {"quillora.log", "debug.log"})
        if (qltest::Exists(folder / name)) logs += qltest::ReadFile(folder / name);
    return logs;
}

std::string PfxOptions(const std::string& pfx) { return "<Params><pfxfilepath>" + pfx + "</pfxfilepath></Params>"; }

Result Sign(const Request& r) {
    Result res;
    std::memset(&res.param, 0, sizeof res.param);
    res.param.nIsDemo = r.nIsDemo;
    res.param.nSignatureMode = r.nSignatureMode;
    res.param.nKeyType = r.nKeyType;
    res.param.nOutMode = r.nOutMode;
    res.param.nRotationMode = r.nRotationMode;
    std::snprintf(res.param.szSignatureVersion, sizeof res.param.szSignatureVersion, "%s", r.version.c_str());
    std::snprintf(res.param.szTsaUrl, sizeof res.param.szTsaUrl, "%s", r.tsaUrl.c_str());
    void* reader = nullptr;
    if (r.openReader) {
        int err = 0;
        reader = VN_SigReadPDF_Open((r.readerPath.empty() ? r.src : r.readerPath).c_str(), &err);
        if (!reader) return res;
    }
    if (r.afterOpen) r.afterOpen();
    char contents[1024] = {};
    char signer[1024] = {};
    res.rc = r.entry(&res.param, r.src.c_str(), r.des.c_str(), contents, r.gif.c_str(), r.x, r.y, r.startPage,
                     r.endPage, r.posType, reader, r.nDataLength, r.pin.c_str(), "seal-Quillora Test Seal",
                     "Test Signer@Seal Office@0001", "info2", signer, "20261227120000", 1, r.options.c_str());
    VN_SigReadPDF_Close(reader);
    res.contents = contents;
    res.signer = signer;
    return res;
}

void ExpectSignedAndValid(const std::string& out, const std::string& work, size_t expectedEntries,
                          size_t newestEntries) {
    if (newestEntries == 0) newestEntries = expectedEntries;
    std::string report;
    EXPECT_TRUE(qltest::QpdfCheck(out, &report)) << report;
    std::string raw;
    auto sigs = qltest::Pdfsig(out, &raw);
    ASSERT_EQ(sigs.size(), expectedEntries) << raw;
    for (const auto& s : sigs) EXPECT_TRUE(s.valid) << raw;
    EXPECT_EQ(std::count_if(sigs.begin(), sigs.end(), [](const auto& s) { return s.wholeDocument; }),
              static_cast<long>(newestEntries)) << raw;
    auto mutool = qltest::MutoolVerify(out, &raw);
    ASSERT_EQ(mutool.size(), expectedEntries) << raw;
    for (const auto& m : mutool) EXPECT_TRUE(m.unchanged || m.editedAfter) << raw;
    EXPECT_EQ(std::count_if(mutool.begin(), mutool.end(), [](const auto& m) { return m.unchanged; }),
              static_cast<long>(newestEntries)) << raw;
    EXPECT_TRUE(qltest::CmsVerifyLastSignature(out, work, &report)) << report;
}

}  // namespace hosttest
