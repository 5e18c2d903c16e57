// The world of the stress test: one folder with a settings file, a temporary folder, the sample
// PDF, a seal, a PFX file (also the built-in and the resource PFX), a SoftHSM2 token with the
// store certificate's key, and the USB-key driver fake installed for two of three project names.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/testenv.h"

namespace stresstest {

inline constexpr char kPassword[] = "stress-pfx-5e1a";
inline constexpr char kTokenPin[] = "4711";
inline constexpr char kProvider[] = "Stress Token CSP";
inline constexpr int kResourceId = 10001;
// Project names: the driver fake is installed for the first two; the third has none.
inline const std::vector<std::string> kProjects = {"StressProjectA", "StressProjectB", "StressProjectC"};
// The common names of the two certificates, as they stand in each signature container.
inline constexpr char kPfxSigner[] = "Quillora Demo Signer";
inline constexpr char kTokenSigner[] = "Stress Token Signer";

class StressWorld {
public:
    StressWorld();
    ~StressWorld();
    // False (with the reason in `error`) when a piece of the world could not be made.
    bool Ready(std::string& error) const;

    // Rewrites the settings file (by replacing it) with the log file `n % 2` chooses.
    void RewriteSettings(int n);
    // Every line the log sink and the driver fake wrote.
    std::string Logs() const;
    std::string DriverCalls() const;

    qltest::TestFolder folder;
    qltest::TestFolder tmp;
    std::string sample, seal, pfx, tokenCertPem, tokenCertDer;

private:
    bool MakeToken();
    bool InstallDriver();
    bool MakeResource();

    std::vector<std::unique_ptr<qltest::ScopedEnv>> env_;
    std::unique_ptr<qltest::ScopedSettings> settings_;
    std::string error_;
};

std::string SoftHsmModule();
std::string Base64(const std::string& bytes);

}  // namespace stresstest
