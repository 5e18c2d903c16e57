/*
 * Locates and parses the last cross-reference section from the file's own bytes.
 * FindFinalStartXRef takes the offset from the tail of the file, and ReadSectionAt fills a
 * FinalSection from what stands at a given offset, be it a table with its trailer or a
 * cross-reference stream. Content that does not fit comes back as -1 or as false with an error
 * text.
 */
#include "final_section.h"

#include <qpdf/QPDFTokenizer.hh>

#include <cctype>
#include <cstring>
#include <vector>

namespace vnsig {

// getKey answers null for a missing key as well as for a null value; the map lookup goes by the
// key alone.
bool HasEntry(QPDFObjectHandle dict, const std::string& key) {
    return dict.isDictionary() && dict.getDictAsMap().count(key) > 0;
}

long long FindFinalStartXRef(InputSource& input, long long fileSize) {
    const long long tail = fileSize < 2048 ? fileSize : 2048;
    if (tail <= 0) return -1;
    std::vector<char> buf(static_cast<size_t>(tail));
    input.seek(fileSize - tail, SEEK_SET);
    size_t got = input.read(buf.data(), buf.size());
    std::string text(buf.data(), got);
    // The last match counts, since each incremental update appends its own startxref after the
    // earlier ones.
    size_t at = text.rfind("startxref");
    if (at == std::string::npos) return -1;
    size_t i = at + 9;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    long long value = 0;
    size_t digits = 0;
    // Eighteen digits stay below the long long limit of about 9.2e18, so the value cannot
    // overflow.
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && digits < 18) {
        value = value * 10 + (text[i] - '0');
        ++i;
        ++digits;
    }
    return digits == 0 ? -1 : value;
}

bool ReadSectionAt(const std::shared_ptr<InputSource>& input, long long offset, QPDF* context,
                   FinalSection& section, std::string& error) {
    section = FinalSection{};
    section.startXRef = offset;
    input->seek(offset, SEEK_SET);
    QPDFTokenizer tokenizer;
    // End of input then arrives as an ordinary token, which makes the table loop below stop with
    // its error.
    tokenizer.allowEOF();
    QPDFTokenizer::Token first = tokenizer.readToken(input, "cross-reference section", true);
    if (first.isWord("xref")) {
        // Subsection headers and entries are integers and the words n and f, up to "trailer".
        for (;;) {
            QPDFTokenizer::Token t = tokenizer.readToken(input, "cross-reference table", true);
            if (t.isWord("trailer")) break;
            if (t.isInteger() || t.isWord("n") || t.isWord("f")) continue;
            error = "cross-reference table without a trailer";
            return false;
        }
        bool empty = false;
        QPDFObjectHandle dict =
            QPDFObjectHandle::parse(input, "trailer", tokenizer, empty, nullptr, context);
        if (empty || !dict.isDictionary()) {
            error = "trailer is not a dictionary";
            return false;
        }
        section.dict = dict;
        return true;
    }
    if (first.isInteger()) {
        QPDFTokenizer::Token gen = tokenizer.readToken(input, "cross-reference stream", true);
        QPDFTokenizer::Token obj = tokenizer.readToken(input, "cross-reference stream", true);
        if (!gen.isInteger() || !obj.isWord("obj")) {
            error = "startxref points to neither a table nor an object";
            return false;
        }
        bool empty = false;
        QPDFObjectHandle dict = QPDFObjectHandle::parse(input, "cross-reference stream",
                                                        tokenizer, empty, nullptr, context);
        // Other indirect objects also begin with two integers and obj, so /Type has to tell the
        // stream apart.
        if (empty || !dict.isDictionary() || !dict.getKey("/Type").isNameAndEquals("/XRef")) {
            error = "startxref points to an object that is not a cross-reference stream";
            return false;
        }
        section.isStream = true;
        // For "12 0 obj" this is object 12, generation 0.
        section.streamObject = QPDFObjGen(std::stoi(first.getValue()), std::stoi(gen.getValue()));
        section.dict = dict;
        return true;
    }
    error = "startxref points to neither a table nor an object";
    return false;
}

}  // namespace vnsig
