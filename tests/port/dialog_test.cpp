// The QR-code dialog's controller, driven by test ticks and fake pollers, and the headless presenter.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "port/dialog.h"

namespace {

using ql::port::CQRCodeShowDlg;
using ql::port::kIdCancel;
using ql::port::kIdOk;

// Answers a fixed code for every mode and records which poll was asked; fills the out fields on 0.
struct FakePoller : ql::port::QrDialogPoller {
    // Code 2 neither confirms nor cancels, so a test that leaves it alone keeps the dialog polling
    // until something else ends it.
    int answer = 2;
    std::vector<std::string> calls;
    // The four overrides all end here. The call is recorded before the answer is looked at, so
    // refused and waiting polls count too, and the certificate text carries the poll's name to
    // show which one filled it.
    int Answer(CQRCodeShowDlg& dlg, const char* which) {
        calls.push_back(which);
        if (answer == 0) {
            dlg.tragerSn = "T";
            dlg.resultText1 = std::string(which) + "-cert";
        }
        return answer;
    }
    int PollGov(CQRCodeShowDlg& d) override { return Answer(d, "gov"); }
    int PollMobile(CQRCodeShowDlg& d) override { return Answer(d, "mobile"); }
    int PollCloud(CQRCodeShowDlg& d) override { return Answer(d, "cloud"); }
    int PollShield(CQRCodeShowDlg& d) override { return Answer(d, "shield"); }
};

// The app-signature library's search entry, scripted per test.
int g_searchAnswer = 0;
// The fake entries take no context argument, so what they see and what they answer passes through
// these globals. Each case has to call ResetSearch first, or it inherits the counts of the case
// before.
int g_searchCalls = 0;
int g_freeCalls = 0;
std::string g_seenParams, g_seenRequest;
int g_seenFlag = -1;
bool g_fillWholeBuffer = false;
// A writable array, because the entry hands it out as a plain char pointer; its address is what
// FakeFree later recognises.
char g_second[] = "second-text";

int FakeSearch(const char* params, const char* request, char* buffer, char** second, int flag) {
    ++g_searchCalls;
    g_seenParams = params;
    g_seenRequest = request;
    g_seenFlag = flag;
    // Returning before either text is written makes a caller that skipped the presetting fail the
    // text checks of the tests.
    if (*second != nullptr || buffer[0] != '\0') return -7;  // caller must preset both
    if (g_fillWholeBuffer) {
        // Fills the buffer to its last byte and writes no terminator, so the caller's own zero
        // byte after it has to end the text. The second pointer stays null here, which is the case
        // where nothing may be freed.
        std::memset(buffer, 'x', ql::port::kSearchBufferSize);
    } else {
        std::strcpy(buffer, "first-text");
        *second = g_second;
    }
    return g_searchAnswer;
}
void FakeFree(char* text) {
    // Compares addresses, not characters: the dialog must give back the very pointer it was
    // handed, not a copy of the text.
    EXPECT_EQ(text, g_second);
    ++g_freeCalls;
}

// The seen strings are not cleared, so they mean something only once g_searchCalls shows that a
// call took place.
void ResetSearch(int answer) {
    g_searchAnswer = answer;
    g_searchCalls = g_freeCalls = 0;
    g_seenFlag = -1;
    g_fillWholeBuffer = false;
}

TEST(QrDialogController, EachModeByAnswer) {
    // Mode 5 stands for a number with no poll of its own: it is expected to fall to the gov poll,
    // as mode 0 does.
    const std::map<int, std::string> pollOf = {{0, "gov"}, {1, "mobile"}, {102, "cloud"}, {103, "shield"}, {5, "gov"}};
    struct Row {
        int answer;
        int modal;  // 0: still running
    };
    for (const auto& [mode, poll] : pollOf) {
        // For these modes only 0 and 1 end the dialog. Answer 100 keeps it running here, while in
        // the app-library mode the same number cancels.
        for (Row row : {Row{0, kIdOk}, Row{1, kIdCancel}, Row{100, 0}, Row{5, 0}, Row{-3, 0}}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " answer " + std::to_string(row.answer));
            FakePoller poller;
            poller.answer = row.answer;
            // Declared after the poller, so it is destroyed first and its pointer to the poller
            // never outlives the object.
            CQRCodeShowDlg dlg;
            dlg.mode = mode;
            dlg.SetPoller(&poller);
            dlg.OnInitDialog(1000);
            dlg.OnTimer(2000);
            ASSERT_EQ(poller.calls, std::vector<std::string>{poll});
            EXPECT_EQ(dlg.ModalAnswer(), row.modal);
            EXPECT_EQ(dlg.TimerRunning(), row.modal == 0);
            // A refusal by the service leaves the result code at 0; the time-out and the close
            // button are what set it to 1.
            EXPECT_EQ(dlg.resultCode, 0);
            if (row.modal == kIdOk) {
                EXPECT_EQ(dlg.resultText1, poll + "-cert");
            }
            if (row.modal == 0) {  // polls again on the next tick, one poll per tick
                dlg.OnTimer(3000);
                EXPECT_EQ(poller.calls.size(), 2u);
            } else {  // a dialog that ended polls no more
                dlg.OnTimer(3000);
                EXPECT_EQ(poller.calls.size(), 1u);
            }
        }
    }
}

TEST(QrDialogController, AppLibraryAnswersCopyBothTextsThenFree) {
    struct Row {
        int answer;
        int modal;
    };
    for (Row row : {Row{0, kIdOk}, Row{1, kIdCancel}, Row{100, kIdCancel}, Row{7, 0}}) {
        SCOPED_TRACE(row.answer);
        ResetSearch(row.answer);
        CQRCodeShowDlg dlg;
        dlg.mode = ql::port::kQrModeApp;
        // The entries are replaced after construction because a new dialog may already have bound
        // them to a library it found.
        dlg.searchEntry = FakeSearch;
        dlg.freeEntry = FakeFree;
        dlg.providerParams = "<AppParamsDocument/>";
        dlg.requestId = "req-1";
        dlg.searchFlag = 1;
        dlg.OnInitDialog(0);
        dlg.OnTimer(1000);
        EXPECT_EQ(g_searchCalls, 1);
        EXPECT_EQ(g_seenParams, "<AppParamsDocument/>");
        EXPECT_EQ(g_seenRequest, "req-1");
        EXPECT_EQ(g_seenFlag, 1);
        EXPECT_EQ(dlg.ModalAnswer(), row.modal);
        EXPECT_EQ(dlg.resultText1, "first-text");  // whatever the answer
        EXPECT_EQ(dlg.resultText2, "second-text");
        // One free for one search, on the cancelling and waiting answers as well as on success.
        EXPECT_EQ(g_freeCalls, 1);
    }
}

TEST(QrDialogController, AppLibraryEdges) {
    {  // no search entry: the first tick cancels and calls nothing
        ResetSearch(0);
        CQRCodeShowDlg dlg;
        dlg.mode = ql::port::kQrModeApp;
        dlg.searchEntry = nullptr;
        dlg.OnInitDialog(0);
        dlg.OnTimer(1000);
        EXPECT_EQ(dlg.ModalAnswer(), kIdCancel);
        EXPECT_EQ(dlg.resultCode, 0);
        EXPECT_EQ(dlg.PollCount(), 0);
    }
    {  // a full buffer stays a terminated text of 10240 bytes; no second text, no free
        ResetSearch(0);
        // Must follow ResetSearch, which turns this flag off again.
        g_fillWholeBuffer = true;
        CQRCodeShowDlg dlg;
        dlg.mode = ql::port::kQrModeApp;
        dlg.searchEntry = FakeSearch;
        dlg.freeEntry = FakeFree;
        dlg.OnInitDialog(0);
        dlg.OnTimer(1000);
        EXPECT_EQ(dlg.resultText1, std::string(ql::port::kSearchBufferSize, 'x'));
        EXPECT_EQ(dlg.resultText2, "");
        EXPECT_EQ(g_freeCalls, 0);
    }
    {  // without the free entry the texts are still read
        ResetSearch(0);
        CQRCodeShowDlg dlg;
        dlg.mode = ql::port::kQrModeApp;
        dlg.searchEntry = FakeSearch;
        dlg.freeEntry = nullptr;
        dlg.OnInitDialog(0);
        dlg.OnTimer(1000);
        EXPECT_EQ(dlg.ModalAnswer(), kIdOk);
        EXPECT_EQ(dlg.resultText2, "second-text");
    }
}

TEST(QrDialogController, TimeOuts) {
    struct Row {
        const char* text;
        uint32_t limit;  // the last elapsed time that still polls
    };
    // A negative time-out used to never end (unsigned comparison): it counts as the default.
    for (Row row : {Row{"", 60000}, Row{"3000", 3000}, Row{"abc", 0}, Row{"-1", 60000}, Row{"12x", 12}}) {
        SCOPED_TRACE(row.text);
        FakePoller poller;
        CQRCodeShowDlg dlg;
        dlg.timeout = row.text;
        dlg.SetPoller(&poller);
        EXPECT_EQ(dlg.TimeoutMs(), row.limit);
        // The start lies 4096 ms before the wrap. With a limit of 60000 the last polling tick
        // comes at count 55904, and only an unsigned difference still yields 60000 elapsed; the
        // shorter limits stay below the wrap.
        const uint32_t start = 0xFFFFF000u;  // the tick count wraps during the run
        dlg.OnInitDialog(start);
        // The limit itself is still inside: elapsed 3000 of 3000 polls, 3001 ends the dialog.
        dlg.OnTimer(start + row.limit);
        EXPECT_FALSE(dlg.Ended());
        EXPECT_EQ(poller.calls.size(), 1u);
        dlg.OnTimer(start + row.limit + 1);
        EXPECT_EQ(dlg.ModalAnswer(), kIdCancel);
        EXPECT_EQ(dlg.resultCode, 1);
        EXPECT_EQ(poller.calls.size(), 1u);  // no poll on the time-out tick
        EXPECT_FALSE(dlg.TimerRunning());
    }
}

TEST(QrDialogController, KeysButtonAndResultMessage) {
    FakePoller poller;
    {  // Enter, line feed, space, "a": nothing; only a service answer confirms
        CQRCodeShowDlg dlg;
        dlg.OnInitDialog(0);
        for (int key : {13, 10, 32, 97}) dlg.OnKey(key);
        EXPECT_FALSE(dlg.Ended());
    }
    {
        CQRCodeShowDlg dlg;
        dlg.OnInitDialog(0);
        // Escape and closing the window both cancel with result 0, while the close button cancels
        // with 1, so a caller can tell them apart.
        dlg.OnEscape();
        EXPECT_EQ(dlg.ModalAnswer(), kIdCancel);
        EXPECT_EQ(dlg.resultCode, 0);
    }
    {
        CQRCodeShowDlg dlg;
        dlg.OnInitDialog(0);
        dlg.OnWindowClose();
        EXPECT_EQ(dlg.ModalAnswer(), kIdCancel);
        EXPECT_EQ(dlg.resultCode, 0);
    }
    {
        CQRCodeShowDlg dlg;
        dlg.OnInitDialog(0);
        dlg.OnBnClickedClose();
        EXPECT_EQ(dlg.ModalAnswer(), kIdCancel);
        EXPECT_EQ(dlg.resultCode, 1);
        dlg.OnEscape();  // the first end holds
        EXPECT_EQ(dlg.resultCode, 1);
    }
    {
        CQRCodeShowDlg dlg;
        dlg.resultText1 = "a";
        dlg.resultText2 = "b";
        // The result message confirms without a poll, and the texts set beforehand must be emptied
        // so that no stale answer is read as this one's.
        dlg.OnQRCodeResult(0);
        EXPECT_EQ(dlg.ModalAnswer(), kIdOk);
        EXPECT_EQ(dlg.resultText1, "");
        EXPECT_EQ(dlg.resultText2, "");
    }
    {
        CQRCodeShowDlg dlg;
        // A non-zero code cancels with result 2, distinct from the 0 and 1 of the other ways to
        // end.
        dlg.OnQRCodeResult(9);
        EXPECT_EQ(dlg.ModalAnswer(), kIdCancel);
        EXPECT_EQ(dlg.resultCode, 2);
    }
}

// The hook is process-wide. Clearing it in a destructor also covers a test that returns early, and
// TimesOutWithoutAHook relies on finding none.
struct HookGuard {
    ~HookGuard() { ql::port::SetHeadlessDialogHook(nullptr); }
};

TEST(QrDialogHeadless, HookHearsThePictureAndPressesKeys) {
    HookGuard guard;
    struct Row {
        // Tick numbers at which the hook acts; 0 leaves that action out, so each row exercises
        // just one.
        int escape, close, windowClose;
        int result;
    };
    for (Row row : {Row{2, 0, 0, 0}, Row{0, 2, 0, 1}, Row{0, 0, 2, 0}}) {
        std::vector<std::string> heard;
        auto hook = std::make_shared<ql::port::HeadlessDialogHook>();
        hook->heard = [&](const std::string& s) { heard.push_back(s); };
        hook->escapeAtTick = row.escape;
        hook->closeAtTick = row.close;
        hook->windowCloseAtTick = row.windowClose;
        ql::port::SetHeadlessDialogHook(hook);
        FakePoller poller;
        CQRCodeShowDlg dlg;
        dlg.picturePath = "/tmp/qr.png";
        dlg.SetPoller(&poller);
        ql::port::HeadlessPresenter presenter(5);
        EXPECT_EQ(presenter.RunModal(dlg), kIdCancel);
        EXPECT_EQ(dlg.resultCode, row.result);
        EXPECT_EQ(heard, std::vector<std::string>{"picture shown (/tmp/qr.png)"});
        EXPECT_EQ(poller.calls.size(), 1u);  // tick 1 polled, tick 2 was the key
    }
}

TEST(QrDialogHeadless, ServiceAnswerOnALaterTickConfirms) {
    HookGuard guard;
    FakePoller poller;
    auto hook = std::make_shared<ql::port::HeadlessDialogHook>();
    hook->beforeTick = [&](int tick) {
        // The change is made before the tick's own poll: ticks 1 and 2 get answer 2, tick 3
        // already gets 0, hence three polls in all.
        if (tick == 3) poller.answer = 0;  // the "phone" approves
    };
    ql::port::SetHeadlessDialogHook(hook);
    CQRCodeShowDlg dlg;
    dlg.SetPoller(&poller);
    ql::port::HeadlessPresenter presenter(5);
    EXPECT_EQ(presenter.RunModal(dlg), kIdOk);
    EXPECT_EQ(poller.calls.size(), 3u);
    // The fake fills this field only on answer 0, so it shows that the confirming poll wrote into
    // the dialog.
    EXPECT_EQ(dlg.tragerSn, "T");
}

TEST(QrDialogHeadless, TimesOutWithoutAHook) {
    FakePoller poller;
    CQRCodeShowDlg dlg;
    // This text gives a limit of 0, and an elapsed time of 0 would still poll. The empty call list
    // below therefore depends on the presenter's first tick coming later than its start.
    dlg.timeout = "abc";  // the first tick times out
    dlg.SetPoller(&poller);
    ql::port::HeadlessPresenter presenter(5);
    EXPECT_EQ(presenter.RunModal(dlg), kIdCancel);
    EXPECT_EQ(dlg.resultCode, 1);
    EXPECT_TRUE(poller.calls.empty());
}

}  // namespace
