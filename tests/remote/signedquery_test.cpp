// Signed query strings: the layout and the digest of BuildSignedQuery for a table of lists, the
// digest recomputed with OpenSSL from the values in key order; the key order itself.
#include "remote/signedquery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/digesthex.h"

namespace {

TEST(SignedQuery, RendersSortedPairsAndTheDigestOfValuesAndSecretInKeyOrder) {
    struct Case {
        const char* name;
        std::vector<ql::SignParam> params;
        // Sorted among the other keys to place its value in the digest, but never rendered as a
        // pair.
        ql::SignParam secret;
        std::string query;   // without the digest
        std::string digested;  // the text whose MD5 ends the query
    };
    // In the first case the keys sort as account, appKey, originalDataList, secret, so the
    // digested text is Y, X, Z and "S3cret" joined. In the fourth, secret falls between app and
    // sign, giving "aSECRETgu". With no entries the query still starts with "&sign=".
    const Case cases[] = {
        {"the layout: account < appKey < originalDataList < secret",
         {{"appKey", "X"}, {"account", "Y"}, {"originalDataList", "Z"}},
         {"secret", "S3cret"},
         "account=Y&appKey=X&originalDataList=Z&sign=",
         "YXZS3cret"},
        {"no entries", {}, {"secret", "0nlySecret"}, "&sign=", "0nlySecret"},
        {"byte order: accToken < account < appKey, upper case first",
         {{"appKey", "3"}, {"account", "2"}, {"accToken", "1"}, {"Zeta", "0"}},
         {"secret", "s3cr3t"},
         "Zeta=0&accToken=1&account=2&appKey=3&sign=",
         "0123s3cr3t"},
        {"keys after the secret's key come after its value",
         {{"userid", "u"}, {"sign", "g"}, {"app", "a"}},
         {"secret", "SECRET"},
         "app=a&sign=g&userid=u&sign=",
         "aSECRETgu"},
        {"raw values with a space and an ampersand",
         {{"b", "x y&z=1"}, {"a", "\xB9\xFA"}},
         {"secret", "key-9"},
         "a=\xB9\xFA&b=x y&z=1&sign=",
         "\xB9\xFAx y&z=1key-9"},
        {"an empty value adds nothing to the digest",
         {{"b", ""}, {"a", "1"}},
         {"secret", "key-9"},
         "a=1&b=&sign=",
         "1key-9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ql::CSignParamList list;
        // Entries go in unsorted, as the table lists them; ordering is left to BuildSignedQuery,
        // which sorts the list it is given.
        for (const ql::SignParam& p : c.params) EXPECT_EQ(list.AddParam(p), 0);
        EXPECT_EQ(list.SetSecret(c.secret), 0);
        const std::string query = ql::BuildSignedQuery("sign", list);
        // Values are neither escaped in the query nor in the digested text, and the digest is
        // upper-case hex.
        EXPECT_EQ(query, c.query + qltest::Md5HexUpper(c.digested));
        // The secret may influence the digest but must not be readable in the query.
        EXPECT_EQ(query.find(c.secret.value), std::string::npos);
        // The list is left sorted.
        for (size_t i = 1; i < list.Entries().size(); ++i)
            EXPECT_LE(ql::CompareSignParamKey(list.Entries()[i - 1], list.Entries()[i]), 0);
    }
}

TEST(SignedQuery, CalcHashAppendsToTheTextInTheBuffer) {
    // The buffer has to hold the existing text plus 32 hex digits and the NUL: here 7 + 32 + 1 =
    // 40 of 128 bytes.
    char out[128] = "prefix:";
    EXPECT_EQ(ql::CalcHash("abc", 3, out), 0);
    EXPECT_EQ(std::string(out), "prefix:" + qltest::Md5HexUpper("abc"));
    char bad[64] = {};
    // A null input with a nonzero length is refused with 3, and the buffer stays as it was.
    EXPECT_EQ(ql::CalcHash(nullptr, 4, bad), 3);
    EXPECT_EQ(std::string(bad), "");
}

TEST(SignedQuery, KeysCompareAsUnsignedBytesUpToTheFirstNul) {
    using P = ql::SignParam;
    // The first difference is the fourth byte: "T" (0x54) sorts before "o" (0x6F).
    EXPECT_LT(ql::CompareSignParamKey(P{"accToken", ""}, P{"account", ""}), 0);
    EXPECT_LT(ql::CompareSignParamKey(P{"Z", ""}, P{"a", ""}), 0);
    // With signed chars 0xC0 would be negative and sort before "z" (0x7A), so this pins the
    // unsigned comparison.
    EXPECT_LT(ql::CompareSignParamKey(P{"z", ""}, P{"\xC0", ""}), 0);  // a high byte sorts last
    // The explicit length 4 keeps the NUL and the "c" inside the string; the comparison stops at
    // the NUL and sees "ab" twice.
    EXPECT_EQ(ql::CompareSignParamKey(P{std::string("ab\0c", 4), ""}, P{"ab", ""}), 0);
    // When one key is a prefix of the other, the longer one sorts later.
    EXPECT_GT(ql::CompareSignParamKey(P{"abc", ""}, P{"ab", ""}), 0);
}

}  // namespace
