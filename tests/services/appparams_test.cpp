// The providers' parameter document: reading the first element of a name, appending after the
// existing children (an older element of the same name stays the one read), and the codes.
#include <gtest/gtest.h>

#include <string>

#include "services/appparams.h"

namespace {

TEST(AppParams, ReadCodes) {
    struct Row {
        const char* doc;
        const char* name;
        int rc;
        const char* value;
    };
    for (const Row& r : {Row{"<appparams><a>1</a><b>x &amp; y</b><a>2</a></appparams>", "a", 0, "1"},
                         Row{"<appparams><a>1</a><b>x &amp; y</b></appparams>", "b", 0, "x & y"},
                         Row{"<appparams><a/></appparams>", "a", 0, ""},
                         Row{"<appparams><a>1</a></appparams>", "c", 3, "keep"},
                         Row{"<other><a>1</a></other>", "a", 2, "keep"},
                         Row{"<appparams><a>1</a>", "a", 1, "keep"},
                         Row{"", "a", 1, "keep"}}) {
        SCOPED_TRACE(r.doc);
        std::string value = "keep";
        EXPECT_EQ(ql::GetAppParam(r.doc, r.name, value), r.rc);
        EXPECT_EQ(value, r.value);
    }
}

TEST(AppParams, AppendKeepsTheOlderElementFirst) {
    std::string doc = "<appparams><srcdata>old</srcdata><x>1</x></appparams>";
    ASSERT_EQ(ql::SetAppParam(doc, "srcdata", "new <&>"), 0);
    std::string value;
    ASSERT_EQ(ql::GetAppParam(doc, "srcdata", value), 0);
    EXPECT_EQ(value, "old");
    // Both are there, the new one last and escaped.
    const size_t first = doc.find("<srcdata>old</srcdata>");
    const size_t second = doc.find("<srcdata>new &lt;&amp;&gt;</srcdata>");
    ASSERT_NE(first, std::string::npos) << doc;
    ASSERT_NE(second, std::string::npos) << doc;
    EXPECT_LT(doc.find("<x>1</x>"), second);
    EXPECT_EQ(doc.rfind("</appparams>"), doc.size() - 12);

    for (const char* bad : {"<other/>", "not xml", ""}) {
        std::string text = bad;
        EXPECT_EQ(ql::SetAppParam(text, "a", "1"), std::string(bad).find('<') == 0 ? 2 : 1) << bad;
        EXPECT_EQ(text, bad);
    }
}

}  // namespace
