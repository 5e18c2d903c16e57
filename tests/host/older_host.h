// What the host tests of the older interface share: one test's world (settings, a temporary
// folder of its own, the user's store with one certificate and its key, the USB-key driver that
// names it, the seal), the set-up a host makes before an older call (VN_SignPDF_InitParam and
// InitParamEx, the reader's dumps of the pages it names) and the checks of a signed output.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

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

// The set-up before an older call: the record (source, output, seal, texts, /Prev = the
// source's last cross-reference offset + prevDelta, first field number) and the reader's dumps
// of `pages` (page 1's first when it is not among them) and, with `acroFormDump`, the AcroForm.
// False when the reader or the record refuses.
bool PrepareOlderCall(const OlderEnv& env, const std::string& src, const std::string& des, const std::string& seal,
                      const std::vector<int>& pages, bool acroFormDump = true, int signatureNum = 1,
                      int prevDelta = 0);

// The source's final startxref, as the reader reports it.
int PreviousOffset(const std::string& pdf);
// The last "startxref" value of a file.
long long LastStartXRef(const std::string& pdf);
// `mutool sign -v`: it lists `expected` signatures, each valid over the bytes it covers, and the
// last one unchanged since signing.
bool MutoolVerifies(const std::string& pdf, size_t expected, std::string* report);
// Everything a signed output with `widgets` signature fields must satisfy: qpdf --check, pdfsig
// (each valid, one covering the whole file), openssl cms -verify, mutool sign -v.
void ExpectSigned(const OlderEnv& env, const std::string& out, size_t widgets);
// Runs qpdf with `args` from `in` to `out`; answers `out`.
std::string Qpdf(const std::string& args, const std::string& in, const std::string& out);

}  // namespace hosttest
