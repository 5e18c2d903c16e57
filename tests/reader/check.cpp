/*
 * Checks what the reader library says about a PDF against what qpdf finds in the same file. Both
 * open it by path, and the dumps the reader returns in buffers or writes to files are parsed by
 * qpdf and written out again, so differences in spacing or string notation do not count. One pass
 * goes through the objects by number; the other goes through the pages, then the form and the
 * facts about the file, and reads the dump files back through a shared helper. Differences are
 * reported as test failures, so callers need not check a result for them.
 */
#include "check.h"

#include <gtest/gtest.h>

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cmath>
#include <regex>

#include "VN_SigReadPDF.h"
#include "fixtures.h"
#include "support/testenv.h"

namespace readertest {

// For a stream just the dictionary is compared; its data is no part of a dump.
std::string ReferenceText(QPDFObjectHandle object) {
    if (object.isStream()) return object.getDict().unparse();
    return object.unparseResolved();
}

// The document is passed along so that references such as "12 0 R" in the text can be parsed as
// references into it. "dump" is merely the name qpdf uses in its error messages.
std::string ParsedText(QPDF& pdf, const std::string& text) {
    return QPDFObjectHandle::parse(&pdf, text, "dump").unparse();
}

// Returns how many arrays were compared, so a caller can make sure that its file held some; 0 also
// when the reader cannot open the file.
int ExpectObjectTextsMatch(const std::string& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    int error = -1;
    void* reader = VN_SigReadPDF_Open(path.c_str(), &error);
    if (!reader) {
        ADD_FAILURE() << path << ": not opened, code " << error;
        return 0;
    }
    int arrays = 0;
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        const int number = object.getObjectID();
        int length = -1, generation = -1;
        // A null buffer asks for the length alone, which does not count the closing NUL.
        int rc = VN_SigReadPDF_GetObjectText(reader, number, nullptr, &length, &generation);
        // qpdf does not count a stream as a dictionary, so streams are expected to be refused here
        // along with numbers, strings and other simple objects.
        if (!object.isArray() && !object.isDictionary()) {
            EXPECT_EQ(rc, VN_SIGREAD_ERR_OBJECT) << path << " object " << number;
            continue;
        }
        EXPECT_EQ(rc, VN_SIGREAD_OK) << path << " object " << number;
        if (rc != VN_SIGREAD_OK) continue;
        EXPECT_EQ(generation, object.getGeneration()) << path << " object " << number;
        std::string text(static_cast<size_t>(length) + 1, '\0');
        // The size goes in as the room in the buffer with the NUL and comes back as the length
        // without it: for a text of 40 characters 41 goes in and 40 comes out.
        int size = length + 1;
        EXPECT_EQ(VN_SigReadPDF_GetObjectText(reader, number, text.data(), &size, nullptr), VN_SIGREAD_OK);
        EXPECT_EQ(size, length);
        EXPECT_EQ(text[static_cast<size_t>(length)], '\0');
        text.resize(static_cast<size_t>(length));
        EXPECT_EQ(ParsedText(pdf, text), object.unparseResolved()) << path << " object " << number;
        if (object.isArray()) ++arrays;
    }
    // Too small a buffer says how big it must be; no such object is refused.
    int small = 1;
    char one[1];
    QPDFObjectHandle root = pdf.getRoot();
    EXPECT_EQ(VN_SigReadPDF_GetObjectText(reader, root.getObjectID(), one, &small, nullptr), VN_SIGREAD_ERR_BUFFER);
    EXPECT_GT(small, 1);
    int length = 0;
    EXPECT_EQ(VN_SigReadPDF_GetObjectText(reader, 1 << 30, nullptr, &length, nullptr), VN_SIGREAD_ERR_OBJECT);
    EXPECT_EQ(VN_SigReadPDF_GetObjectText(nullptr, 1, nullptr, &length, nullptr), VN_SIGREAD_ERR_ARGUMENT);
    VN_SigReadPDF_Close(reader);
    return arrays;
}

// Returns the object number named in the dump, or -1 when the file is missing or has another
// shape, so a caller that compares the number fails as well.
int ExpectObjectDump(QPDF& pdf, const std::string& path, const std::string& what) {
    if (!qltest::Exists(path)) {
        ADD_FAILURE() << what << ": no dump at " << path;
        return -1;
    }
    std::string dump = qltest::ReadFile(path);
    // "[^]" matches any character including a newline, which "." would not, so the third group
    // takes a body of several lines. "12 0 obj", a body and "endobj" give 12, 0 and the body.
    static const std::regex kShape("^([1-9][0-9]*) ([0-9]+) obj\n([^]*)\nendobj\n$");
    std::smatch m;
    if (!std::regex_match(dump, m, kShape)) {
        ADD_FAILURE() << what << ": not an object dump: " << dump.substr(0, 200);
        return -1;
    }
    // The length 3 is given because the string would otherwise end at the NUL. Without parentheses
    // a string can appear in hexadecimal form only.
    EXPECT_EQ(dump.find_first_of(std::string("()\0", 3)), std::string::npos)
        << what << ": a parenthesis or NUL in " << dump;
    int number = std::stoi(m[1]);
    int generation = std::stoi(m[2]);
    EXPECT_EQ(ParsedText(pdf, m[3]), ReferenceText(pdf.getObjectByID(number, generation))) << what;
    return number;
}

namespace {

// The angle may be inherited from a parent node and is brought into 0 to 270: -90 becomes 270 and
// 450 becomes 90. Anything that is not a whole multiple of 90, such as 45 or 90.5, counts as 0.
int ExpectedRotation(QPDFPageObjectHelper& page) {
    QPDFObjectHandle r = page.getAttribute("/Rotate", false);
    if (!r.isNumber()) return 0;
    double d = r.getNumericValue();
    if (d != std::floor(d)) return 0;
    long long v = static_cast<long long>(d) % 360;
    if (v < 0) v += 360;
    return v % 90 == 0 ? static_cast<int>(v) : 0;
}

// Builds the list in the order of the array, for example "12 0 R|15 0 R|". Annotations written
// directly into the array have no object number and are left out.
std::string ExpectedWatermarks(QPDFObjectHandle page) {
    std::string list;
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) return list;
    for (auto& a : annots.getArrayAsVector()) {
        if (a.isIndirect() && a.isDictionary() && a.getKey("/Subtype").isNameAndEquals("/Watermark"))
            list += std::to_string(a.getObjectID()) + " " + std::to_string(a.getGeneration()) + " R|";
    }
    return list;
}

}  // namespace

// The folder must end in a separator, since file names are simply appended to it, and the PDF must
// not be encrypted, as the facts at the end are checked for that.
void ExpectWholeFileMatches(const std::string& path, const std::string& folder) {
    SCOPED_TRACE(path);
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(path.c_str());
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    // Taken from the bytes of the file, so the expected offset depends on neither parser.
    const long long startXRef = LastStartXRef(qltest::ReadFile(path));

    int error = -1;
    void* reader = VN_SigReadPDF_Open(path.c_str(), &error);
    ASSERT_NE(reader, nullptr) << "code " << error;
    ASSERT_EQ(error, VN_SIGREAD_OK);
    int count = -1;
    ASSERT_EQ(VN_SigReadPDF_GetPageCount(reader, &count), VN_SIGREAD_OK);
    ASSERT_EQ(count, static_cast<int>(pages.size()));

    const std::string pagePath = folder + "page", catalogPath = folder + "catalog",
                      trailerPath = folder + "trailer", annotsPath = folder + "annots",
                      listPath = folder + "watermarks", formPath = folder + "acroform";
    for (int n = 1; n <= count; ++n) {
        SCOPED_TRACE("page " + std::to_string(n));
        // The reader counts pages from 1, the vector from 0.
        QPDFObjectHandle page = pages[n - 1].getObjectHandle();
        // Stale files from an earlier call must never survive a call that does not write them.
        for (const std::string& p : {pagePath, catalogPath, trailerPath, annotsPath, listPath})
            qltest::WriteFile(p, "stale");
        int prev = 0;
        ASSERT_EQ(VN_SignPDF_New_OnUserGetObjData(n, &prev, pagePath.c_str(), catalogPath.c_str(),
                                                  trailerPath.c_str(), annotsPath.c_str(), reader),
                  VN_SIGREAD_OK);
        EXPECT_EQ(prev, startXRef) << "the previous offset is the final startxref";
        EXPECT_EQ(ExpectObjectDump(pdf, pagePath, "page"), page.getObjectID());
        EXPECT_EQ(ExpectObjectDump(pdf, catalogPath, "catalog"), pdf.getRoot().getObjectID());

        std::string trailer = qltest::ReadFile(trailerPath);
        ASSERT_FALSE(trailer.empty());
        EXPECT_EQ(trailer.back(), '\n');
        EXPECT_EQ(trailer.find_first_of(std::string("()\0", 3)), std::string::npos);
        // The trailer has no object number, so its dump is the bare dictionary without the "obj"
        // and "endobj" lines and is parsed directly.
        EXPECT_EQ(ParsedText(pdf, trailer), pdf.getTrailer().unparse()) << "trailer dump";

        QPDFObjectHandle annots = page.getKey("/Annots");
        // An array written directly into the page is already part of the page dump, so just an
        // indirect one gets a file of its own; otherwise the stale file must be gone.
        if (annots.isIndirect() && annots.isArray()) {
            EXPECT_EQ(ExpectObjectDump(pdf, annotsPath, "annotation array"), annots.getObjectID());
        } else {
            EXPECT_FALSE(qltest::Exists(annotsPath)) << "annotation dump without indirect /Annots";
        }
        if (annots.isArray()) {
            for (auto& a : annots.getArrayAsVector()) {
                if (!a.isIndirect() || !a.isDictionary()) continue;
                int length = 0;
                // The first call asks for the length and the second fills the buffer, which has
                // one byte more than that for the NUL.
                ASSERT_EQ(GetCommentContens(a.getObjectID(), nullptr, &length, reader), VN_SIGREAD_OK);
                std::string text(static_cast<size_t>(length) + 1, '\0');
                ASSERT_EQ(GetCommentContens(a.getObjectID(), text.data(), &length, reader),
                          VN_SIGREAD_OK);
                text.resize(static_cast<size_t>(length));
                EXPECT_EQ(text.find_first_of(std::string("()\0", 3)), std::string::npos);
                EXPECT_EQ(ParsedText(pdf, text), a.unparseResolved()) << "annotation text";
            }
        }

        std::string watermarks = ExpectedWatermarks(page);
        int rc = GetPDFWaterMarkByPage(n, listPath.c_str(), reader);
        // A page without watermarks is a result of its own, not an error, and the old list must be
        // removed rather than left or emptied.
        if (watermarks.empty()) {
            EXPECT_EQ(rc, VN_SIGREAD_NOT_PRESENT);
            EXPECT_FALSE(qltest::Exists(listPath));
        } else {
            EXPECT_EQ(rc, VN_SIGREAD_OK);
            EXPECT_EQ(qltest::ReadFile(listPath), watermarks);
        }

        int degrees = -1, width = -1, height = -1;
        ASSERT_EQ(GetPageRotation(n, &degrees, reader), VN_SIGREAD_OK);
        EXPECT_EQ(degrees, ExpectedRotation(pages[n - 1]));
        QPDFObjectHandle box = pages[n - 1].getAttribute("/MediaBox", false);
        // The box may be inherited too; a page without a usable one is not checked for its size.
        if (box.isRectangle()) {
            ASSERT_EQ(UserGetCurrentPageSize(n, &width, &height, reader), VN_SIGREAD_OK);
            auto r = box.getArrayAsRectangle();
            // Fractions are cut off, not rounded: a width of 595.9 is expected as 595.
            EXPECT_EQ(width, static_cast<int>(std::fabs(r.urx - r.llx)));
            EXPECT_EQ(height, static_cast<int>(std::fabs(r.ury - r.lly)));
        }
    }

    qltest::WriteFile(formPath, "stale");
    QPDFObjectHandle form = pdf.getRoot().getKey("/AcroForm");
    int rc = VN_SignPDF_New_GetSigFlags(formPath.c_str(), reader);
    if (!form.isDictionary()) {
        EXPECT_EQ(rc, VN_SIGREAD_NOT_PRESENT);
        EXPECT_FALSE(qltest::Exists(formPath));
    } else {
        EXPECT_EQ(rc, VN_SIGREAD_OK);
        // A form written directly into the catalog has no number of its own, so the dump is
        // expected to be the whole catalog.
        int expected = form.isIndirect() ? form.getObjectID() : pdf.getRoot().getObjectID();
        EXPECT_EQ(ExpectObjectDump(pdf, formPath, "AcroForm"), expected);
    }

    VN_SigReadPDF_Facts facts{};
    ASSERT_EQ(VN_SigReadPDF_GetFacts(reader, &facts), VN_SIGREAD_OK);
    EXPECT_EQ(facts.nStartXRef, startXRef);
    EXPECT_EQ(facts.nPageCount, count);
    EXPECT_EQ(facts.bEncrypted, 0);
    EXPECT_EQ(facts.bLinearized, pdf.isLinearized() ? 1 : 0);
    // With a cross-reference stream the dictionary of that stream serves as the trailer, and its
    // /Type gives it away.
    EXPECT_EQ(facts.bXRefStream, pdf.getTrailer().getKey("/Type").isNameAndEquals("/XRef") ? 1 : 0);
    EXPECT_EQ(facts.nTrailerSize, pdf.getTrailer().getKey("/Size").getIntValueAsInt());
    EXPECT_GE(facts.nMaxObjectNumber, pdf.getRoot().getObjectID());
    EXPECT_LT(facts.nMaxObjectNumber, facts.nTrailerSize) << "object numbers stay below /Size";
    EXPECT_EQ(facts.bHasAcroForm, form.isDictionary() ? 1 : 0);
    EXPECT_EQ(facts.bFieldsIndirect, form.isDictionary() && form.getKey("/Fields").isIndirect() ? 1 : 0);
    VN_SigReadPDF_Close(reader);
}

}  // namespace readertest
