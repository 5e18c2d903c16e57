// The library as a host sees it: its dynamic symbols and the older interface through dlopen.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "quillora/Quillora.h"
#include "support/testenv.h"

namespace {

// The built library is examined from outside in two ways: nm lists its dynamic symbols, which must
// match the public prefixes and include the listed names, and a few older functions are called
// through pointers from `dlsym`. `Library` owns the handle for the length of a test. Its
// constructor does not report a failed load, so `Loaded()` has to be checked before `Get()`, and
// the pointers must not be used after the object is gone.
class Library {
public:
    // `RTLD_NOW` resolves all functions at once, so an unresolved one fails the load here and not
    // at a later call. `RTLD_LOCAL` keeps the symbols out of the lookup for other libraries.
    Library() : handle_(dlopen(QL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() {
        if (handle_) dlclose(handle_);
    }
    bool Loaded() const { return handle_ != nullptr; }
    // The caller names the function type, and the cast cannot check it. An unknown name gives
    // null, so test the result before calling it.
    template <typename Fn>
    Fn Get(const char* name) const { return reinterpret_cast<Fn>(dlsym(handle_, name)); }

private:
    void* handle_;
};

TEST(Exports, OnlyThePublicInterfaceIsVisible) {
    std::string out;
    ASSERT_EQ(qltest::RunCommand("nm -D --defined-only '" QL_LIBRARY_PATH "'", &out), 0);
    // Used with `regex_match`, which needs the whole name to fit; a public prefix in the middle of
    // an internal name does not pass.
    const std::regex exported("(VN_|QRCodeShowVN_|SignatureProvider_)[A-Za-z0-9_]+");
    std::istringstream lines(out);
    std::string addr, kind, name;
    int count = 0;
    // Each line is read as address, kind and name. That relies on `--defined-only`: undefined
    // symbols have no address and would shift the fields.
    while (lines >> addr >> kind >> name) {
        EXPECT_TRUE(std::regex_match(name, exported)) << "internal symbol exported: " << name;
        ++count;
    }
    // An empty list would pass the loop without checking anything.
    EXPECT_GT(count, 0);
    for (const char* e : {"VN_SignPDF_InitParam", "VN_SignPDF_InitParamEx", "VN_SignPDF_SetSignatureStyle",
                          "VN_SignPDF_InitTmpFileNames", "VN_SignPDF_SignPDFMessage", "VN_SignPDF_GetPrevPos",
                          "VN_SetRYProjectName_Quillora", "VN_SignPDF_New_CalcTimeStamp", "VN_SignPDF_New_GetSealCountsEx",
                          "VN_SignPDF_New_MutiSignature", "VN_SignPDF_New_MutiSignature2",
                          "VN_SignPDF_New_MutiSignature_Dalvera", "VN_SignPDF_New_FindTXTSignature",
                          "VN_SignPDF_New_MergeFindTXTSignature", "VN_SignPDF_New_SignPDFMessageByCreateCertOut",
                          "VN_SignPDF_New_GetMultiFileSignatureInfo", "VN_SignPDF_MutiSignature",
                          "VN_SignPDF_ServerSignature", "VN_SignPDF_New_MergeMutiSignature", "VN_SignPDF_New_DelSeal",
                          "VN_SignPDF_New_DelWaterMark", "VN_SignPDF_DelSeal", "VN_SignPDF_GetSealCountsEx",
                          "VN_SignPDF_GetSignAnnotsIds", "VN_SignPDF_FullScreenSignature", "VN_SignPDF_FindTXTSignature",
                          "VN_SignPDF_AddPerforationSignature", "VN_SignPDF_AddPerforationSignature2",
                          "VN_SignPDF_New_AddCommentNormal", "VN_SignPDF_New_AddComment",
                          "VN_SignPDF_New_AddRewriteComment", "VN_SignPDF_AddComment", "VN_SignPDF_RewriteComment",
                          "VN_SignPDF_AddComment2", "VN_SignPDF_RewriteComment2", "VN_SignPDF_AddAddRewriteComment",
                          "VN_SignPDF_New_AddWaterMarkByPic", "VN_SignPDF_New_AddWaterMarkByPic_Fy",
                          "VN_SignPDF_New_AddWaterMarkByPic2", "VN_SignPDF_New_AddWaterMarkByPicEx",
                          "VN_SignPDF_AddWaterMarkByPic", "VN_SignPDF_AddWaterMarkByPic2",
                          "VN_SignPDF_AddWaterMarkByPicEx", "VN_SignPDF_AddStamp",
                          "VN_SignPDF_AddWaterMark", "VN_SignPDF_AddWaterMarkEx", "VN_SignPDF_AddQRCode",
                          "VN_SignPDF_VerifyPDFMessage", "VN_SignPDF_VerifyPDFMessageEx", "VN_SignPDF_GetSealCounts",
                          "VN_SignPDF_GetProtectPos", "VN_SignPDF_FreeCertContext",
                          "VN_SignPDF_New_AddSignatureFromNormalTypeEx", "VN_SignPDF_New_CaCheckSign",
                          "VN_SignPDF_New_VNGetPagesSealCountsEx", "VN_SignPDF_New_VNGetPagesSealCounts",
                          "VN_SignPDF_New_VNGetAllTxt", "QRCodeShowVN_ForKWBDeleteSeal", "SignatureProvider_StandardEx",
                          "VN_SignPDF_New_SignPDFMessage_ByService", "SignatureProvider_ForGRXDeleteSeal",
                          "VN_SignPDF_New_PerforationSignature", "VN_SignPDF_New_MergePerforationSignature"}) {
        // " T " means a global function in the code section. The line end after the name keeps
        // `VN_SignPDF_New_AddComment` from being satisfied by `VN_SignPDF_New_AddCommentNormal`.
        EXPECT_NE(out.find(std::string(" T ") + e + "\n"), std::string::npos) << e;
    }
}

TEST(Exports, OlderInterfaceThroughDlopen) {
    qltest::TestFolder folder;
    // The settings and TMPDIR are in place before the library is loaded, and being declared
    // earlier they also outlast it.
    qltest::ScopedSettings settings(folder.Path(), {{"CertStoreFolder", folder / "MY"}});
    qltest::ScopedEnv tmp("TMPDIR", folder.Path());
    Library lib;
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    // Taking the type from the header's own declaration keeps the pointer in step with the public
    // signature.
    auto getPrevPos = lib.Get<decltype(&VN_SignPDF_GetPrevPos)>("VN_SignPDF_GetPrevPos");
    auto initParam = lib.Get<decltype(&VN_SignPDF_InitParam)>("VN_SignPDF_InitParam");
    auto initParamEx = lib.Get<decltype(&VN_SignPDF_InitParamEx)>("VN_SignPDF_InitParamEx");
    auto style = lib.Get<decltype(&VN_SignPDF_SetSignatureStyle)>("VN_SignPDF_SetSignatureStyle");
    ASSERT_TRUE(getPrevPos && initParam && initParamEx && style);
    EXPECT_EQ(getPrevPos(), 0);  // right after loading
    EXPECT_EQ(initParam("/d/a.pdf", "/d/b.pdf", "/d/s.gif", "i3", 0, 1, "i1"), 1);
    EXPECT_EQ(initParamEx("i2", "123456", 4), 1);
    // The answer is the low byte of the style: 0x1234 & 0xFF is 0x34.
    EXPECT_EQ(style(0x1234), 0x34);
    EXPECT_EQ(initParam(nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr), 1);  // null texts read as empty
}

}  // namespace
