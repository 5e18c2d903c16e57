// The mobile-signing service, faked: signing events with their QR pictures (create-sign, company
// or plain path), the long-poll of an event (held, then ended by a non-200 status while the event
// is pending; an access token once the test confirms; a refused code once it refuses), and the
// signed result for an access token. It checks the application key and the MD5 signature of each
// query (over the UTF-8 form of the values and the secret, the query's 8-bit texts decoded from
// %XX and read as GBK).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/services/fake_common.h"

namespace qltest {

class FakeMobileSignService {
public:
    struct Config {
        std::string appKey = "app12345678901234567";
        std::string appSecret = "5ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7";
        std::string successCode = "200";  // or "820000"
        int pendingHoldMs = 200;          // a pending long-poll is held this long
    };
    explicit FakeMobileSignService(Config config);
    FakeMobileSignService() : FakeMobileSignService(Config{}) {}

    std::string BaseUrl() const;  // "http://127.0.0.1:<port>"
    std::vector<std::string> EventIds() const { return sessions_.Ids(); }
    std::string PictureOf(const std::string& eventId) const;
    std::string DataOf(const std::string& eventId) const { return sessions_.DataOf(eventId); }  // UTF-8
    void Confirm(const std::string& eventId) { sessions_.Confirm(eventId); }
    void Refuse(const std::string& eventId) { sessions_.Refuse(eventId); }
    void Override(std::vector<ServiceReply> replies);

    std::vector<std::string> Requests() const { return http_->Requests(); }
    std::vector<std::string> Problems() const;

private:
    ServiceReply Answer(const std::string& raw);
    ServiceReply Refusal(const std::string& code, const std::string& problem);

    Config config_;
    QrSessions sessions_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> pictures_;
    std::map<std::string, std::string> tokens_;  // access token -> event id
    std::vector<ServiceReply> overrides_;
    std::vector<std::string> problems_;
    std::unique_ptr<FakeService> http_;
};

}  // namespace qltest
