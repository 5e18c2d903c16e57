// The position-based XML class: navigation, editing, and the text it gives back.
#include "port/markup.h"

#include <string>

#include "support/options_env.h"

using ql::port::Markup;

namespace {

class MarkupTest : public OptionsTest {};

TEST_F(MarkupTest, SearchesContinueAfterTheElementFoundLast) {
    Markup doc;
    ASSERT_TRUE(doc.SetDoc("<r><a>1</a><b>2</b><a>3</a><c>4</c></r>"));
    ASSERT_TRUE(doc.FindElement());  // the root
    ASSERT_TRUE(doc.IntoElement());
    ASSERT_TRUE(doc.FindElement("b"));
    ASSERT_TRUE(doc.FindElement("a"));
    EXPECT_EQ(doc.Text(), "3");        // the "a" after "b", not the first one
    EXPECT_FALSE(doc.FindElement("b"));  // "b" lies behind the main position
    EXPECT_EQ(doc.Text(), "3");        // a failed search moves nothing
    doc.ResetMainPos();
    ASSERT_TRUE(doc.FindElement("a"));
    EXPECT_EQ(doc.Text(), "1");
    ASSERT_TRUE(doc.FindElement());
    EXPECT_EQ(doc.Text(), "2");  // an empty name finds the next element of any name
}

TEST_F(MarkupTest, ChildPositionSurvivesIntoAndOutOf) {
    Markup doc;
    ASSERT_TRUE(doc.SetDoc("<r><x><y>1</y></x><x><y>2</y></x><z>3</z></r>"));
    // Without a main position the child search first takes the first element of the level.
    ASSERT_TRUE(doc.FindChildElement("x"));
    ASSERT_TRUE(doc.IntoElement());        // parent r, main the first x
    ASSERT_TRUE(doc.FindChildElement("y"));
    EXPECT_EQ(doc.ChildText(), "1");
    ASSERT_TRUE(doc.OutOfElement());       // main r, child the first x
    ASSERT_TRUE(doc.FindChildElement("x"));  // goes on after the first x
    ASSERT_TRUE(doc.IntoElement());        // parent r, main the second x
    ASSERT_TRUE(doc.IntoElement());        // parent the second x, no main position
    ASSERT_TRUE(doc.FindElement("y"));
    EXPECT_EQ(doc.Text(), "2");
    ASSERT_TRUE(doc.OutOfElement());
    ASSERT_TRUE(doc.OutOfElement());       // top level, main r, child the second x
    EXPECT_FALSE(doc.OutOfElement());
    EXPECT_EQ(doc.Text(), "");             // r holds elements: no text
    EXPECT_TRUE(doc.FindChildElement("z"));
    EXPECT_EQ(doc.ChildText(), "3");
}

TEST_F(MarkupTest, TextsAreDecodedAndKeptAsWritten) {
    struct Case {
        const char* xml;
        std::string text;
    } cases[] = {
        {"<a>&lt;&gt;&amp;&quot;&apos;</a>", "<>&\"'"},
        {"<a>&#65;&#x42;&#x63;</a>", "ABc"},
        {"<a>&#x4E2D;&#20013;</a>", "\xD6\xD0\xD6\xD0"},  // a reference becomes the ANSI (GBK) character
        {"<a>&unknown; &#0; AT&T</a>", "&unknown; &#0; AT&T"},
        {"<a>\xD5\xC5\xC8\xFD</a>", "\xD5\xC5\xC8\xFD"},   // 8-bit text passes through
        {"<a>  </a>", "  "},
        {"<a>x\r\ny</a>", "x\r\ny"},
        {"<a><![CDATA[<&lt;>]]>z</a>", "<&lt;>z"},
        {"<a/>", ""},
        {"<a>x<!-- note -->y</a>", "xy"},
    };
    for (const Case& c : cases) {
        Markup doc;
        ASSERT_TRUE(doc.SetDoc(c.xml)) << c.xml;
        ASSERT_TRUE(doc.FindElement("a"));
        EXPECT_EQ(doc.Text(), c.text) << c.xml;
    }
}

TEST_F(MarkupTest, TextThatIsNotADocumentIsRefused) {
    for (const char* text : {"", "   ", "plain text", "<a><b></a>", "<a>", "<a x='1></a>", "<?xml version=\"1.0\"?>"}) {
        Markup doc;
        EXPECT_FALSE(doc.SetDoc(text)) << text;
        EXPECT_FALSE(doc.FindElement()) << text;
        EXPECT_EQ(doc.Doc(), "") << text;
    }
    Markup doc;
    ASSERT_TRUE(doc.SetDoc("<a>1</a>"));
    EXPECT_FALSE(doc.SetDoc("<broken"));
    EXPECT_FALSE(doc.FindElement("a"));  // the earlier document is gone
}

TEST_F(MarkupTest, UnchangedDocumentComesBackByteForByte) {
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n"
        "<Params  kind='a&amp;b'>\r\n\t<name>\xD5\xC5&#x41;</name>\r\n<empty></empty><!-- c -->\r\n</Params>\r\n";
    Markup doc;
    ASSERT_TRUE(doc.SetDoc(text));
    ASSERT_TRUE(doc.FindChildElement("name"));  // reading changes nothing
    EXPECT_EQ(doc.Doc(), text);
}

TEST_F(MarkupTest, EditedDocumentKeepsWhatWasNotEdited) {
    Markup doc;
    ASSERT_TRUE(doc.SetDoc("<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n"
                           "<Params>\r\n  <name>\xD5\xC5</name>\r\n  <!-- note -->\r\n"
                           "  <data><![CDATA[a<b]]></data>\r\n  <url>a?x=1&amp;y=2</url>\r\n</Params>"));
    ASSERT_TRUE(doc.FindElement());
    ASSERT_TRUE(doc.AddChildElement("pwd", "p&<"));
    EXPECT_EQ(doc.Doc(),
              "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n"
              "<Params>\r\n  <name>\xD5\xC5</name>\r\n  <!-- note -->\r\n"
              "  <data><![CDATA[a<b]]></data>\r\n  <url>a?x=1&amp;y=2</url>\r\n<pwd>p&amp;&lt;</pwd>\r\n</Params>");
}

TEST_F(MarkupTest, BuiltDocumentHasOneElementPerLine) {
    Markup doc;
    ASSERT_TRUE(doc.AddElement("files"));
    EXPECT_FALSE(doc.AddElement("second"));  // one root only
    ASSERT_TRUE(doc.IntoElement());
    ASSERT_TRUE(doc.AddElement("file", "QUJD"));
    ASSERT_TRUE(doc.AddElement("file", "REVG"));
    EXPECT_EQ(doc.Doc(), "<files>\r\n<file>QUJD</file>\r\n<file>REVG</file>\r\n</files>\r\n");
}

TEST_F(MarkupTest, AddedElementsGoAfterTheCurrentPosition) {
    Markup doc;
    ASSERT_TRUE(doc.SetDoc("<r><a/><c/></r>"));
    ASSERT_TRUE(doc.FindElement());
    ASSERT_TRUE(doc.IntoElement());
    ASSERT_TRUE(doc.FindElement("a"));
    ASSERT_TRUE(doc.AddElement("b"));   // right after "a"
    ASSERT_TRUE(doc.AddElement("b2"));  // right after the "b" just added
    doc.ResetMainPos();
    ASSERT_TRUE(doc.AddElement("d"));   // no main position: at the end
    ASSERT_TRUE(doc.OutOfElement());
    ASSERT_TRUE(doc.AddChildElement("e"));  // no child position: the last child
    EXPECT_EQ(doc.Doc(), "<r><a/>\r\n<b/>\r\n<b2/><c/>\r\n<d/>\r\n<e/></r>");
}

TEST_F(MarkupTest, SetTextReplacesTheTextAndEscapesIt) {
    Markup doc;
    ASSERT_TRUE(doc.SetDoc("<r><a>old</a><b><c/></b></r>"));
    ASSERT_TRUE(doc.FindElement());
    ASSERT_TRUE(doc.IntoElement());
    ASSERT_TRUE(doc.FindElement("b"));
    EXPECT_FALSE(doc.SetText("x"));  // holds an element
    doc.ResetMainPos();
    ASSERT_TRUE(doc.FindElement("a"));
    const std::string value = "a<b&c>\"' ]]> \r\n\t\xD5\xC5";
    ASSERT_TRUE(doc.SetText(value));
    EXPECT_EQ(doc.Text(), value);

    Markup again;
    ASSERT_TRUE(again.SetDoc(doc.Doc()));
    ASSERT_TRUE(again.FindChildElement("a"));
    EXPECT_EQ(again.ChildText(), value);
}

TEST_F(MarkupTest, OperationsWithoutAPositionAnswerFalse) {
    Markup doc;
    EXPECT_FALSE(doc.IntoElement());
    EXPECT_FALSE(doc.OutOfElement());
    EXPECT_FALSE(doc.SetText("x"));
    EXPECT_FALSE(doc.AddChildElement("x"));
    EXPECT_FALSE(doc.FindChildElement());
    EXPECT_EQ(doc.Text(), "");
    EXPECT_EQ(doc.ChildText(), "");
    EXPECT_EQ(doc.Doc(), "");
}

TEST_F(MarkupTest, SavedPositionsComeBackAndGoStale) {
    Markup doc;
    ASSERT_TRUE(doc.SetDoc("<r><a>1</a><b>2</b></r>"));
    ASSERT_TRUE(doc.FindElement());
    ASSERT_TRUE(doc.IntoElement());
    ASSERT_TRUE(doc.FindElement("a"));
    Markup::Position pos = doc.SavePos();
    doc.ResetPos();
    ASSERT_TRUE(doc.RestorePos(pos));
    EXPECT_EQ(doc.Text(), "1");
    ASSERT_TRUE(doc.FindElement("b"));  // the search goes on from the restored position

    Markup other;
    ASSERT_TRUE(other.SetDoc("<r><a>1</a></r>"));
    EXPECT_FALSE(other.RestorePos(pos));
    ASSERT_TRUE(doc.SetDoc("<r><a>9</a></r>"));
    EXPECT_FALSE(doc.RestorePos(pos));
    EXPECT_FALSE(doc.FindElement("a"));  // still at the top level
}

TEST_F(MarkupTest, DeeplyNestedDocumentIsHandledWithoutRecursion) {
    const int depth = 200000;
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<a>";
    text += "&amp;";
    for (int i = 0; i < depth; ++i) text += "</a>";
    Markup doc;
    ASSERT_TRUE(doc.SetDoc(text));
    ASSERT_TRUE(doc.FindChildElement("a"));
    ASSERT_TRUE(doc.AddChildElement("b"));
    EXPECT_GT(doc.Doc().size(), text.size());
}

}  // namespace
