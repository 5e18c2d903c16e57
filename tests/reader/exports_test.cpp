// The shared library as hosts and the library load it: every entry exported under its plain C
// name, and the reader standing alone (it does not need the library).
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "support/testenv.h"

TEST(ReaderLibrary, ExportsEveryEntryUnderItsCNameAndNeedsNotTheLibrary) {
    const std::string so = qltest::OutDir() + "libVN_SigReadPDF.so";
    std::string symbols;
    // nm -D reads the dynamic symbol table, the one a loader searches, so names that are merely
    // present in the static symbol table do not count.
    ASSERT_EQ(qltest::RunCommand("nm -D --defined-only '" + so + "'", &symbols), 0);
    std::set<std::string> exported, all;
    std::istringstream lines(symbols);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, kind, name;
        // A line that does not split into address, kind and name is skipped.
        if (!(fields >> address >> kind >> name)) continue;
        all.insert(name);
        // Kind T is a global function. Other kinds, such as weak symbols from inline code, go into
        // all alone, so the leak check below sees them too.
        if (kind == "T") exported.insert(name);
    }
    // A function compiled without C linkage would appear under a mangled name and be missed here.
    for (const char* entry :
         {"UserCompress", "OnUserGetObjData", "VN_SignPDF_New_OnUserGetObjData", "VN_SignPDF_New_GetSigFlags",
          "GetPageRotation", "UserGetCurrentPageSize", "GetCommentContens", "GetPDFWaterMarkByPage",
          "VN_SigReadPDF_Open", "VN_SigReadPDF_Close", "VN_SigReadPDF_GetPageCount", "VN_SigReadPDF_GetFacts",
          "VN_SigReadPDF_ProbeFacts", "VN_SigReadPDF_PreparePageDumps", "VN_SigReadPDF_PreparePlainDumps",
          "VN_SigReadPDF_PrepareAcroForm", "VN_SigReadPDF_PrepareXObject", "VN_SigReadPDF_PreparePageContent"})
        EXPECT_EQ(exported.count(entry), 1u) << entry;
    // In mangled names _ZN2ql opens a nested name in the two-letter namespace ql; rfind from
    // position 0 tests for a prefix.
    for (const std::string& name : all)
        EXPECT_NE(name.rfind("_ZN2ql", 0), 0u) << "the platform layer leaks: " << name;

    std::string dynamic;
    // readelf -d lists the libraries that the loader must bring in with this one.
    ASSERT_EQ(qltest::RunCommand("readelf -d '" + so + "'", &dynamic), 0);
    EXPECT_EQ(dynamic.find("libQuillora"), std::string::npos) << dynamic;
    EXPECT_NE(dynamic.find("libqpdf"), std::string::npos) << dynamic;
}
