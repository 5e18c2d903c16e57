// The fuzz target of the GM texts a second phase hands in ("SM2Sign"): MergeSM2DataEx over a
// small prepared file, which must either take the text as one 12290-byte window ending in ")"
// right before "/Contents", or refuse it and leave the file as it was; and the splice's check of
// a window file in both forms.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "pdfgen/sm2window.h"
#include "pdfgen/splice.h"
#include "port/files.h"

namespace {

// A prepared file for b = 20000: "/Contents" at d = 7701, then 1234 bytes of /ByteRange text.
const std::string& Prepared() {
    static const std::string text = [] {
        std::string range = "/ByteRange[0 20000 32290       1234]>>\r\nendobj\r\n";
        range.resize(1234, ' ');
        return std::string(7701, '%') + "/Contents" + range;
    }();
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string path = qlfuzz::WorkPath("prepared.pdf");
    if (!qlfuzz::WriteWorkFile("prepared.pdf", reinterpret_cast<const uint8_t*>(Prepared().data()), Prepared().size()))
        return 0;
    std::string gm = text.substr(0, text.find('\0'));
    int rc = ql::MergeSM2DataEx(path.c_str(), 20000, "      1234", "32290", gm.c_str());
    std::string after;
    if (!ql::port::ReadWholeFile(path, after)) std::abort();
    if (rc == 0) {
        if (after.size() != Prepared().size() + 12290 || after.compare(0, 7701, Prepared(), 0, 7701) != 0 ||
            after[7701 + 12289] != ')' || after.compare(7701 + 12290, std::string::npos, Prepared(), 7701) != 0)
            std::abort();
    } else if (after != Prepared()) {
        std::abort();
    }
    (void)ql::IsSignatureContents(text, ql::WindowForm::Hex);
    (void)ql::IsSignatureContents(text, ql::WindowForm::Text);
    return 0;
}
