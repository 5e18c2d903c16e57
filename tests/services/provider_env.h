// The world of the signature-provider tests: the service-client world with the control folders of
// the app-signature and service-signature library fakes, a headless dialog ticking fast, and a
// test "phone" that reads the shown picture with zbarimg and answers through the fake's control
// file.
#pragma once

#include <memory>
#include <string>

#include "certs/keyfixtures.h"
#include "services/clients_env.h"
#include "support/services/phone.h"

namespace providertest {

using clientstest::ClientsEnv;
using clientstest::MakeFolder;

struct ProviderWorld {
    ClientsEnv env;
    std::string grx = MakeFolder(env.dir / "grx/");
    std::string nq = MakeFolder(env.dir / "nq/");
    qltest::ScopedEnv grxDir{"QL_FAKE_GRXAPPSIGNATURE_DIR", grx};
    qltest::ScopedEnv nqDir{"QL_FAKE_NQSERVICESIGNATURE_DIR", nq};

    ProviderWorld() {
        env.settings.Set("QrDialogPresenter", "headless");
        env.settings.Set("QrDialogTickMs", "20");
    }
    void Grx(const std::string& name, const std::string& text) const { qltest::WriteFile(grx + name, text); }
    void Nq(const std::string& name, const std::string& text) const { qltest::WriteFile(nq + name, text); }
    std::string GrxCalls(const std::string& entry) const { return Read(grx + entry + ".calls"); }
    std::string NqCalls(const std::string& entry) const { return Read(nq + entry + ".calls"); }
    static std::string Read(const std::string& path) { return qltest::Exists(path) ? qltest::ReadFile(path) : ""; }

    // A phone that, once it read a request id from the temporary folder, makes the library's
    // search answer `answer` for it with the two result texts.
    std::unique_ptr<qltest::Phone> AppPhone(int answer, const std::string& text1, const std::string& text2) const {
        const std::string folder = grx;
        return std::make_unique<qltest::Phone>(qltest::LookInFolder(env.tmp), [=](const std::string& id) {
            qltest::WriteFile(folder + "VN_SearchQRCodeReq.out", text1);
            qltest::WriteFile(folder + "VN_SearchQRCodeReq.second", text2);
            qltest::WriteFile(folder + "VN_SearchQRCodeReq." + id + ".rc", std::to_string(answer));
        });
    }
};

}  // namespace providertest
