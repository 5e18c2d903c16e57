// Lookups in the option document: with and without reset, missing and empty options, duplicates
// and order, and the options the library adds.
#include "foundation/options.h"

#include <string>
#include <vector>

#include "support/options_env.h"

using ql::port::Markup;

namespace {

class SignOptionsTest : public OptionsTest {};

// One step of a case. The value is compared only when found is true; for a failed lookup the
// output string must stay as it was.
struct Lookup {
    bool reset;
    const char* name;
    bool found;
    const char* value;
};

// The lookups of a case run in order on one document, so each one without reset depends on where
// the earlier ones left the child position. Reordering them changes what is tested.
struct LookupCase {
    const char* title;
    const char* options;
    std::vector<Lookup> lookups;
};

constexpr bool R = true;   // with reset
constexpr bool N = false;  // without reset

// In the duplicates case the first lookup with reset gives "a", the next without reset goes on
// from there and gives "b", and a third finds nothing further. A new reset goes back to the first
// child and gives "a" again.
TEST_F(SignOptionsTest, LookupTable) {
    const LookupCase cases[] = {
        {"duplicates: reset finds the first, the next lookup the second",
         "<Params><pwd>a</pwd><x/><pwd>b</pwd></Params>",
         {{R, "pwd", true, "a"}, {N, "pwd", true, "b"}, {N, "pwd", false, ""}, {R, "pwd", true, "a"}}},
        {"a group in document order",
         "<Params><usertype>1</usertype><other/><appaccount>acc</appaccount></Params>",
         {{R, "usertype", true, "1"}, {N, "appaccount", true, "acc"}}},
        {"a group out of order fails without reset",
         "<Params><appaccount>acc</appaccount><usertype>1</usertype></Params>",
         {{R, "usertype", true, "1"}, {N, "appaccount", false, ""}, {R, "appaccount", true, "acc"}}},
        {"a failed lookup does not move the position",
         "<Params><a>1</a><b>2</b><c>3</c></Params>",
         {{R, "a", true, "1"}, {N, "zz", false, ""}, {N, "b", true, "2"}, {N, "a", false, ""}}},
        {"missing and empty options",
         "<Params><pwd/><certinfo></certinfo></Params>",
         {{R, "pwd", true, ""}, {R, "certinfo", true, ""}, {R, "outurl", false, ""}}},
        {"only children of the root are options",
         "<Params><group><pwd>inner</pwd></group><pwd>outer</pwd></Params>",
         {{R, "pwd", true, "outer"}, {R, "group", true, ""}}},
        {"any root name", "<Options><outmode>3</outmode></Options>", {{R, "outmode", true, "3"}}},
        {"a first lookup without reset starts at the first child",
         "<Params><a>1</a></Params>", {{N, "a", true, "1"}}},
        {"names are case-sensitive", "<Params><PWD>pin</PWD><pwd>p</pwd></Params>",
         {{R, "pwd", true, "p"}, {R, "PWD", true, "pin"}}},
        {"texts as written", "<Params><pwd> p w </pwd><outurl>http://h/s?a=1&amp;b=2</outurl>"
                             "<username>\xD5\xC5\xC8\xFD</username></Params>",
         {{R, "pwd", true, " p w "}, {R, "outurl", true, "http://h/s?a=1&b=2"},
          {R, "username", true, "\xD5\xC5\xC8\xFD"}}},
        {"an empty document has no options", "", {{R, "pwd", false, ""}, {N, "pwd", false, ""}}},
    };
    for (const LookupCase& c : cases) {
        // Each case gets a fresh document, so no position carries over from the case before.
        Markup doc;
        ASSERT_TRUE(ql::ParseSignOptions(doc, c.options)) << c.title;
        for (const Lookup& l : c.lookups) {
            // The marker tells an empty option from a missing one: an empty option overwrites it
            // with "", while a failed lookup leaves "unset" in place.
            std::string value = "unset";
            bool found = l.reset ? ql::FindOption(doc, l.name, value) : ql::FindNextOption(doc, l.name, value);
            EXPECT_EQ(found, l.found) << c.title << ": " << l.name;
            if (found) EXPECT_EQ(value, l.value) << c.title << ": " << l.name;
            else EXPECT_EQ(value, "unset") << c.title << ": " << l.name;
        }
    }
}

TEST_F(SignOptionsTest, LookupWithResetIgnoresWhereTheDocumentWas) {
    Markup doc;
    ASSERT_TRUE(ql::ParseSignOptions(doc, "<Params><a>1</a><b><c>2</c></b></Params>"));
    // These steps make "b" the current parent. A lookup that searched from there would see "c" and
    // miss "a".
    ASSERT_TRUE(doc.FindElement());
    ASSERT_TRUE(doc.IntoElement());
    ASSERT_TRUE(doc.FindElement("b"));
    ASSERT_TRUE(doc.IntoElement());  // a parent deep inside the document is current
    EXPECT_EQ(ql::OptionText(doc, "a"), "1");
    // "c" is a child of "b" and not of the root, so it is no option, although the document was
    // positioned right at its level.
    EXPECT_EQ(ql::OptionText(doc, "c"), "");
}

TEST_F(SignOptionsTest, MalformedTextIsRefusedAndEmptyTextAccepted) {
    Markup doc;
    EXPECT_FALSE(ql::ParseSignOptions(doc, "<Params><outmode>3</Params>"));
    // After a refused parse nothing from the malformed text can be read, not even the option that
    // came before the error.
    EXPECT_EQ(ql::OptionText(doc, "outmode"), "");
    EXPECT_TRUE(ql::ParseSignOptions(doc, nullptr));
    EXPECT_TRUE(ql::ParseSignOptions(doc, ""));

    // Options added to an empty document go under a new root "Params".
    ql::AppendOption(doc, "linearized", "2");
    // The new root and the option each end with a line break, because there was no existing layout
    // to fit into.
    EXPECT_EQ(doc.Doc(), "<Params>\r\n<linearized>2</linearized>\r\n</Params>\r\n");
    EXPECT_EQ(ql::OptionText(doc, "linearized"), "2");
}

TEST_F(SignOptionsTest, AddedOptionsGoAtTheEndOfTheRoot) {
    Markup doc;
    ASSERT_TRUE(ql::ParseSignOptions(doc, "<Params><a>1</a><b>2</b></Params>"));
    std::string value;
    // With the position on "a", an insert at the current child would land between "a" and "b". The
    // expected text below has the new options after "b", so appending must not depend on the
    // position.
    ASSERT_TRUE(ql::FindOption(doc, "a", value));  // child position on the first option
    ql::AppendOption(doc, "desFileName", "/tmp/p");
    ql::AppendOption(doc, "nPrevXrefPos", "1234");
    // The leading blanks are part of the value and must survive: six blanks and four digits make a
    // field of ten characters.
    ql::AppendOption(doc, "byteRangeEnd", "      5678");
    ql::AppendOption(doc, "byteRect1", "13524");
    // A line break comes before each added option, but none is put before the closing root tag,
    // and the elements that were already there keep their bytes.
    EXPECT_EQ(doc.Doc(), "<Params><a>1</a><b>2</b>\r\n<desFileName>/tmp/p</desFileName>\r\n"
                         "<nPrevXrefPos>1234</nPrevXrefPos>\r\n<byteRangeEnd>      5678</byteRangeEnd>\r\n"
                         "<byteRect1>13524</byteRect1></Params>");
    // Read back in the order they were written, each after the one before.
    const char* names[] = {"desFileName", "nPrevXrefPos", "byteRangeEnd", "byteRect1"};
    ASSERT_TRUE(ql::FindOption(doc, names[0], value));
    // The loop starts at 1 because the lookup with reset has already found the first name. Since
    // no step resets, it passes only if the options stand in exactly this order.
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(ql::FindNextOption(doc, names[i], value)) << names[i];
    EXPECT_EQ(value, "13524");
}

TEST_F(SignOptionsTest, SetOptionRewritesTheFirstOrAppends) {
    Markup doc;
    ASSERT_TRUE(ql::ParseSignOptions(doc, "<Params><multifileinfo>old</multifileinfo><x/>"
                                          "<multifileinfo>second</multifileinfo></Params>"));
    // Only the first of the two elements is rewritten. The lookups that follow read "new" and then
    // "second", so the later duplicate stays both in place and unchanged.
    ql::SetOption(doc, "multifileinfo", "new");
    std::string value;
    ASSERT_TRUE(ql::FindOption(doc, "multifileinfo", value));
    EXPECT_EQ(value, "new");
    ASSERT_TRUE(ql::FindNextOption(doc, "multifileinfo", value));
    EXPECT_EQ(value, "second");

    ql::SetOption(doc, "pwd", "p");
    // The rewritten option keeps its place without a new line break; "pwd", which did not exist,
    // is appended at the end of the root like any added option.
    EXPECT_EQ(doc.Doc(), "<Params><multifileinfo>new</multifileinfo><x/>"
                         "<multifileinfo>second</multifileinfo>\r\n<pwd>p</pwd></Params>");
}

TEST_F(SignOptionsTest, OptionsInsertedAfterTheOneFound) {
    // A step that finds "userid" and adds right after it: a following lookup of "pfxfilepath"
    // and then "pwd" without reset reads the added pair, not a "pwd" the host put earlier.
    Markup doc;
    ASSERT_TRUE(ql::ParseSignOptions(doc, "<Params><pwd>host</pwd><username>u</username>"
                                          "<userid>id</userid><outmode>0</outmode></Params>"));
    std::string value;
    ASSERT_TRUE(ql::FindOption(doc, "username", value));
    ASSERT_TRUE(ql::FindNextOption(doc, "userid", value));
    // The new child goes right after the current one, here "userid", and becomes current itself.
    // The second call therefore puts "pwd" after "pfxfilepath", and the order becomes userid,
    // pfxfilepath, pwd, outmode.
    ASSERT_TRUE(doc.AddChildElement("pfxfilepath", "/tmp/a.pfx"));
    ASSERT_TRUE(doc.AddChildElement("pwd", "key"));
    ASSERT_TRUE(ql::FindOption(doc, "pfxfilepath", value));
    ASSERT_TRUE(ql::FindNextOption(doc, "pwd", value));
    EXPECT_EQ(value, "key");
    // This lookup starts at the first child again and so meets the host's "pwd" before the added
    // one. Code that wants the added value must find "pfxfilepath" first and go on without reset.
    EXPECT_EQ(ql::OptionText(doc, "pwd"), "host");
    ASSERT_TRUE(ql::FindNextOption(doc, "outmode", value));  // the added pair lies before outmode
}

}  // namespace
