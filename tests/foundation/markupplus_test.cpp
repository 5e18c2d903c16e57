// Element-path queries: each earlier name is entered, every element of the last name is read,
// and the document's position is left as it was.
#include "foundation/markupplus.h"

#include <string>
#include <vector>

#include "support/options_env.h"

using ql::CMarkupPlus;

namespace {

class MarkupPlusTest : public OptionsTest {};

TEST_F(MarkupPlusTest, PathFromTheTopLevel) {
    CMarkupPlus doc;
    ASSERT_TRUE(doc.SetDoc("<Params><appparams>x</appparams></Params>"));
    std::vector<std::string> items;
    EXPECT_EQ(doc.GetItemDatas("Params\\appparams", items), 0);
    EXPECT_EQ(items, std::vector<std::string>{"x"});
}

TEST_F(MarkupPlusTest, SiblingsOfTheLastNameInDocumentOrder) {
    CMarkupPlus doc;
    ASSERT_TRUE(doc.SetDoc("<appparams><certid>a</certid><userid>u</userid><certid>b</certid></appparams>"));
    std::vector<std::string> items;
    EXPECT_EQ(doc.GetItemDatas("appparams\\certid", items), 0);
    EXPECT_EQ(items, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(doc.GetItemData("appparams\\certid", 0), "a");
    EXPECT_EQ(doc.GetItemData("appparams\\certid", 1), "b");
    EXPECT_EQ(doc.GetItemData("appparams\\certid", 2), "");
    EXPECT_EQ(doc.GetItemData("appparams\\certid", -1), "");
}

TEST_F(MarkupPlusTest, MissingFirstNameLeavesListAndPosition) {
    CMarkupPlus doc;
    ASSERT_TRUE(doc.SetDoc("<Params><a>1</a><appparams>x</appparams><b>2</b></Params>"));
    ASSERT_TRUE(doc.FindChildElement("appparams"));  // main Params, child appparams

    std::vector<std::string> items;
    EXPECT_EQ(doc.GetItemDatas("Nope\\appparams", items), 2);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(doc.GetItemData("Nope\\appparams", 0), "");
    EXPECT_EQ(doc.ChildText(), "x");
    ASSERT_TRUE(doc.FindChildElement());  // the search goes on after appparams
    EXPECT_EQ(doc.ChildText(), "2");

    items = {"kept"};
    EXPECT_EQ(doc.GetItemDatas("Nope\\appparams", items), 1);
    EXPECT_EQ(items, std::vector<std::string>{"kept"});
}

TEST_F(MarkupPlusTest, ElementWithoutTextGivesAnEmptyItem) {
    CMarkupPlus doc;
    ASSERT_TRUE(doc.SetDoc("<appparams><clientip>1.2.3.4</clientip><clientmac/></appparams>"));
    std::vector<std::string> items;
    EXPECT_EQ(doc.GetItemDatas("appparams\\clientmac", items), 0);
    EXPECT_EQ(items, std::vector<std::string>{""});
}

TEST_F(MarkupPlusTest, OnlyTheFirstElementOfAnEarlierNameIsEntered) {
    CMarkupPlus doc;
    ASSERT_TRUE(doc.SetDoc("<a><b><c>1</c></b><b><c>2</c></b><c>3</c></a>"));
    std::vector<std::string> items;
    EXPECT_EQ(doc.GetItemDatas("a\\b\\c", items), 0);
    EXPECT_EQ(items, std::vector<std::string>{"1"});
    EXPECT_EQ(doc.GetItemData("a\\c", 0), "3");  // only a's own children
    EXPECT_EQ(doc.GetItemData("c", 0), "");      // "c" is no top-level element
}

TEST_F(MarkupPlusTest, QueryStartsAtTheCurrentLevel) {
    CMarkupPlus doc;
    ASSERT_TRUE(doc.SetDoc("<Params><appparams>first</appparams><x>1</x><appparams>second</appparams></Params>"));
    ASSERT_TRUE(doc.FindElement("Params"));
    ASSERT_TRUE(doc.IntoElement());
    ASSERT_TRUE(doc.FindElement("x"));  // main position after the first appparams

    // The search starts before the first element of the level, whatever the main position.
    EXPECT_EQ(doc.GetItemData("appparams", 0), "first");
    EXPECT_EQ(doc.GetItemData("appparams", 1), "second");
    EXPECT_EQ(doc.GetItemData("Params\\appparams", 0), "");  // Params is not at this level
    EXPECT_EQ(doc.Text(), "1");
    ASSERT_TRUE(doc.FindElement("appparams"));
    EXPECT_EQ(doc.Text(), "second");
}

}  // namespace
