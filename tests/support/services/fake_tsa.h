// A time-stamping authority on 127.0.0.1 in the test process (cpp-httplib, HTTP or HTTPS). It
// answers RFC 3161 requests with OpenSSL's TS API (TS_RESP_CTX with the test TSA's key and
// certificate), or with one of the faults a test asks for.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace qltest {

struct TestPki;

enum class TsaAnswer {
    Granted,          // OpenSSL's own reply (its status is the bare 30 03 02 01 00)
    GrantedWithText,  // status 0 with the status text of `statusText`
    GrantedWithMods,  // status 1
    Rejected,         // status 2, no token
    WrongImprint,     // a granted token over other data
    WrongNonce,       // a granted token with nonce 101
    NoNonce,          // a granted token without a nonce
    BadSignature,     // a granted token whose signature is damaged
    Garbage,          // 200 with bytes that are no DER
    Empty,            // 200 with an empty body
    ServerError,      // 500 with a granted reply as its body
    Stall,            // waits (up to 20 s) without answering
};

class FakeTsa {
public:
    FakeTsa(const TestPki& pki, bool https, const std::string& serverCert = {},
            const std::string& serverKey = {});
    ~FakeTsa();

    void Answer(TsaAnswer answer) { answer_ = answer; }
    void StatusText(const std::string& text) { statusText_ = text; }
    // Requests without these Basic credentials get a 401 challenge.
    void RequireBasicAuth(const std::string& user, const std::string& password);

    std::string Url(const std::string& path = "/tsa") const;
    int Requests() const { return requests_.load(); }
    std::string LastBody() const;
    std::string LastContentType() const;

    // A reply of the test TSA to `request` (DER TimeStampReq) as the Granted answer gives it.
    std::string Respond(const std::string& request) const;

private:
    std::string Reply(const std::string& request, TsaAnswer answer) const;

    const TestPki& pki_;
    bool https_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<TsaAnswer> answer_{TsaAnswer::Granted};
    std::string statusText_ = "Operation Okay";
    std::string authorization_;
    std::atomic<int> requests_{0};
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::string lastBody_, lastContentType_;
};

// DER helpers for building replies by hand.
std::string DerTlv(unsigned char tag, const std::string& content);

}  // namespace qltest
