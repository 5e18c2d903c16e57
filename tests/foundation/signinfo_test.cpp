// The signature-information document and the SuresecTSA elements.
#include "foundation/signinfo.h"

#include <string>

#include "support/options_env.h"
#include "port/markup.h"

namespace {

class SignInfoTest : public OptionsTest {};

TEST_F(SignInfoTest, BuiltDocument) {
    EXPECT_EQ(ql::BuildSignInfoDocument("U0lH", "Q0VSVA=="),
              "<signinfo>\r\n<signdata>U0lH</signdata>\r\n<certdata>Q0VSVA==</certdata>\r\n</signinfo>\r\n");
    // Empty inputs still produce both elements, so a reader finds them present but empty.
    EXPECT_EQ(ql::BuildSignInfoDocument("", ""),
              "<signinfo>\r\n<signdata/>\r\n<certdata/>\r\n</signinfo>\r\n");

    // An entry text that is itself XML is escaped and reads back unchanged.
    const std::string entry = "<signinfo><signdata>a&b</signdata></signinfo>";
    // Without escaping, the inner tags would become child elements and the text of "signdata"
    // would be lost; parsing the result back shows that it survives.
    ql::port::Markup doc;
    ASSERT_TRUE(doc.SetDoc(ql::BuildSignInfoDocument(entry, "C")));
    ASSERT_TRUE(doc.FindElement("signinfo"));
    ASSERT_TRUE(doc.FindChildElement("signdata"));
    EXPECT_EQ(doc.ChildText(), entry);
}

TEST_F(SignInfoTest, TimeStampGoesRightAfterSignData) {
    std::string text = ql::BuildSignInfoDocument("S", "C");
    // The text is changed in place. The three elements follow the order of the arguments and push
    // "certdata" to the end.
    ASSERT_TRUE(ql::AddSignInfoTimeStamp(text, "VE9L", "2026-12-27 15:04:05", "VFNB"));
    EXPECT_EQ(text,
              "<signinfo>\r\n<signdata>S</signdata>\r\n<tsadata>VE9L</tsadata>\r\n"
              "<tsatime>2026-12-27 15:04:05</tsatime>\r\n<tsacert>VFNB</tsacert>\r\n"
              "<certdata>C</certdata>\r\n</signinfo>\r\n");
}

TEST_F(SignInfoTest, TimeStampNeedsADocumentWithSignData) {
    // The first text does not parse at all; the second parses but has no "signdata" to insert
    // after. Both must fail and leave the caller's string alone.
    for (std::string text : {std::string("not xml"), std::string("<signinfo><certdata>C</certdata></signinfo>")}) {
        const std::string before = text;
        EXPECT_FALSE(ql::AddSignInfoTimeStamp(text, "T", "2026-12-27 15:04:05", "A"));
        EXPECT_EQ(text, before);
    }
}

}  // namespace
