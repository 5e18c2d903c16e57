// The JSON helper of the service clients: the styled layout byte for byte, 8-bit texts as
// \uXXXX escapes, what counts as a reply, and members read as texts.
#include "foundation/jsondoc.h"

#include <gtest/gtest.h>

#include "support/testenv.h"

namespace {

TEST(JsonDoc, StyledLayoutHasSortedMembersThreeSpacesAndAFinalLineBreak) {
    Json::Value root;
    // Members are added out of order on purpose, so the expected text shows sorting rather than
    // insertion order. Names compare by byte value, which puts "Zeta" (0x5A) before "qrtype"
    // (0x71).
    root["message_header"]["version"] = "1";
    root["message_header"]["businesstype"] = "003";
    root["message_content"]["qrtype"] = "1101";
    root["message_content"]["Zeta"] = "upper case sorts first";
    // The type is given explicitly because a default Json::Value is null and would be written as
    // null, not {}.
    root["empty"] = Json::Value(Json::objectValue);
    EXPECT_EQ(ql::WriteStyledJson(root),
              "{\n"
              "   \"empty\" : {},\n"
              "   \"message_content\" : {\n"
              "      \"Zeta\" : \"upper case sorts first\",\n"
              "      \"qrtype\" : \"1101\"\n"
              "   },\n"
              "   \"message_header\" : {\n"
              "      \"businesstype\" : \"003\",\n"
              "      \"version\" : \"1\"\n"
              "   }\n"
              "}\n");
}

TEST(JsonDoc, AnsiTextsGoOutAsAsciiEscapesOfTheirCharacters) {
    qltest::TestFolder dir;
    // The input bytes have their meaning only under code page 936, where C7 A9 is U+7B7E and C3 FB
    // is U+540D.
    qltest::ScopedSettings settings(dir.Path(), {{"AnsiCodePage", "936"}});
    Json::Value root(Json::objectValue);
    // "签名" in GBK, a quotation mark, a backslash and a control byte.
    ASSERT_TRUE(ql::JsonFromAnsi("\xC7\xA9\xC3\xFB \"q\" \\ \x01", root["bussInfo"]));
    EXPECT_EQ(ql::WriteStyledJson(root), "{\n   \"bussInfo\" : \"\\u7b7e\\u540d \\\"q\\\" \\\\ \\u0001\"\n}\n");
    Json::Value back;
    ASSERT_TRUE(ql::ParseJsonReply(ql::WriteStyledJson(root), back));
    // Reading back gives UTF-8, not the GBK bytes that went in: U+7B7E returns as E7 AD BE, U+540D
    // as E5 90 8D.
    EXPECT_EQ(back["bussInfo"].asString(), "\xE7\xAD\xBE\xE5\x90\x8D \"q\" \\ \x01");
}

TEST(JsonDoc, OnlyAJsonObjectIsAReply) {
    struct Case {
        const char* text;
        bool reply;
    };
    // Arrays, strings and numbers are valid JSON at the top level, yet they are refused like
    // broken text, since callers look up members by name.
    const Case cases[] = {
        {"{\"a\":\"1\"}", true},
        {" \r\n{\"a\" : {\"b\" : [1, 2]}}\r\n", true},
        {"", false},
        {"   ", false},
        {"<html>error</html>", false},
        {"[{\"a\":\"1\"}]", false},
        {"\"text\"", false},
        {"42", false},
        {"{\"a\":", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The value starts filled so that the null check below proves a refused text clears it; a
        // fresh value would be null anyway.
        Json::Value root("left over");
        EXPECT_EQ(ql::ParseJsonReply(c.text, root), c.reply);
        if (!c.reply) {
            EXPECT_TRUE(root.isNull());
        }
    }
    // A reply nested deeper than the reader allows is refused, not a crash.
    Json::Value root;
    // The brackets balance, so the text is well formed and its depth of 5000 arrays is the only
    // ground for refusal.
    EXPECT_FALSE(ql::ParseJsonReply("{\"a\":" + std::string(5000, '[') + std::string(5000, ']') + "}", root));
}

TEST(JsonDoc, MembersReadAsTextsWithTheEmptyTextRule) {
    Json::Value root;
    ASSERT_TRUE(ql::ParseJsonReply(R"({"h":{"errorCode":"0","n":0,"big":200,"f":true,"nul":null,"o":{},"a":[]},)"
                                   R"("list":[{"cert":"C1","v":"S1"},{"cert":"C2"}],"s":"x"})",
                                   root));
    // The initializer_list does not own its steps; their arrays live as long as the cases table.
    // Loop by reference and do not let a Case outlive the table.
    struct Case {
        std::initializer_list<ql::JsonStep> path;
        const char* text;
    };
    // Scalars read as their text, so the number 0 gives "0" and not an empty text. Null, objects,
    // arrays, absent members, an index of -1 or 2 in the two-element list, and a step that does
    // not fit the value (a name on an array, anything on a string) all give "".
    const Case cases[] = {
        {{"h", "errorCode"}, "0"}, {{"h", "n"}, "0"},       {{"h", "big"}, "200"},     {{"h", "f"}, "true"},
        {{"h", "nul"}, ""},        {{"h", "o"}, ""},        {{"h", "a"}, ""},          {{"h", "missing"}, ""},
        {{"list", 0, "cert"}, "C1"}, {{"list", 1, "cert"}, "C2"}, {{"list", 1, "v"}, ""}, {{"list", 2, "cert"}, ""},
        {{"list", -1, "cert"}, ""}, {{"s", "deeper"}, ""},  {{"s", 0}, ""},            {{"list", "cert"}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ql::JsonText(root, c.path), c.text);
}

}  // namespace
