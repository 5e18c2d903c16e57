// Not a test: service case 109 (the cloud certificate service with the SM2 tool) against its fakes
// on generated prepared files (100 MB and 1 GB unless told otherwise), beside `openssl dgst -sm3`
// of the same file measured in the same run; prints time and peak memory. The case reads the file
// in 20 MiB chunks, so its memory must not grow with the size.
//
//   cloudcert_bench [MB ...]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/base64.h"
#include "port/markup.h"
#include "port/tempdir.h"
#include "quillora/Quillora.h"
#include "signing/servicecases.h"
#include "support/keys/fixtures.h"
#include "support/services/fake_cloud_cert.h"
#include "support/testenv.h"

namespace {

// Linux gives ru_maxrss in kilobytes. It is the highest value since the process started and never
// falls, so a later size also shows the peak of earlier ones. Child processes, such as the openssl
// run, are not counted.
long PeakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

// Drops the log lines, so that writing them does not count in the measured time.
void NoLog(const char*, ...) {}

// One 1 MiB block is written over and over, so making a large file does not raise the peak memory
// that is measured later. The result of fclose matters because buffered data may fail to reach the
// disk only then.
bool WriteFile(const std::string& path, long megabytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::string block(1 << 20, 'x');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('a' + (i * 7) % 26);
    for (long i = 0; i < megabytes; ++i) std::fwrite(block.data(), 1, block.size(), f);
    return std::fclose(f) == 0;
}

}  // namespace

// Exit code 2 means that a file or the openssl run failed, 1 that at least one case did not return
// 0, and 0 that all went well.
int main(int argc, char** argv) {
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
    // Smallest first: since the peak never falls, growth with the size can be seen only in this
    // order.
    if (sizes.empty()) sizes = {100, 1024};
    qltest::TestFolder folder, tool;
    qltest::ScopedEnv toolDir("QL_FAKE_CRYPTOTOOL_DIR", "");
    auto cert = keystest::MakeCert("Bench Person", keystest::KeyKind::Sm2);
    qltest::FakeCloudCertService::Config config;
    config.certDer = cert->CertDer();
    config.key = cert->key;
    // The service must exist before the settings, which need its address.
    qltest::FakeCloudCertService service(config);
    qltest::ScopedSettings settings(folder.Path(), {{"SiblingFolder", qltest::OutDir()},
                                                    {"CloudSignIntranetAddress", service.Address()},
                                                    {"CloudCertAppKey", config.appKey},
                                                    {"CloudCertAppSecret", config.secret}});
    // In Base64 the inner XML travels as plain text inside the outer appparams element instead of
    // becoming child elements.
    const std::string person =
        ql::Base64EncodeString("<appparams><username>Bench</username><userid>1</userid></appparams>");
    int failures = 0;
    for (long mb : sizes) {
        const std::string data = folder / ("prepared-" + std::to_string(mb) + ".pdf");
        if (!WriteFile(data, mb)) return 2;
        auto t0 = std::chrono::steady_clock::now();
        // Runs before the case, so the file has already been read once when the case starts. Its
        // time includes starting a shell and the tool.
        const std::string floor = "openssl dgst -sm3 '" + data + "' > /dev/null";
        if (std::system(floor.c_str()) != 0) return 2;
        const double floorTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

        SignPDFParamEx param{};
        param.nOutMode = QL_OUT_CLOUD_SM2TOOL;
        ql::port::Markup options;
        options.SetDoc("<Params><appparams>" + person + "</appparams></Params>");
        ql::port::CertContextPtr noCert;
        ql::SignRequest request(param, "", 0);
        ql::RoadCall call{request, noCert, options, "", data.c_str(), 0, std::vector<uint8_t>(20, 0), &NoLog};
        ql::SignatureBuffer buffer;
        // The digest pointer leads into call, so call must stay alive and its digest unchanged
        // until the case has run.
        ql::ServiceCaseInput in{call, call.digest.data(), call.digest.size(), buffer};
        auto t1 = std::chrono::steady_clock::now();
        const int rc = ql::RunServiceCase(ql::ServiceRoad::RoadAMode0, in).code;
        const double caseTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
        // The factor is the case's time over openssl's: 3 s against 2 s prints 1.50x.
        std::printf("%5ld MB: case 109 %d in %.2f s, openssl dgst -sm3 %.2f s (%.2fx); peak memory %ld MB\n", mb, rc,
                    caseTime, floorTime, floorTime > 0 ? caseTime / floorTime : 0.0, PeakMegabytes());
        // Removed before the next round, so the disk holds one prepared file at a time. A failed
        // case is only counted, and the other sizes still run.
        std::remove(data.c_str());
        if (rc != 0) ++failures;
    }
    return failures ? 1 : 0;
}
