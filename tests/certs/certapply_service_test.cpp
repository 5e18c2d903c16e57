// The online certificate application against a fake certificate service in the test process:
// the service checks the request (path, parameter order, signature, no body) and answers each
// reply variant; the reader stores the issued PFX and points the options at it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "certs/keyfixtures.h"
#include "foundation/base64.h"
#include "foundation/options.h"
#include "certs/certapply.h"
#include "certs/certreader.h"
#include "port/markup.h"
#include "support/services/fake_service.h"
#include "support/testenv.h"

using qltest::ScopedEnv;
using qltest::ScopedSettings;
using qltest::TestFolder;

namespace {

// The key id does double duty: it goes out as "appkeyid" and it is the password of the issued PFX.
// SetUp exports the PFX with it, and the reader must put the same text into the option "pwd".
constexpr char kKeyId[] = "quillorademo";
constexpr char kSecret[] = "0123456789abcdef0123456789abcdef01234567";

struct SeenRequest {
    std::string method, path, target, body;
};

// The reply and its status are written by Answer and read while a request is handled, so both go
// through mutex_. Seen works from the raw requests that service_ kept and needs no lock here. One
// answer stays in force for later requests until Answer is called again.
class FakeCertService {
public:
    FakeCertService() : service_([this](const std::string& request) { return Reply(request); }) {}
    void Answer(const std::string& replyBody, int status = 200) {
        std::lock_guard<std::mutex> lock(mutex_);
        reply_ = replyBody;
        status_ = status;
    }
    // The list grows over the whole test, so a test that sends several requests looks at back()
    // for the latest. A target "/a?x=1" yields the path "/a"; without a "?" the find gives npos
    // and the path is the whole target.
    std::vector<SeenRequest> Seen() const {
        std::vector<SeenRequest> seen;
        for (const std::string& raw : service_.Requests()) {
            std::string line = qltest::RequestLine(raw), target = qltest::RequestTarget(raw);
            seen.push_back({line.substr(0, line.find(' ')), target.substr(0, target.find('?')), target,
                            qltest::Body(raw)});
        }
        return seen;
    }
    int Port() const { return service_.Port(); }

private:
    qltest::ServiceReply Reply(const std::string& request) {
        std::string target = qltest::RequestTarget(request);
        std::string path = target.substr(0, target.find('?'));
        // Another path gets 404 whatever Answer has set, so a reader that builds the wrong path
        // cannot pass by luck.
        if (path != "/vncertservicepq/apply" && path != "/vncertservicemw/apply") return qltest::HttpReply(404, "");
        std::lock_guard<std::mutex> lock(mutex_);
        return qltest::HttpReply(status_, reply_);
    }

    std::mutex mutex_;
    std::string reply_;
    int status_ = 200;
    qltest::FakeService service_;  // last: it stops before the members its handler reads go
};

// The query's parameters in their order, as sent (no decoding).
std::vector<std::pair<std::string, std::string>> QueryOf(const std::string& target) {
    std::vector<std::pair<std::string, std::string>> params;
    size_t q = target.find('?');
    if (q == std::string::npos) return params;
    std::string query = target.substr(q + 1);
    size_t start = 0;
    while (start < query.size()) {
        size_t amp = query.find('&', start);
        if (amp == std::string::npos) amp = query.size();
        std::string item = query.substr(start, amp - start);
        // The split is at the first "=" so that Base64 padding stays in the value:
        // "requestdata=PD94+/=" gives "requestdata" and "PD94+/=".
        size_t eq = item.find('=');
        params.emplace_back(item.substr(0, eq), eq == std::string::npos ? "" : item.substr(eq + 1));
        // For the last item amp is query.size(), so start lands one past the end and the loop
        // stops.
        start = amp + 1;
    }
    return params;
}

// The service answers with Base64 around the whole XML document. The PFX inside is Base64 text
// already, so it arrives encoded twice.
std::string Reply(const std::string& xml) { return ql::Base64EncodeString(xml); }

class OnlineApplication : public ::testing::Test {
protected:
    void SetUp() override {
        settings.Set("CertApplyHost", "127.0.0.1");
        settings.Set("CertApplyPort", std::to_string(service.Port()));
        settings.Set("CertApplyAppKeyId", kKeyId);
        settings.Set("CertApplyAppSecret", kSecret);
        auto kp = certtest::MakeRsaKeyPair(folder.Path(), "issued", "Applied User");
        std::string pfx = folder / "issued.pfx";
        ASSERT_EQ(qltest::RunCommand("openssl pkcs12 -export -inkey '" + kp.keyPath + "' -in '" + kp.certPath +
                                     "' -passout pass:" + kKeyId + " -out '" + pfx + "'"),
                  0);
        issuedPfx = qltest::ReadFile(pfx);
        // The reader's temporary files get a folder of their own. The key, certificate and PFX
        // made above lie one level up, so a listing of "tmp" shows just what the reader left.
        std::filesystem::create_directories(folder / "tmp");
    }
    // The options are parsed again and the name and certificate cleared for each run, so a result
    // seen afterwards comes from this call. isDemo is a local copy; a change the reader makes to
    // it is not seen by the test.
    int Apply(int isDemo, const std::string& optionsText) {
        EXPECT_TRUE(ql::ParseSignOptions(options, optionsText.c_str()));
        name[0] = '\0';
        cert.reset();
        return ql::ReadCert(name, options, cert, "unused", &isDemo);
    }
    // The argument is only a switch: any non-empty text puts "subjectdn" before "signaturecert",
    // and the text itself is not sent.
    std::string Issued(const std::string& subjectFirst = "") const {
        std::string cert = "<signaturecert>" + ql::Base64EncodeString(issuedPfx) + "</signaturecert>";
        std::string subject = "<subjectdn>Applied User</subjectdn>";
        return Reply("<?xml version=\"1.0\"?><response><status>1000</status><msg>ok</msg><data>" +
                     (subjectFirst.empty() ? cert + subject : subject + cert) + "</data></response>");
    }

    // The folder comes first because the members below take their paths from it as they are built,
    // and because it must be destroyed after them.
    TestFolder folder;
    ScopedEnv tmp{"TMPDIR", folder / "tmp/"};
    ScopedSettings settings{folder.Path()};
    FakeCertService service;
    std::string issuedPfx;
    ql::port::Markup options;
    char name[128] = {};
    ql::port::CertContextPtr cert;
};

TEST_F(OnlineApplication, IssuedPfxIsStoredAndTheOptionsPointAtIt) {
    // The subject stands before the certificate here, while the log and option-order tests use the
    // opposite order. Both must be accepted.
    service.Answer(Issued("subject first"));
    // "张三" in code page 936.
    std::string opts = "<Params><username>\xD5\xC5\xC8\xFD</username><userid>110101199001011234</userid>"
                       "<outmode>0</outmode></Params>";
    ASSERT_EQ(Apply(-6, opts), 0);
    EXPECT_STREQ(name, "Applied User");
    EXPECT_EQ(cert, nullptr);  // read from the file when signing

    auto seen = service.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/vncertservicepq/apply");
    EXPECT_EQ(seen[0].body, "");
    auto query = QueryOf(seen[0].target);
    ASSERT_EQ(query.size(), 6u) << seen[0].target;
    // This is the order on the wire, which differs from the sorted order used for the signature.
    const char* order[] = {"appkeyid", "requestdata", "requesttype", "datatype", "timestamp", "sign"};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(query[i].first, order[i]);
    EXPECT_EQ(query[0].second, kKeyId);
    EXPECT_EQ(query[2].second, "1001");
    EXPECT_EQ(query[3].second, "xml");
    // Four digits of year and two each of month, day, hour, minute and second make 14.
    EXPECT_EQ(query[4].second.size(), 14u);
    // The signature is worked out again from the request data and timestamp that were really sent,
    // so the check does not depend on the clock.
    EXPECT_EQ(query[5].second, ql::CertApplySignature(kSecret, kKeyId, query[1].second, query[4].second));
    // QueryOf does no percent-decoding, so this step works only if the Base64 text travels as it
    // is, with "+", "/" and "=" unescaped.
    std::string request = ql::Base64DecodeString(query[1].second);
    // The name went in as the code page 936 bytes D5 C5 C8 FD and must come out as UTF-8, three
    // bytes for each of the two characters.
    EXPECT_NE(request.find("<name>\xE5\xBC\xA0\xE4\xB8\x89</name>"), std::string::npos) << request;
    EXPECT_NE(request.find("<cardid>110101199001011234</cardid>"), std::string::npos);
    EXPECT_EQ(seen[0].target.find(kSecret), std::string::npos);

    std::string pfxPath = ql::OptionText(options, "pfxfilepath");
    EXPECT_EQ(ql::OptionText(options, "pwd"), kKeyId);
    std::string doc = options.Doc();
    EXPECT_LT(doc.find("<userid>"), doc.find("<pfxfilepath>"));
    EXPECT_LT(doc.find("<pwd>"), doc.find("<outmode>"));  // right after "userid"
    EXPECT_EQ(qltest::ReadFile(pfxPath), issuedPfx);
    struct stat st {};
    ASSERT_EQ(stat(pfxPath.c_str(), &st), 0);
    // The file holds a private key, so only its owner may read or write it. The mask drops the
    // file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The reply file is gone; the PFX is the only file left, and it opens with the key id.
    EXPECT_EQ(qltest::ListFolder(folder / "tmp").size(), 1u);
    ql::port::CertContextPtr issued;
    char issuedName[128] = {};
    EXPECT_EQ(ql::ReadCertByPfxPathPassword(pfxPath.c_str(), issuedName, issued, kKeyId), 0);
}

TEST_F(OnlineApplication, EachReplyVariantAnswersItsCode) {
    const std::string opts = "<Params><username>Wang</username><userid>42</userid></Params>";
    std::string pfx = ql::Base64EncodeString(issuedPfx);
    // "status" is the HTTP status of the reply and "answer" is what ReadCert must return. The
    // cases run from the outermost check inwards: HTTP status, XML, root element, status element,
    // status value, data, certificate, subject. Each reply gets past the earlier checks and fails
    // at its own. The value is compared exactly, so "1000 " with a blank is refused like "1404".
    struct Case {
        std::string reply;
        int status;
        int answer;
    } cases[] = {
        {Issued(), 500, 1},
        {"", 200, 2},
        {Reply("not xml at all"), 200, 2},
        {Reply("<answer><status>1000</status></answer>"), 200, 3},
        {Reply("<response><msg>no status</msg></response>"), 200, 4},
        {Reply("<response><status>1000 </status><msg>blank after the code</msg></response>"), 200, 5},
        {Reply("<response><status>1404</status><msg>user unknown</msg></response>"), 200, 5},
        {Reply("<response><status>1000</status></response>"), 200, 6},
        {Reply("<response><status>1000</status><data><subjectdn>X</subjectdn></data></response>"), 200, 7},
        {Reply("<response><status>1000</status><data><signaturecert>" + pfx + "</signaturecert></data></response>"),
         200, 8},
    };
    for (const Case& c : cases) {
        service.Answer(c.reply, c.status);
        EXPECT_EQ(Apply(-7, opts), c.answer) << c.reply;
        EXPECT_EQ(ql::OptionText(options, "pfxfilepath"), "");
        // This covers the last case too: the PFX was in the reply, but without a subject nothing
        // may stay on disk, neither the reply nor the PFX.
        EXPECT_TRUE(qltest::ListFolder(folder / "tmp").empty()) << "a reply file was left behind";
    }
    ASSERT_FALSE(service.Seen().empty());
    // Source -7 uses the second service path; the other tests apply with -6.
    EXPECT_EQ(service.Seen().back().path, "/vncertservicemw/apply");
}

TEST_F(OnlineApplication, LogNamesTheServiceWithoutQueryOrSecret) {
    settings.Set("SiblingFolder", qltest::OutDir());  // the log sink
    settings.Set("LogFile", folder / "quillora.log");
    service.Answer(Issued());
    ASSERT_EQ(Apply(-6, "<Params><username>Wang</username><userid>42</userid></Params>"), 0);
    std::string log = qltest::ReadFile(folder / "quillora.log");
    std::string address = "http://127.0.0.1:" + std::to_string(service.Port()) + "/vncertservicepq/apply";
    // Finding the address also proves that the log was written, without which the three searches
    // below would succeed on an empty text.
    EXPECT_NE(log.find(address), std::string::npos) << log;
    EXPECT_EQ(log.find("appkeyid="), std::string::npos) << log;
    EXPECT_EQ(log.find(kSecret), std::string::npos);
    EXPECT_EQ(log.find(QueryOf(service.Seen().back().target)[5].second), std::string::npos);  // the sign
}

TEST_F(OnlineApplication, RequestTakesTheOptionsInTheirOrderAndRefusesLongNames) {
    service.Answer(Issued());
    // The application still succeeds with the options in this order; it just goes out with an
    // empty card id.
    ASSERT_EQ(Apply(-6, "<Params><userid>42</userid><username>Late</username></Params>"), 0);
    std::string request = ql::Base64DecodeString(QueryOf(service.Seen().back().target)[1].second);
    EXPECT_NE(request.find("<name>Late</name>"), std::string::npos);
    EXPECT_NE(request.find("<cardid></cardid>"), std::string::npos) << request;  // "userid" came first

    // The count is taken before the refused call because earlier requests stay in the list.
    size_t before = service.Seen().size();
    // A name of 512 characters is refused with 1, the same answer as for a bad HTTP status. The
    // unchanged request count is what tells the two apart.
    EXPECT_EQ(Apply(-6, "<Params><username>" + std::string(512, 'n') + "</username><userid>1</userid></Params>"), 1);
    EXPECT_EQ(service.Seen().size(), before);  // nothing was sent
    settings.Set("CertApplyHost", "");
    EXPECT_EQ(Apply(-6, "<Params><username>a</username><userid>1</userid></Params>"), 1);
}

}  // namespace
