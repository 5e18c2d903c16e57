// The fuzz target of the PDF object reader: the bytes become a file that VN_SigReadPDF_Open
// opens; then every entry runs on every page (up to a bound) and on the first objects, as the
// library and the older interface's hosts call them.
#include <cstdint>
#include <string>
#include <vector>

#include "VN_SigReadPDF.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr int kMaxPages = 40;    // pages dumped of one input
constexpr int kMaxObjects = 40;  // objects asked for by number

void DumpPage(void* h, int page) {
    const std::string pageObj = qlfuzz::WorkPath("page"), catalog = qlfuzz::WorkPath("catalog"),
                      trailer = qlfuzz::WorkPath("trailer"), annots = qlfuzz::WorkPath("annots"),
                      marks = qlfuzz::WorkPath("marks");
    int prev = 0, degrees = 0, width = 0, height = 0, indirect = 0;
    VN_SignPDF_New_OnUserGetObjData(page, &prev, pageObj.c_str(), catalog.c_str(), trailer.c_str(), annots.c_str(), h);
    OnUserGetObjData(page, &prev, pageObj.c_str(), nullptr, trailer.c_str(), h);
    GetPageRotation(page, &degrees, h);
    UserGetCurrentPageSize(page, &width, &height, h);
    GetPDFWaterMarkByPage(page, marks.c_str(), h);
    VN_SigReadPDF_PreparePageDumps(h, page, &prev);
    VN_SigReadPDF_PreparePlainDumps(h, page, nullptr);
    VN_SigReadPDF_PrepareXObject(h, page, &indirect);
    VN_SigReadPDF_PreparePageContent(h, page);
}

void DumpObject(void* h, int number) {
    int length = 0;
    if (GetCommentContens(number, nullptr, &length, h) != VN_SIGREAD_OK || length < 0 || length > (64 << 20)) return;
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    int capacity = length + 1;
    GetCommentContens(number, text.data(), &capacity, h);
    // A buffer one byte short must be refused, not overrun.
    if (length > 0) {
        int shorter = length - 1;
        GetCommentContens(number, text.data(), &shorter, h);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!qlfuzz::WriteWorkFile("in.pdf", data, size)) return 0;
    const std::string path = qlfuzz::WorkPath("in.pdf");

    VN_SigReadPDF_Facts probed{};
    VN_SigReadPDF_ProbeFacts(path.c_str(), &probed);

    int error = 0;
    void* h = VN_SigReadPDF_Open(path.c_str(), &error);
    if (h) {
        VN_SigReadPDF_Facts facts{};
        VN_SigReadPDF_GetFacts(h, &facts);
        int count = 0;
        VN_SigReadPDF_GetPageCount(h, &count);
        VN_SignPDF_New_GetSigFlags(qlfuzz::WorkPath("sigflags").c_str(), h);
        VN_SigReadPDF_PrepareAcroForm(h);
        for (int page = 0; page <= count + 1 && page <= kMaxPages; ++page) DumpPage(h, page);
        for (int number = 0; number <= facts.nMaxObjectNumber && number <= kMaxObjects; ++number) DumpObject(h, number);
        VN_SigReadPDF_Close(h);
    }

    // The compression entry over the same bytes: asked for its capacity, then filled.
    int capacity = 0;
    if (size <= (1u << 20) && UserCompress(data, static_cast<int>(size), nullptr, &capacity) == VN_SIGREAD_OK &&
        capacity > 0) {
        std::vector<uint8_t> packed(static_cast<size_t>(capacity));
        UserCompress(data, static_cast<int>(size), packed.data(), &capacity);
    }
    return 0;
}
