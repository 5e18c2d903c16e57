// The dump contract on every page of every fixture and of every corpus file, checked against
// qpdf as the reference reader.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <algorithm>

#include "VN_SigReadPDF.h"
#include "check.h"
#include "fixtures.h"
#include "support/testenv.h"

using namespace readertest;

TEST(ReaderDumps, EveryPageOfEveryFixtureParsesBackAsTheOriginal) {
    qltest::TestFolder folder;
    for (const Fixture& f : BuildReadableFixtures(folder.Path())) {
        std::string log;
        // The fixture is first put to qpdf itself, so that a badly built file shows up as such and
        // is not mistaken for a reader failure. Only status 0 passes, so even a warning counts.
        EXPECT_EQ(Qpdf("--check '" + f.path + "'", &log), 0) << f.name << ": " << log;
        ExpectWholeFileMatches(f.path, folder.Path());
    }
}

TEST(ReaderDumps, EveryCorpusFileIsReadOrRefusedAsEncrypted) {
    qltest::TestFolder folder;
    int read = 0;
    for (const std::string& name : qltest::ListFolder(qltest::CorpusDir())) {
        // The length test comes first because size() - 4 would wrap round for a shorter name and
        // make substr throw.
        if (name.size() < 4 || name.substr(name.size() - 4) != ".pdf") continue;
        std::string path = qltest::CorpusDir() + name;
        int error = -1;
        void* reader = VN_SigReadPDF_Open(path.c_str(), &error);
        std::string log;
        // Status 2 is qpdf's code for errors of many kinds, so the log must also name the
        // password. A file that qpdf rejects for another reason falls through and must still open
        // below.
        if (Qpdf("--check '" + path + "'", &log) == 2 && log.find("invalid password") != std::string::npos) {
            EXPECT_EQ(reader, nullptr) << name;
            EXPECT_EQ(error, VN_SIGREAD_ERR_ENCRYPTED) << name;
            continue;
        }
        ASSERT_NE(reader, nullptr) << name << ": code " << error;
        VN_SigReadPDF_Close(reader);
        ExpectWholeFileMatches(path, folder.Path());
        ++read;
    }
    // The floor keeps an empty or misplaced corpus folder, or one full of encrypted files, from
    // passing without a file compared.
    EXPECT_GE(read, 20);
}

// Every array and dictionary object, asked for by number: the fixtures and the corpus.
TEST(ReaderDumps, ObjectTextsByNumberParseBackAsTheOriginal) {
    qltest::TestFolder folder;
    int arrays = 0;
    for (const Fixture& f : BuildReadableFixtures(folder.Path())) arrays += ExpectObjectTextsMatch(f.path);
    for (const std::string& name : qltest::ListFolder(qltest::CorpusDir())) {
        if (name.size() < 4 || name.substr(name.size() - 4) != ".pdf") continue;
        std::string path = qltest::CorpusDir() + name;
        int error = -1;
        void* reader = VN_SigReadPDF_Open(path.c_str(), &error);
        if (!reader) continue;  // refused files (encrypted) have their own test
        VN_SigReadPDF_Close(reader);
        arrays += ExpectObjectTextsMatch(path);
    }
    // Arrays are counted apart because a run that met only dictionaries would otherwise pass
    // without trying that branch.
    EXPECT_GE(arrays, 10);
}

TEST(ReaderDumps, StringsAreWrittenInHexAndKeepEveryByte) {
    qltest::TestFolder folder;
    std::string path = folder / "main.pdf";
    qltest::WriteFile(path, MainDocument(false));
    void* reader = VN_SigReadPDF_Open(path.c_str(), nullptr);
    ASSERT_NE(reader, nullptr);
    int length = 0;
    // A null buffer asks for the length alone. Object 24 is the text annotation in MainDocument
    // whose strings hold the awkward bytes.
    ASSERT_EQ(GetCommentContens(24, nullptr, &length, reader), VN_SIGREAD_OK);
    // With room for it the text is ended by a NUL, and the length says the text's own length.
    std::string text(static_cast<size_t>(length) + 1, 'x');
    const int needed = length;
    length = needed + 1;
    ASSERT_EQ(GetCommentContens(24, text.data(), &length, reader), VN_SIGREAD_OK);
    EXPECT_EQ(length, needed);
    EXPECT_EQ(text[static_cast<size_t>(length)], '\0');
    text.resize(static_cast<size_t>(length));
    // "a(b) /c \ <NUL> d" in hex; the other strings likewise.
    EXPECT_NE(text.find("/Contents <61286229202F63205C20002064>"), std::string::npos) << text;
    EXPECT_NE(text.find("/T <4D65>"), std::string::npos) << text;
    QPDF pdf;
    pdf.processFile(path.c_str());
    QPDFObjectHandle parsed = QPDFObjectHandle::parse(&pdf, text);
    // The explicit count of 13 is needed because the literal holds a NUL: without it the string
    // would end after ten bytes and lose the NUL and the " d" behind it.
    EXPECT_EQ(parsed.getKey("/Contents").getStringValue(), std::string("a(b) /c \\ \0 d", 13));
    // /NM starts with the UTF-16 byte order mark. getStringValue gives the raw bytes, so the check
    // is on FE FF 00 41 and not on a decoded "A".
    EXPECT_EQ(parsed.getKey("/NM").getStringValue(), "\xFE\xFF" + std::string("\0A", 2));
    EXPECT_EQ(text.find('('), std::string::npos);

    // The existing signature's dictionary: its window and byte range as they stand.
    int sigLength = 0;
    ASSERT_EQ(GetCommentContens(25, nullptr, &sigLength, reader), VN_SIGREAD_OK);
    std::string sig(static_cast<size_t>(sigLength), '\0');
    // This buffer has exactly the text's length, with no room for a NUL, and that is accepted too:
    // the terminator is a courtesy when space allows, not part of the length.
    ASSERT_EQ(GetCommentContens(25, sig.data(), &sigLength, reader), VN_SIGREAD_OK);
    EXPECT_NE(sig.find("/ByteRange [ 0 100 200 300 ]"), std::string::npos) << sig;
    EXPECT_NE(sig.find("/Contents <30820102030405>"), std::string::npos) << sig;
    // The hex is of the unescaped value: "Signer (test)" has 28 and 29 for its parentheses and no
    // 5C for the backslashes that escape them in the file.
    EXPECT_NE(sig.find("/Name <5369676E657220287465737429>"), std::string::npos) << sig;
    EXPECT_EQ(sig.find('('), std::string::npos) << sig;

    // Too small a buffer is refused with the length needed; an unknown object is refused.
    int small = 3;
    char buf[4] = {};
    EXPECT_EQ(GetCommentContens(24, buf, &small, reader), VN_SIGREAD_ERR_BUFFER);
    // The length reported on refusal is the text's own, without the terminator, the same number
    // that the null-buffer call gave.
    EXPECT_EQ(small, length);
    int unknown = 0;
    // Number 39 lies in the gap between objects 31 and 40 of MainDocument, so its table entry is
    // free.
    EXPECT_EQ(GetCommentContens(39, nullptr, &unknown, reader), VN_SIGREAD_ERR_OBJECT);
    EXPECT_EQ(GetCommentContens(31, nullptr, &unknown, reader), VN_SIGREAD_ERR_OBJECT)
        << "an array is no annotation dictionary";
    VN_SigReadPDF_Close(reader);
}

TEST(ReaderDumps, ObjectsInsideObjectStreamsAreDumpedLikeAnyOther) {
    qltest::TestFolder folder;
    std::vector<Fixture> fixtures = BuildReadableFixtures(folder.Path());
    for (const char* name : {"objstm", "linearized-objstm", "hybrid"}) {
        SCOPED_TRACE(name);
        std::string path = folder / (std::string(name) + ".pdf");
        QPDF pdf;
        pdf.processFile(path.c_str());
        void* reader = VN_SigReadPDF_Open(path.c_str(), nullptr);
        ASSERT_NE(reader, nullptr);
        int compressed = 0;
        auto table = pdf.getXRefTable();
        std::string pagePath = folder / "p", catalogPath = folder / "c", trailerPath = folder / "t",
                    annotsPath = folder / "a";
        int count = 0;
        VN_SigReadPDF_GetPageCount(reader, &count);
        for (int n = 1; n <= count; ++n) {
            ASSERT_EQ(VN_SignPDF_New_OnUserGetObjData(n, nullptr, pagePath.c_str(), catalogPath.c_str(),
                                                      trailerPath.c_str(), annotsPath.c_str(), reader),
                      VN_SIGREAD_OK);
            // The trailer dump is left out since a trailer has no object number to look up in the
            // table.
            for (const std::string& p : {pagePath, catalogPath, annotsPath}) {
                // A page need not have a separate annotation object, so a path with no file is
                // passed over.
                if (!qltest::Exists(p)) continue;
                int number = ExpectObjectDump(pdf, p, p);
                // Entry type 2 marks an object held in an object stream. Matching by number is
                // enough, as such objects have generation 0. An object dumped for several pages,
                // such as the catalog, counts each time, which does no harm to a test for more
                // than zero.
                for (auto& [og, entry] : table)
                    if (og.getObj() == number && entry.getType() == 2) ++compressed;
            }
        }
        EXPECT_GT(compressed, 0) << "no dumped object came from an object stream";
        VN_SigReadPDF_Close(reader);
    }
}

TEST(ReaderDumps, MangledFilesAreReadOrRefusedButNeverCrashTheReader) {
    qltest::TestFolder folder;
    // Called for the files it leaves in the folder; the list it returns is not needed.
    BuildReadableFixtures(folder.Path());
    // The encrypted, argument and buffer codes are not in the list, so damage reported under one
    // of those names fails the test.
    const std::vector<int> known = {VN_SIGREAD_OK, VN_SIGREAD_ERR_NOT_PDF, VN_SIGREAD_ERR_DAMAGED,
                                    VN_SIGREAD_ERR_OBJECT, VN_SIGREAD_ERR_PAGE, VN_SIGREAD_NOT_PRESENT};
    auto isKnown = [&](int rc) { return std::find(known.begin(), known.end(), rc) != known.end(); };
    const std::string p = folder / "p", c = folder / "c", t = folder / "t", a = folder / "a";
    int opened = 0, refused = 0;
    for (const char* name : {"main", "objstm", "linearized", "hybrid"}) {
        const std::string good = qltest::ReadFile(folder / (std::string(name) + ".pdf"));
        // Each variant damages a run of bytes at a different place, with a different filler.
        for (size_t k = 0; k < 60; ++k) {
            std::string bad = good;
            // The place depends on k and the file size alone, so a failure can be repeated. In a
            // file of 3000 bytes, k = 1 gives 7932 % 3000 = 1932.
            size_t at = (k * 7919 + 13) % bad.size();
            const char* fillers[] = {"<<<<", ">>", "0 R", "[ ", "\x00", "999999999 0 obj", "endobj", "/"};
            std::string filler = fillers[k % 8];
            // The filler overwrites bytes instead of being inserted, so objects behind it keep
            // their offsets and the cross-reference data still points at them. Near the end fewer
            // bytes are replaced than written, and the file grows a little.
            bad.replace(at, std::min(filler.size(), bad.size() - at), filler);
            std::string path = folder / "mangled.pdf";
            qltest::WriteFile(path, bad);
            int error = -1;
            void* reader = VN_SigReadPDF_Open(path.c_str(), &error);
            // The code is checked whether or not a reader came back, so Open has to fill it in on
            // success as well.
            EXPECT_TRUE(isKnown(error)) << name << " " << at << ": " << error;
            if (!reader) {
                ++refused;
                continue;
            }
            ++opened;
            // Starting from 0 means that a page count which cannot be read leads to no page calls.
            int count = 0;
            VN_SigReadPDF_GetPageCount(reader, &count);
            for (int n = 1; n <= count; ++n) {
                int rc = VN_SignPDF_New_OnUserGetObjData(n, nullptr, p.c_str(), c.c_str(), t.c_str(), a.c_str(), reader);
                EXPECT_TRUE(isKnown(rc)) << rc;
                if (rc != VN_SIGREAD_OK) {
                    // The same path served earlier pages, files and watermark calls, so this also
                    // catches an old dump left lying after a failure, which a caller could take
                    // for the page asked for.
                    EXPECT_FALSE(qltest::Exists(p));
                }
                EXPECT_TRUE(isKnown(GetPDFWaterMarkByPage(n, p.c_str(), reader)));
            }
            EXPECT_TRUE(isKnown(VN_SignPDF_New_GetSigFlags(p.c_str(), reader)));
            VN_SigReadPDF_Close(reader);
        }
    }
    // Both outcomes must occur, or the loop would have exercised only half of the reader's
    // handling of damage.
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
}
