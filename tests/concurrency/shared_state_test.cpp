// Process-wide state under many threads: one PKCS#11 module shared by threads that open its
// provider, give right and wrong PINs and sign; the settings file replaced while threads read it;
// the project name renamed while threads read it. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/pkcs7.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "certs/keyfixtures.h"
#include "oldapi/projectname.h"
#include "port/crypto.h"
#include "port/settings.h"
#include "quillora/Quillora.h"
#include "support/testenv.h"

namespace {

constexpr int kThreads = 8;

// PKCS7_verify of a detached message over `data`, without the certificate chain.
bool Verifies(const std::vector<uint8_t>& message, const std::string& data) {
    const unsigned char* p = message.data();
    PKCS7* p7 = d2i_PKCS7(nullptr, &p, static_cast<long>(message.size()));
    BIO* content = BIO_new_mem_buf(data.data(), static_cast<int>(data.size()));
    bool ok = p7 && content && PKCS7_verify(p7, nullptr, nullptr, content, nullptr, PKCS7_NOVERIFY) == 1;
    BIO_free(content);
    PKCS7_free(p7);
    return ok;
}

TEST(SharedState, ThreadsShareOneTokenAndEachPinIsChecked) {
    qltest::TestFolder folder;
    certtest::SoftHsmToken token(folder.Path(), "QLCONC", "2468");
    certtest::KeyPair kp = certtest::MakeRsaKeyPair(folder.Path(), "signer", "Threaded Token Signer");
    token.AddContainer(kp, "01");
    std::filesystem::create_directories(folder / "MY");
    std::filesystem::copy_file(kp.certPath, folder / "MY/signer.pem");
    qltest::WriteFile(folder / "MY/signer.p11", token.KeyReference("Conc CSP", "01"));
    qltest::ScopedSettings settings(folder.Path(), {{"Pkcs11Providers", token.ProviderSetting("Conc CSP")},
                                                    {"CertStoreFolder", folder / "MY"}});

    // The module is loaded by whichever thread comes first; each thread signs through both the
    // provider's container and the store's key reference, with a wrong PIN in between.
    std::atomic<int> signedCount{0}, refused{0}, failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string data = "signed in thread " + std::to_string(t);
            for (int i = 0; i < 6; ++i) {
                ql::port::CertContextPtr cert;
                if (i % 2 == 0) {
                    auto provider = ql::port::KeyProvider::Open("Conc CSP");
                    cert = provider ? provider->ContainerCertificate("QLCONC/01") : nullptr;
                } else {
                    ql::port::CertStore store;
                    if (store.OpenMy() && !store.Certificates().empty()) cert = store.Certificates()[0];
                    if (cert && !cert->AcquirePrivateKey()) cert = nullptr;
                }
                if (!cert) {
                    ++failures;
                    continue;
                }
                const bool wrong = (t + i) % 3 == 0;
                bool taken = cert->SetPin(wrong ? "1357" : "2468");
                std::vector<uint8_t> message;
                bool madeSignature = ql::port::SignMessageDetached(*cert, data.data(), data.size(), message);
                if (wrong) {
                    if (taken || madeSignature) ++failures;
                    ++refused;
                } else if (taken && madeSignature && Verifies(message, data)) {
                    ++signedCount;
                } else {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(signedCount.load() + refused.load(), kThreads * 6);
    EXPECT_GT(refused.load(), 0);
}

// Runs `check` in kThreads readers while `change` runs on this thread; the count of failed checks.
template <typename Check, typename Change>
int FailedChecksWhile(Check check, Change change) {
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < kThreads; ++t) {
        readers.emplace_back([&] {
            while (!done.load()) {
                if (!check()) ++bad;
            }
        });
    }
    change();
    done = true;
    for (std::thread& th : readers) th.join();
    return bad.load();
}

TEST(SharedState, SettingsReplacedWhileThreadsReadThem) {
    qltest::TestFolder folder;
    qltest::ScopedSettings settings(folder.Path(), {{"Fixed", "always"}, {"Stamp", "0"}});
    int bad = FailedChecksWhile(
        [] {
            // A replaced file is read whole: never a mix, never the defaults of a half file.
            long stamp = ql::port::SettingInt("Stamp", -1);
            return ql::port::Setting("Fixed", "default") == "always" && stamp >= 0 && stamp <= 200;
        },
        [&] {
            for (int k = 1; k <= 200; ++k) settings.Set("Stamp", std::to_string(k));
        });
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(ql::port::Setting("Stamp"), "200");
}

TEST(SharedState, ProjectNameRenamedWhileThreadsReadIt) {
    const std::set<std::string> names = {"", "First project", "Second project with a longer name", "3"};
    int bad = FailedChecksWhile(
        [&] {
            if (!names.count(ql::ProjectName())) return false;
            // A call's snapshot keeps the name it began with.
            ql::ProjectNameSnapshot snapshot;
            std::string first = ql::ProjectName();
            std::this_thread::yield();
            return ql::ProjectName() == first && names.count(first) == 1;
        },
        [&] {
            for (int k = 0; k < 2000; ++k) {
                auto it = std::next(names.begin(), k % static_cast<int>(names.size()));
                VN_SetRYProjectName_Quillora(it->empty() ? nullptr : it->c_str());
            }
        });
    EXPECT_EQ(bad, 0);
    VN_SetRYProjectName_Quillora(nullptr);
}

}  // namespace
