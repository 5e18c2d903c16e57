// The QR-code dialog's mode 100 against the fake app-signature library, bound as the dialog binds it.
#include <gtest/gtest.h>

#include <string>

#include "port/dialog.h"
#include "support/testenv.h"

namespace {

using ql::port::CQRCodeShowDlg;
using ql::port::kIdCancel;
using ql::port::kIdOk;
using qltest::ReadFile;
using qltest::WriteFile;

// The fake's control folder, and the fakes' folder named in the settings: the library is looked
// for there when the system's search does not see the program's run path (a sanitizer's dlopen).
struct GrxWorld {
    qltest::TestFolder dir;
    qltest::ScopedSettings settings{dir.Path(), {{"SiblingFolder", qltest::OutDir()}}};
    qltest::ScopedEnv env{"QL_FAKE_GRXAPPSIGNATURE_DIR", dir.Path()};
};

struct GrxRun {
    int modal;
    std::string text1, text2;
    int polls;
};

GrxRun RunOneTick() {
    CQRCodeShowDlg dlg;
    dlg.mode = ql::port::kQrModeApp;
    dlg.providerParams = "<AppParamsDocument>\n<a>1</a></AppParamsDocument>";
    dlg.requestId = "req-7";
    dlg.searchFlag = 1;
    dlg.OnInitDialog(0);
    dlg.OnTimer(1000);
    return {dlg.ModalAnswer(), dlg.resultText1, dlg.resultText2, dlg.PollCount()};
}

TEST(QrDialogAppLibrary, AnswersOfTheFakeLibrary) {
    struct Row {
        const char* rc;  // nullptr: no answer file (the fake waits)
        int modal;
    };
    for (Row row : {Row{"0", kIdOk}, Row{"1", kIdCancel}, Row{"100", kIdCancel}, Row{"7", 0}, Row{nullptr, 0}}) {
        SCOPED_TRACE(row.rc ? row.rc : "none");
        GrxWorld w;
        const qltest::TestFolder& dir = w.dir;
        if (row.rc) WriteFile(dir / "VN_SearchQRCodeReq.rc", row.rc);
        WriteFile(dir / "VN_SearchQRCodeReq.out", "CERT-B64");
        WriteFile(dir / "VN_SearchQRCodeReq.second", "SIG-B64");
        GrxRun run = RunOneTick();
        EXPECT_EQ(run.modal, row.modal);
        EXPECT_EQ(run.polls, 1);
        // Both texts are copied whatever the answer, then the second is given back to the library.
        EXPECT_EQ(run.text1, "CERT-B64");
        EXPECT_EQ(run.text2, "SIG-B64");
        EXPECT_EQ(ReadFile(dir / "VN_SearchQRCodeReq.calls"),
                  "<AppParamsDocument>\\n<a>1</a></AppParamsDocument>|req-7|1\n");
        EXPECT_EQ(ReadFile(dir / "VN_FreeMemory.calls"), "freed SIG-B64\n");
    }
}

TEST(QrDialogAppLibrary, FullBufferAndNoSecondText) {
    GrxWorld w;
    const qltest::TestFolder& dir = w.dir;
    WriteFile(dir / "VN_SearchQRCodeReq.rc", "0");
    WriteFile(dir / "VN_SearchQRCodeReq.out", std::string(ql::port::kSearchBufferSize + 50, 'q'));
    GrxRun run = RunOneTick();
    EXPECT_EQ(run.modal, kIdOk);
    EXPECT_EQ(run.text1, std::string(ql::port::kSearchBufferSize, 'q'));  // the spare byte ends it
    EXPECT_EQ(run.text2, "");
    EXPECT_FALSE(qltest::Exists(dir / "VN_FreeMemory.calls"));
}

TEST(QrDialogAppLibrary, MissingEntries) {
    {  // no search entry: the first tick cancels and the library is never asked
        GrxWorld w;
        const qltest::TestFolder& dir = w.dir;
        qltest::ScopedEnv hide("QL_FAKE_GRXAPPSIGNATURE_HIDE", "VN_SearchQRCodeReq");
        WriteFile(dir / "VN_SearchQRCodeReq.rc", "0");
        CQRCodeShowDlg dlg;
        EXPECT_EQ(dlg.searchEntry, nullptr);
        EXPECT_NE(dlg.freeEntry, nullptr);
        GrxRun run = RunOneTick();
        EXPECT_EQ(run.modal, kIdCancel);
        EXPECT_EQ(run.polls, 0);
        EXPECT_FALSE(qltest::Exists(dir / "VN_SearchQRCodeReq.calls"));
    }
    {  // no free entry: the answer still counts, the second text stays with the library
        GrxWorld w;
        const qltest::TestFolder& dir = w.dir;
        qltest::ScopedEnv hide("QL_FAKE_GRXAPPSIGNATURE_HIDE", "VN_FreeMemory");
        WriteFile(dir / "VN_SearchQRCodeReq.rc", "0");
        WriteFile(dir / "VN_SearchQRCodeReq.second", "SIG");
        GrxRun run = RunOneTick();
        EXPECT_EQ(run.modal, kIdOk);
        EXPECT_EQ(run.text2, "SIG");
        EXPECT_FALSE(qltest::Exists(dir / "VN_FreeMemory.calls"));
    }
}

TEST(QrDialogAppLibrary, AnswerPerRequestId) {
    GrxWorld w;
    const qltest::TestFolder& dir = w.dir;
    WriteFile(dir / "VN_SearchQRCodeReq.rc", "2");
    WriteFile(dir / "VN_SearchQRCodeReq.req-7.rc", "0");
    EXPECT_EQ(RunOneTick().modal, kIdOk);
    WriteFile(dir / "VN_SearchQRCodeReq.req-7.rc", "100");
    EXPECT_EQ(RunOneTick().modal, kIdCancel);
}

}  // namespace
