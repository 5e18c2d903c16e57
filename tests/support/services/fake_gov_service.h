// The government authentication service, faked: QR pictures and ids ("003"), scan states per id
// ("004": operflag "1" while pending, the identity once the test confirms, an error code once it
// refuses), signatures of the hashes sent ("002"), and the web-signature variant of "002" (QR type
// "1201", its own system code, no authorisation code). It checks what the service checks: the
// system and authorisation codes, the fixed header values and the operation time against its
// clock (UTC+08:00); a request that fails a check is answered with an error code and noted.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/services/fake_common.h"

namespace qltest {

struct GovIdentity {
    std::string tragerSn, uniscid, entname;  // UTF-8
};

class FakeGovService : public QrServiceFake {
public:
    struct Config {
        std::string sysCode = "TEST_SYS_60104";
        std::string authCode = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
        std::string webSysCode = "TK_TEST_604000";  // the web-signature variant
        std::string certType = "RSA";
        bool tls = false;
        FakeClock clock = RealClock();
    };
    explicit FakeGovService(Config config);
    FakeGovService() : FakeGovService(Config{}) {}

    // The QR service's URL, and the base URL of the web-signature variant (ends with "/").
    std::string Url() const;
    std::string BaseUrl() const;

    std::vector<std::string> QrIds() const { return sessions_.Ids(); }
    // Confirmed with the identity the status reply carries.
    void Confirm(const std::string& qrId, const GovIdentity& identity);
    // The "002" reply carries this many signatures (0: one per hash sent).
    void SetSignatureCount(int count);

    std::vector<std::string> Requests() const { return http_->Requests(); }
    // The envelope of each request as the service read it.
    std::vector<Json::Value> Envelopes() const;

private:
    ServiceReply Answer(const std::string& raw);
    ServiceReply Error(const std::string& code, const std::string& problem);

    Config config_;
    std::map<std::string, GovIdentity> identities_;
    std::vector<Json::Value> envelopes_;
    int signatureCount_ = 0;
    std::unique_ptr<FakeService> http_;
};

}  // namespace qltest
