// What the host tests of the older interface share: one test's world (settings, a temporary
// folder of its own, the user's store with one certificate and its key, the USB-key driver that
// names it, the seal) and an older multi-page or service signature as a host runs it.
#pragma once

#include <string>

#include "certs/keyfixtures.h"
#include "support/testenv.h"

namespace hosttest {

struct OlderEnv {
    qltest::TestFolder folder;
    qltest::TestFolder tmp;
    qltest::ScopedSettings settings{folder.Path(),
                                    {{"SiblingFolder", qltest::OutDir()},
                                     {"LogFile", folder / "quillora.log"},
                                     {"CertStoreFolder", folder / "MY"}}};
    qltest::ScopedEnv tmpdir{"TMPDIR", tmp.Path()};
    certtest::DriverFixture driver;
    certtest::KeyPair signer;
    std::string seal = folder / "seal.gif";

    OlderEnv();
    ~OlderEnv();
};

struct OlderCall {
    std::string src, des;
    int x = 300, y = 400, first = 1, last = 1, alignment = 0;
    int signatureNum = 1;
    bool server = false;
    bool acroFormDump = true;
    int prevDelta = 0;  // added to the source's true previous offset
};

// The source's final startxref, as the reader reports it.
int PreviousOffset(const std::string& pdf);

// VN_SignPDF_InitParam and InitParamEx, the reader's work files of the range, the export.
int RunOlder(const OlderEnv& env, const OlderCall& c);

}  // namespace hosttest
