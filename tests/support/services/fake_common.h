// What the fakes of the signing services share: a recorded request taken apart (path, query
// values percent-decoded, body), the QR sessions a phone confirms or refuses, QR pictures made
// with libqrencode (a BMP whose payload is the id), the test signer that signs digests with a
// test key, digests and Base64 through OpenSSL, and JSON replies.
#pragma once

#include <json/json.h>

#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/digesthex.h"
#include "support/services/fake_service.h"

namespace qltest {

struct ParsedRequest {
    std::string path;                          // the target before "?", as sent
    std::string rawQuery;                      // after "?", as sent
    std::map<std::string, std::string> query;  // values with %XX decoded ("+" stays)
    std::vector<std::string> headers;          // the lines after the request line
    std::string body;
    bool HasHeader(const std::string& line) const;
};
ParsedRequest ParseRequest(const std::string& raw);
std::string PercentDecode(const std::string& text);

// The services' clock: the test's fixed time, or the real one.
using FakeClock = std::function<time_t()>;
FakeClock RealClock();  // CLOCK_REALTIME, the clock the library stamps its requests with
// How many seconds before the fake's own clock a request's time may lie: the request is built,
// sent and read on a loaded machine, which can take more than the second a real service allows.
constexpr time_t kRequestTimeSlackSeconds = 10;
// True when `matches` holds for one of the seconds from `now` back by kRequestTimeSlackSeconds.
bool RequestTimeMatches(time_t now, const std::function<bool(time_t)>& matches);

// The states of the ids a service handed out; a test plays the phone.
class QrSessions {
public:
    enum class State { Pending, Confirmed, Refused, Unknown };
    // A new id with the given prefix; pending.
    std::string Issue(const std::string& prefix, const std::string& data = {});
    void Confirm(const std::string& id);
    void Refuse(const std::string& id);
    State StateOf(const std::string& id) const;
    std::string DataOf(const std::string& id) const;  // what the id was issued for
    std::vector<std::string> Ids() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> order_;
    std::map<std::string, std::pair<State, std::string>> states_;
};

// What every QR-service fake keeps beside its protocol: the ids it handed out with their states,
// the pictures it encoded, the replies a test put in place of its own, and the faults it found.
class QrServiceFake {
public:
    std::string PictureOf(const std::string& id) const;
    std::string DataOf(const std::string& id) const { return sessions_.DataOf(id); }
    void Confirm(const std::string& id) { sessions_.Confirm(id); }
    void Refuse(const std::string& id) { sessions_.Refuse(id); }
    // Replies sent in place of the service's own, one per request, before it answers again.
    void Override(std::vector<ServiceReply> replies);
    // What failed a check, one line per request that did.
    std::vector<std::string> Problems() const;

protected:
    // A new pending id with its QR picture (payload: the id).
    std::string IssueWithPicture(const std::string& prefix, const std::string& data = {});
    // The next reply a test put in place, if any.
    bool TakeOverride(ServiceReply& reply);
    void NoteProblem(const std::string& problem);

    QrSessions sessions_;
    mutable std::mutex mutex_;

private:
    std::map<std::string, std::string> pictures_;
    std::vector<ServiceReply> overrides_;
    std::vector<std::string> problems_;
};

// A QR code of `payload` as a 24-bit BMP (4 pixels per module, a quiet zone of 4 modules).
std::string QrBmp(const std::string& payload);

// Base64 without line breaks (the upper-case hexadecimal digests: support/digesthex.h).
std::string Base64Of(const std::string& bytes);
std::string FromBase64(const std::string& text);  // empty when it does not decode
std::string HexToBytes(const std::string& hex);   // empty when it is not hexadecimal
// UTF-8 text in GBK and back (iconv), for the requests that carry 8-bit texts.
std::string GbkToUtf8(const std::string& gbk);
std::string Utf8ToGbkText(const std::string& utf8);

// The signer of the fakes: the test PKI's RSA signer key and certificate.
// Signs a digest given as hexadecimal (20 bytes SHA-1, 32 bytes SHA-256; any other text: its
// SHA-1) with PKCS#1 v1.5; Base64 of the signature.
std::string SignWithTestKey(const std::string& hexOrText);
// True when `signatureBase64` is the test key's signature of what SignWithTestKey signs.
bool VerifyTestSignature(const std::string& hexOrText, const std::string& signatureBase64);
// The signer's certificate as Base64 DER.
std::string TestSignerCertBase64();

// A reply of status 200 whose body is the JSON text of `value` (UTF-8, not escaped).
ServiceReply JsonReply(const Json::Value& value);
// The JSON object of a text; null when it is not one.
Json::Value ParseJson(const std::string& text);

// "%02d%02d%02d%02d%02d" of month..second at `t` in UTC+08:00.
std::string OperTimeAt(time_t t);

}  // namespace qltest
