// The cloud QR-signing client against its fake: the event with its picture, the long connection a
// dialog polls, the signature value; queries as they came on the wire with the MD5 recomputed
// here, the code tables, and reply files never left behind.
#include <gtest/gtest.h>

#include "services/clients_env.h"
#include "services/xrdsignature.h"
#include "support/services/fake_cloud_qr.h"

using namespace clientstest;
using qltest::FakeCloudQrService;

namespace {

const char kHash[] = "6E340B9CFFB37A989CA544E6BB780A2C78901D3F";

struct CloudWorld {
    ClientsEnv env;
    FakeCloudQrService fake;
    const FakeCloudQrService::Config config;
    CloudWorld() { env.settings.Set("CloudQrServiceUrl", fake.BaseUrl()); }
    // A client as the provider prepares it.
    void Prepare(ql::CXRDSignature& client, const std::string& data = kHash) const {
        client.SetAppKey(config.appKey);
        client.SetAppSecret(config.secret);
        client.SetAccount("U-17");
        client.SetData(data);
    }
};

TEST(CloudQrClient, EventPictureLongConnectionAndSignatureValue) {
    CloudWorld w;
    ql::CXRDSignature provider;
    w.Prepare(provider);
    std::string eventId, picture;
    ASSERT_EQ(provider.GetSignQRImg(eventId, picture), 0);
    ASSERT_EQ(w.fake.EventIds(), std::vector<std::string>{eventId});
    EXPECT_EQ(w.fake.DataOf(eventId), kHash);
    // The picture takes the reply file's place in the temporary folder and belongs to the caller.
    EXPECT_EQ(picture.rfind(w.env.tmp, 0), 0u);
    EXPECT_EQ(qltest::ReadFile(picture), w.fake.PictureOf(eventId));
    EXPECT_EQ(ZbarRead(picture), eventId);
    EXPECT_EQ(w.env.TempFiles().size(), 1u);
    qltest::RunCommand("rm -f '" + picture + "'");

    // The query in key order; brackets and quotation marks of the data list go as %XX, the
    // digest is over the raw values and the secret.
    const std::string list = std::string("[\"") + kHash + "\"]";
    EXPECT_EQ(qltest::RequestLine(w.fake.Requests().at(0)),
              "POST /shield-web-2.3/biz/web/event/batch/p1?account=U-17&appKey=" + w.config.appKey +
                  "&originalDataList=%5B%22" + kHash + "%22%5D&sign=" +
                  qltest::Md5HexUpper("U-17" + w.config.appKey + list + w.config.secret) + " HTTP/1.1");

    // The dialog's client: key and secret, then one poll per tick.
    auto poll = [&w, &eventId](std::string& cert, std::string& sig) {
        ql::CXRDSignature dialog;
        dialog.SetAppKey(w.config.appKey);
        dialog.SetAppSecret(w.config.secret);
        return dialog.GetSignReslut(eventId, cert, sig);
    };
    std::string cert = "untouched", sig = "untouched";
    EXPECT_EQ(poll(cert, sig), 4);  // pending: errCode "202", poll again
    EXPECT_EQ(cert, "untouched");
    EXPECT_EQ(qltest::RequestTarget(w.fake.Requests().at(1)),
              "/shield-web-2.3/biz/result/long_connection?appKey=" + w.config.appKey + "&eventId=" + eventId +
                  "&sign=" + qltest::Md5HexUpper(w.config.appKey + eventId + w.config.secret));
    w.fake.Confirm(eventId);
    ASSERT_EQ(poll(cert, sig), 0);
    EXPECT_EQ(cert, qltest::TestSignerCertBase64());
    EXPECT_TRUE(qltest::VerifyTestSignature(kHash, sig));
    const std::string value = qltest::RequestTarget(w.fake.Requests().back());
    const std::string token = value.substr(value.find("accToken=") + 9, value.find('&') - value.find("accToken=") - 9);
    EXPECT_EQ(value, "/shield-web-2.3/biz/result/sign_value?accToken=" + token + "&appKey=" + w.config.appKey +
                         "&sign=" + qltest::Md5HexUpper(token + w.config.appKey + w.config.secret));
    // Refused: the long connection fails, which cancels the dialog.
    w.fake.Refuse(eventId);
    EXPECT_EQ(poll(cert, sig), 1);

    EXPECT_TRUE(w.fake.Problems().empty()) << w.fake.Problems().front();
    EXPECT_TRUE(w.env.TempFiles().empty());
    const std::string logs = w.env.Logs();
    EXPECT_NE(logs.find("biz/result/long_connection"), std::string::npos);
    EXPECT_EQ(logs.find(w.config.secret), std::string::npos);
    EXPECT_EQ(logs.find(token), std::string::npos);
    EXPECT_EQ(logs.find(eventId), std::string::npos);  // the query is not logged
}

TEST(CloudQrClient, AWrongSecretIsRefusedAndNoAddressSendsNothing) {
    CloudWorld w;
    ql::CXRDSignature client;
    w.Prepare(client);
    client.SetAppSecret("0000");
    std::string eventId, picture;
    EXPECT_EQ(client.GetSignQRImg(eventId, picture), 4);
    EXPECT_EQ(w.fake.Problems(), std::vector<std::string>{"sign"});
    w.env.settings.Set("CloudQrServiceUrl", "");
    std::string cert, sig;
    EXPECT_EQ(client.GetSignQRImg(eventId, picture), 1);
    EXPECT_EQ(client.GetSignReslut("E", cert, sig), 1);
    EXPECT_EQ(client.GetSignData("T", cert, sig), 11);
    EXPECT_EQ(w.fake.Requests().size(), 1u);
    EXPECT_TRUE(w.env.TempFiles().empty());
}

TEST(CloudQrClient, CodeTables) {
    using qltest::HttpReply;
    auto stamp = [](const std::string& bytes) {
        return R"({"errCode":"200","data":{"stampResult":")" + qltest::Base64Of(bytes) + R"("}})";
    };
    struct Case {
        const char* name;
        qltest::ServiceReply reply;
        int picture, result, data;
    };
    const Case cases[] = {
        {"status 500", HttpReply(500, R"({"errCode":"200"})"), 1, 1, 11},
        {"not JSON", HttpReply(200, "<html/>"), 3, 3, 13},
        {"empty body", HttpReply(200, ""), 3, 3, 13},
        {"errCode 201", HttpReply(200, R"({"errCode":"201"})"), 4, 4, 14},
        {"errCode with a space", HttpReply(200, R"({"errCode":"200 "})"), 4, 4, 14},
        {"stampResult not JSON", HttpReply(200, stamp("not json")), 0, 15, 15},
        {"stampResult without members", HttpReply(200, stamp("{}")), 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudWorld w;
        w.fake.Override({c.reply, c.reply, c.reply, c.reply});
        ql::CXRDSignature client;
        w.Prepare(client);
        std::string eventId = "untouched", picture = "untouched";
        EXPECT_EQ(client.GetSignQRImg(eventId, picture), c.picture);
        if (c.picture == 0) {
            EXPECT_EQ(qltest::ReadFile(picture), "");  // no eventData: an empty picture
            qltest::RunCommand("rm -f '" + picture + "'");
        } else {
            EXPECT_EQ(picture, "untouched");
        }
        std::string cert = "untouched", sig = "untouched";
        EXPECT_EQ(client.GetSignReslut("E", cert, sig), c.result);
        EXPECT_EQ(client.GetSignData("T", cert, sig), c.data);
        if (c.data != 0) {
            EXPECT_EQ(cert + sig, "untoucheduntouched");
        }
        EXPECT_TRUE(w.env.TempFiles().empty());
    }
}

}  // namespace
