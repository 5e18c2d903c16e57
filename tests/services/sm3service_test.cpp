// The SM3 signature service's internal form for the signer: a missing SM2/SM3 library, and the
// capacity the signer's buffer gives (the text and one NUL must fit, else 15 and nothing written).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "certs/keyfixtures.h"
#include "services/clients_env.h"
#include "services/sm3signservice.h"
#include "support/services/fake_sm3_sign.h"

namespace {

TEST(Sm3ServiceSigner, MissingLibraryAndTheBufferCapacity) {
    clientstest::ClientsEnv env;
    const certtest::KeyPair kp = certtest::MakeSm2KeyPair(env.dir.Path(), "sm2", "SM2 Signer");
    const std::string cert = qltest::Base64Of(qltest::ReadFile(kp.derPath));
    qltest::FakeSm3SignService service({kp.keyPath, kp.derPath, "cert-0001"});
    const std::string url = service.Url("/");
    const unsigned char data[] = "data";
    std::string text;
    ASSERT_EQ(ql::Sm3ServiceSign(1003, url.c_str(), "cert-0001", cert.c_str(), data, 4, text), 0);
    for (size_t extra : {size_t{0}, size_t{1}}) {  // one byte short, then exactly right
        SCOPED_TRACE(extra);
        std::vector<char> buffer(200, '#');
        const size_t capacity = text.size() + extra;  // needs size + 1 (the NUL)
        const int rc = ql::SignatureProvider_StandardEx(1003, url.c_str(), "cert-0001", cert.c_str(), data, 4,
                                                        buffer.data(), capacity);
        if (extra == 0) {
            EXPECT_EQ(rc, 15);
            EXPECT_EQ(buffer[0], '#');
        } else {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(buffer[text.size()], '\0');
            EXPECT_EQ(std::string(buffer.data()).size(), text.size());  // a signature each time: length only
        }
    }
    EXPECT_EQ(ql::SignatureProvider_StandardEx(1003, url.c_str(), "cert-0001", cert.c_str(), data, 4, nullptr, 100), 15);

    env.settings.Set("SiblingFolder", env.dir / "none");
    env.settings.Set("SystemLibrarySearch", "0");
    const size_t requests = service.Requests().size();
    EXPECT_EQ(ql::Sm3ServiceSign(1003, url.c_str(), "cert-0001", cert.c_str(), data, 4, text), 13);
    EXPECT_EQ(ql::Sm3ServiceSign(1004, url.c_str(), "cert-0001", cert.c_str(), data, 4, text), 13);
    EXPECT_EQ(service.Requests().size(), requests);
    EXPECT_TRUE(env.TempFiles().empty());
}

}  // namespace
