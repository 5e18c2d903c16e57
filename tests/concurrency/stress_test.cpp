// Eight host threads sign at once on every local road while another thread renames the project
// and rewrites the settings file: every call answers 0, every output is checked by outside tools
// (openssl cms for all of them; qpdf --check and pdfsig for every fourth PDF), and each signature
// carries the certificate of its own road.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>


#include "VN_SigReadPDF.h"
#include "concurrency/stress_fixture.h"
#include "quillora/Quillora.h"
#include "support/pdfcheck.h"
#include "support/testenv.h"

namespace {

using namespace stresstest;

constexpr int kThreads = 8;
constexpr int kSigningsPerThread = 25;
constexpr int kCreatedCertAt = 12;  // and one created-certificate signature in the middle

struct Road {
    const char* name;
    int keySource;
    std::string options;
    std::string pin;
    const char* signer;  // the common name in the container
};

// The key sources the export signs with locally. Key sources 1 and 2 read the certificate through
// the driver fake when the current project name has one (the driver sends them to the token's
// CSP), else from the built-in PFX or the store: which of the two depends on the name in force.
std::vector<Road> LocalRoads(const StressWorld& w) {
    return {
        {"PFX file", QL_KEY_PFX_FILE, "<Params><pfxfilepath>" + w.pfx + "</pfxfilepath></Params>", kPassword,
         kPfxSigner},
        {"built-in PFX", QL_KEY_BUILTIN_PFX, "<Params></Params>", kTokenPin, kPfxSigner},
        {"resource PFX", kResourceId, "<Params></Params>", "", kPfxSigner},
        {"store certificate on the token, or the driver's CSP", QL_KEY_STORE_CERT,
         "<Params><pwd>" + std::string(kTokenPin) + "</pwd><certinfo>" + Base64(w.tokenCertDer) +
             "</certinfo></Params>",
         kTokenPin, kTokenSigner},
    };
}

int SignPdf(const StressWorld& w, const Road& road, const std::string& out) {
    SignPDFParamEx param;
    std::memset(&param, 0, sizeof param);
    param.nIsDemo = road.keySource;
    std::strcpy(param.szSignatureVersion, "V2.0");
    int err = 0;
    void* reader = VN_SigReadPDF_Open(w.sample.c_str(), &err);
    if (!reader) return -1;
    char contents[1024] = {};
    char signer[1024] = {};
    int rc = VN_SignPDF_New_MutiSignature(&param, w.sample.c_str(), out.c_str(), contents, w.seal.c_str(), 300, 400, 1,
                                          1, 0, reader, 0, road.pin.c_str(), "seal-Stress Seal",
                                          "Stress Signer@Seal Office@0001", "info2", signer, "20261227120000", 1,
                                          road.options.c_str());
    VN_SigReadPDF_Close(reader);
    return rc;
}

// A created certificate signs the sample's bytes; the detached message goes to `out`.
bool SignWithCreatedCertificate(const std::string& data, const std::string& name, const std::string& out) {
    int length = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    const int size = static_cast<int>(data.size());
    if (VN_SignPDF_New_SignPDFMessageByCreateCertOut(name.c_str(), bytes, size, nullptr, &length) != 0) return false;
    std::vector<unsigned char> message(static_cast<size_t>(length));
    if (VN_SignPDF_New_SignPDFMessageByCreateCertOut(name.c_str(), bytes, size, message.data(), &length) != 0)
        return false;
    qltest::WriteFile(out, std::string(reinterpret_cast<char*>(message.data()), static_cast<size_t>(length)));
    return true;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

struct Outcome {
    std::string path;
    size_t road = 0;
    int rc = -1;
};

TEST(Stress, EightThreadsSignOnEveryLocalRoadWhileTheProjectAndTheSettingsChange) {
    StressWorld w;
    std::string error;
    ASSERT_TRUE(w.Ready(error)) << error;
    const std::vector<Road> roads = LocalRoads(w);
    const std::string sampleBytes = qltest::ReadFile(w.sample);
    const std::string sampleDigest = qltest::FileDigest(w.sample);
    std::filesystem::create_directories(w.folder / "out");
    VN_SetRYProjectName_Quillora(kProjects[0].c_str());
    const auto start = std::chrono::steady_clock::now();

    std::vector<std::vector<Outcome>> signings(kThreads), created(kThreads);
    std::atomic<int> running{kThreads};
    std::atomic<int> changes{0};
    std::thread changer([&] {
        // Renames the project and replaces the settings file for as long as any signer runs.
        for (int k = 1; running.load() > 0; ++k) {
            VN_SetRYProjectName_Quillora(kProjects[static_cast<size_t>(k) % kProjects.size()].c_str());
            w.RewriteSettings(k);
            changes.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::vector<std::thread> signers;
    for (int t = 0; t < kThreads; ++t) {
        signers.emplace_back([&, t] {
            for (int i = 0; i < kSigningsPerThread; ++i) {
                Outcome o;
                o.road = static_cast<size_t>(t + i) % roads.size();
                o.path = w.folder / ("out/t" + std::to_string(t) + "-" + std::to_string(i) + ".pdf");
                o.rc = SignPdf(w, roads[o.road], o.path);
                signings[t].push_back(o);
                if (i == kCreatedCertAt) {
                    Outcome c;
                    c.path = w.folder / ("out/t" + std::to_string(t) + "-" + std::to_string(i) + ".p7");
                    c.rc = SignWithCreatedCertificate(sampleBytes, "Stress Thread " + std::to_string(t), c.path) ? 0 : 1;
                    created[t].push_back(c);
                }
            }
            running.fetch_sub(1);
        });
    }
    for (std::thread& s : signers) s.join();
    changer.join();
    VN_SetRYProjectName_Quillora(nullptr);
    const auto signedAt = std::chrono::steady_clock::now();
    EXPECT_GE(changes.load(), 10) << "the project and the settings hardly changed while the threads signed";

    // Every call answered 0.
    std::map<size_t, int> failures;
    for (const auto& list : signings) {
        for (const Outcome& o : list) {
            if (o.rc != 0) ++failures[o.road];
            EXPECT_EQ(o.rc, 0) << roads[o.road].name << ": " << o.path;
        }
    }
    ASSERT_TRUE(failures.empty()) << "log:\n" << w.Logs().substr(0, 20000);

    // Every output verifies and carries its road's certificate.
    int n = 0;
    for (const auto& list : signings) {
        for (const Outcome& o : list) {
            SCOPED_TRACE(o.path + " (" + roads[o.road].name + ")");
            std::string report;
            EXPECT_TRUE(qltest::CmsVerifyLastSignature(o.path, w.folder.Path(), &report)) << report;
            qltest::SignedRange range;
            ASSERT_TRUE(qltest::LastSignedRange(o.path, range));
            EXPECT_NE(range.der.find(roads[o.road].signer), std::string::npos) << "signed with another road's key";
            if (n++ % 4 != 0) continue;
            EXPECT_TRUE(qltest::QpdfCheck(o.path, &report)) << report;
            std::string raw;
            auto sigs = qltest::Pdfsig(o.path, &raw);
            ASSERT_EQ(sigs.size(), 1u) << raw;
            EXPECT_TRUE(sigs[0].valid) << raw;  // "Signature is Valid."
            EXPECT_TRUE(sigs[0].wholeDocument) << raw;
        }
    }
    for (const auto& list : created) {
        for (const Outcome& c : list) {
            ASSERT_EQ(c.rc, 0) << c.path;
            std::string out;
            EXPECT_EQ(qltest::RunCommand("openssl cms -verify -binary -inform DER -in '" + c.path + "' -content '" +
                                             w.sample + "' -noverify -purpose any -out /dev/null 2>&1",
                                         &out),
                      0)
                << c.path << ": " << out;
        }
    }

    const auto checkedAt = std::chrono::steady_clock::now();
    std::printf("signing %.1f s, %d changes of the project and the settings; checking %.1f s\n",
                std::chrono::duration<double>(signedAt - start).count(), changes.load(),
                std::chrono::duration<double>(checkedAt - signedAt).count());

    // Both readers of key source 2 were taken: the driver's CSP with the token's container, and
    // the store without a driver.
    std::string logs = w.Logs();
    EXPECT_GT(Count(logs, "VN_SignPDF_New_ReadCertByKeyCSP...2:1 1"), 0u) << "the driver's CSP road was not taken";
    EXPECT_GT(Count(logs, "VN_SignPDF_New_ReadCert...2:strCertInfo"), 0u) << "the store road was not taken";
    EXPECT_GT(Count(w.DriverCalls(), "VNKeyReadCspName"), 0u);
    EXPECT_EQ(qltest::FileDigest(w.sample), sampleDigest) << "the source was modified";
    // Of each call's temporary files only its content file is left.
    EXPECT_EQ(qltest::ListFolder(w.tmp.Path()).size(), static_cast<size_t>(kThreads * kSigningsPerThread));
}

}  // namespace
