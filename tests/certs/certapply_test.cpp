// The request of the online certificate application: document, timestamp, signature, query.
#include <gtest/gtest.h>

#include "certs/certapply.h"
#include "support/testenv.h"

namespace {

// Only the day field is raised, with no look at the length of the month: June 30 becomes "0631"
// and January 31 becomes "0132". Fields are padded with zeros, and the seventh value (7 in the
// last case) does not show in the text.
TEST(CertApplyRequest, TimestampCarriesTheDayPlusOneWithoutCarrying) {
    EXPECT_EQ(ql::CertApplyTimestamp({2026, 6, 30, 23, 59, 59, 0}), "20260631235959");
    EXPECT_EQ(ql::CertApplyTimestamp({2027, 1, 31, 0, 0, 1, 0}), "20270132000001");
    EXPECT_EQ(ql::CertApplyTimestamp({2027, 2, 3, 4, 5, 6, 7}), "20270204040506");
}

// The comparison is byte for byte, so the tabs, the final line break and the spelling "vaildtime"
// are all part of the format.
TEST(CertApplyRequest, DocumentIsSavedAsTheXmlLibrarySavesIt) {
    EXPECT_EQ(ql::CertApplyRequestDocument("\xE5\xBC\xA0\xE4\xB8\x89 & <Co>", "110101"),
              "<?xml version=\"1.0\"?>\n"
              "<requestdata>\n"
              "\t<name>\xE5\xBC\xA0\xE4\xB8\x89 &amp; &lt;Co&gt;</name>\n"
              "\t<cardtype>Z</cardtype>\n"
              "\t<cardid>110101</cardid>\n"
              "\t<usertype>1</usertype>\n"
              "\t<vaildtime>1</vaildtime>\n"
              "\t<keytype>2</keytype>\n"
              "</requestdata>\n");
}

// The expected value comes from the openssl tool and not from the code under test. The hashed text
// is the secret, then each name and value without separators, names in alphabetical order:
// "datatype" precedes "requestdata" here but follows "requesttype" in the query. The tool's line
// is cut to 40 hex digits and put in upper case; its line break remains, hence the "\n" added to
// the signature.
TEST(CertApplyRequest, SignatureHashesTheSecretAndTheSortedParameters) {
    std::string secret(40, 'a');
    std::string sign = ql::CertApplySignature(secret, "appid", "PD94+/=", "20260631235959");
    std::string expected;
    qltest::RunCommand("printf '%s' '" + secret +
                           "appkeyidappiddatatypexmlrequestdataPD94+/=requesttype1001timestamp20260631235959'"
                           " | openssl sha1 -r | cut -c1-40 | tr a-f A-F",
                       &expected);
    EXPECT_EQ(sign + "\n", expected);
    EXPECT_EQ(ql::CertApplyQuery("appid", "PD94+/=", "20260631235959", sign),
              "?appkeyid=appid&requestdata=PD94+/=&requesttype=1001&datatype=xml&timestamp=20260631235959&sign=" +
                  sign);
    EXPECT_STREQ(ql::CertApplyPath(-6), "/vncertservicepq/apply");
    EXPECT_STREQ(ql::CertApplyPath(-7), "/vncertservicemw/apply");
}

}  // namespace
