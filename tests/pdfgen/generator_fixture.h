// The generator tests' fixture: a reader scripted by the test (the dumps, rotations, sizes and
// objects it answers, as the reader sibling would write them) and one first pass over it with a
// small source, a seal and the request every case starts from.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "pdfgen/pdfgen_fixtures.h"
#include "pdfgen/signgen.h"
#include "pdfgen/xrefsection.h"
#include "support/testenv.h"

namespace pdfgentest {

// Answers the dumps a test scripts, as the reader would write them.
class ScriptedReader : public ql::PdfObjectSource {
public:
    // pages and annots are keyed by page number, objects by object number. An absent key means the
    // dump is removed or the lookup fails, so a test scripts a missing object by leaving its entry
    // out.
    std::map<int, std::string> pages, annots, objects;
    std::map<int, int> generations;
    std::map<int, int> rotation;
    std::map<int, std::pair<int, int>> sizes;  // page: width, height (else 612 × 792)
    std::string catalog = "1 0 obj\n<< /Pages 2 0 R /Type /Catalog >>\nendobj\n";
    // /Size 10 makes 10 the first free object number in the default case, and the numbers the
    // tests expect count up from there.
    std::string trailer = "<< /Root 1 0 R /Size 10 /ID [ <AB> <CD> ] >>\n";
    std::string acroForm;
    ql::PdfDocumentFacts facts{true, false, 9, 0};
    int previous = 1234;

    int compressCalls = 0;
    bool Compress(std::string_view data, std::string& out) override {
        ++compressCalls;
        out = pdfgentest::Deflate(std::string(data));
        return true;
    }
    void GetObjData(int page, int& previousOffset, const std::string& pagePath, const std::string& catalogPath,
                    const std::string& trailerPath, const std::string& annotsPath) override {
        // count() is asked before operator[] so that a page without a script does not gain an
        // empty entry. Its dump is removed, so text left at that path by an earlier page cannot
        // pass for this one's.
        Put(pagePath, pages.count(page) ? pages[page] : std::string(), pages.count(page));
        Put(catalogPath, catalog, true);
        Put(trailerPath, trailer, !trailer.empty());
        Put(annotsPath, annots.count(page) ? annots[page] : std::string(), annots.count(page));
        previousOffset = previous;
    }
    void GetSigFlags(const std::string& path) override { Put(path, acroForm, !acroForm.empty()); }
    int PageRotation(int page) override { return rotation.count(page) ? rotation[page] : 0; }
    bool PageSize(int page, int& w, int& h) override {
        w = sizes.count(page) ? sizes[page].first : 612;
        h = sizes.count(page) ? sizes[page].second : 792;
        return true;
    }
    ql::PdfDocumentFacts Facts() override { return facts; }
    bool ObjectText(int number, std::string& text, int& generation) override {
        // On failure text and generation stay as the caller passed them.
        if (!objects.count(number)) return false;
        text = objects[number];
        generation = generations.count(number) ? generations[number] : 0;
        return true;
    }
    // The reader "opens" a file: its identity as it stands now.
    void Open(const std::string& path) {
        ql::port::File f;
        // If the open fails, && skips Identity, so identity keeps its former value and opened
        // alone tells that it is stale.
        opened = f.Open(path, ql::port::File::Mode::Read) && f.Identity(identity);
    }
    // Answers from what Open recorded and does not look at the file again. After the file is
    // replaced this still says Unchanged with the old identity, so a change shows only by
    // comparing that identity with the file now at the path.
    ql::SourceState SourceIdentity(ql::port::FileIdentity& id) override {
        id = identity;
        return opened ? ql::SourceState::Unchanged : ql::SourceState::Unknown;
    }
    bool opened = false;
    ql::port::FileIdentity identity;

private:
    static void Put(const std::string& path, const std::string& text, bool present) {
        if (path.empty()) return;
        if (present)
            qltest::WriteFile(path, text);
        else
            std::remove(path.c_str());
    }
};

// The /Location entry of the page form "<page>页(x,y)", '#' standing for 页.
inline std::string PageLocation(const std::string& text) {
    // The string is UTF-16BE behind its byte order mark: "1#(" becomes 00 31, 98 75, 00 5C 28.
    std::string location = "/Location(\xFE\xFF";
    for (char c : text) {
        if (c == '#') {
            location += "\x98\x75";
            continue;
        }
        // A char is appended here, since the literal "\0" would count as an empty string and add
        // nothing. The backslash goes between the two bytes of a parenthesis because PDF escapes a
        // literal string byte by byte.
        location += '\0';
        if (c == '(' || c == ')') location += '\\';
        location += c;
    }
    return location + ")";
}

inline std::string PageDump(int n) { return std::to_string(n) + " 0 obj\n<< /Parent 2 0 R /Type /Page >>\nendobj\n"; }

struct PassResult {
    int code = -1;
    int b = 0;
    std::string source, prepared, signedText;  // signedText: the prepared file with a window of zeros
};

class GeneratorTest : public ::testing::Test {
public:
    // TMPDIR points into the test folder, so dumps left behind by a pass show up when a test lists
    // that folder.
    GeneratorTest() : settings_(dir_.Path()), tmp_("TMPDIR", dir_.Path()) {
        // The body is filler, not PDF objects: what the generator learns about the document comes
        // from the scripted reader, and a match for an object after a pass comes from the appended
        // update.
        std::string body(3000, 'S');
        source_ = "%PDF-1.7\n" + body + "\n%%EOF\n";
        qltest::WriteFile(dir_ / "source.pdf", source_);
        seal_ = pdfgentest::MakeSealFiles(dir_.Path(), 20, 10, 255, 0, 0);
        SetUpCase();
    }

    // The defaults every case starts from.
    void SetUpCase() {
        // Tests call this again between cases, so request, reader, options and generator are all
        // reset. The files on disk are not: a test that changed the source must write it back
        // first.
        rq_ = {};
        reader_ = ScriptedReader();
        options_ = ql::ListedOptions();
        generator_ = ql::SignGenerator::Normal;
        rq_.block.signatureVersion = "V2.1";
        rq_.sourcePath = dir_ / "source.pdf";
        rq_.preparedPath = dir_ / "prepared.pdf";
        rq_.sealWidth = 20;
        rq_.sealHeight = 10;
        // The box is 160 × 80. The normal widget is inset by an eighth on each side, 20 and 10,
        // which gives the 420 110 540 170 seen in the tests.
        rq_.x1 = 400;
        rq_.y1 = 100;
        rq_.x2 = 560;
        rq_.y2 = 180;
        rq_.indexPath = seal_.index;
        rq_.palettePath = seal_.palette;
        rq_.maskPath = seal_.mask;
        rq_.stampText = "Stamp-Name";
        rq_.serialText = "SN1";
        rq_.ownerText = "User@Unit@2030-12-31";
        rq_.signerName = "Signer";
        rq_.signingTime = "20260101120000";
        reader_.pages[1] = PageDump(3);
        reader_.pages[2] = PageDump(4);
        reader_.pages[3] = PageDump(5);
        // Comes last because replacing reader_ dropped the recorded identity and the path must be
        // set. A write to the source after this makes the pass refuse it.
        reader_.Open(rq_.sourcePath);
    }

    PassResult Generate() {
        PassResult r;
        int b = 0;
        r.code = ql::PrepareSignUpdate(rq_, reader_, options_, b, generator_);
        r.b = b;
        r.prepared = qltest::Exists(rq_.preparedPath) ? qltest::ReadFile(rq_.preparedPath) : std::string();
        // The offsets in the update already count the window that is inserted at b, so they hold
        // in signedText and not in prepared. The size check matters because substr throws past the
        // end, and with SM2 = 1 b lies 12290 beyond /Contents.
        if (r.code == 0 && static_cast<size_t>(b) <= r.prepared.size()) r.signedText = r.prepared.substr(0, b) + std::string(12290, '0') + r.prepared.substr(b);
        return r;
    }

    // The table's entries (number → offset) of the signed file's last section.
    static std::map<int, long long> TableEntries(const std::string& text) {
        std::map<int, long long> entries;
        size_t at = text.rfind("\r\nxref\r\n");
        EXPECT_NE(at, std::string::npos);
        // EXPECT_NE does not stop the function, and npos + 8 would wrap round to a position near
        // the start of the text.
        if (at == std::string::npos) return entries;
        std::istringstream in(text.substr(at + 8));
        std::string word;
        // Each round reads one subsection: its first number, its count, then that many entries.
        // The word after the last one is "trailer", which ends the loop before stoi sees it.
        while (in >> word && word != "trailer") {
            int first = std::stoi(word);
            int count;
            in >> count;
            for (int i = 0; i < count; ++i) {
                std::string offset, gen, kind;
                in >> offset >> gen >> kind;
                entries[first + i] = std::stoll(offset);
            }
        }
        return entries;
    }

    // Every entry points at the first byte of "N G obj" of the signed file.
    static void ExpectOffsetsAtHeaders(const std::string& text, const std::map<int, long long>& entries) {
        // The header is matched with generation 0, so a section holding an object of another
        // generation does not fit this check.
        for (auto [n, offset] : entries) {
            std::string head = std::to_string(n) + " 0 obj";
            EXPECT_EQ(text.compare(static_cast<size_t>(offset), head.size(), head), 0) << "object " << n;
        }
    }

    // Declared first because settings_ and tmp_ are built from its path. Members are destroyed in
    // reverse, so the folder outlives both.
    qltest::TestFolder dir_;
    qltest::ScopedSettings settings_;
    qltest::ScopedEnv tmp_;

public:
    // Public because the case tables change these through a GeneratorTest&, which a derived test
    // class could not do with protected members.
    std::string source_;
    pdfgentest::SealFiles seal_;
    ql::SignUpdateRequest rq_;
    ScriptedReader reader_;
    ql::ListedOptions options_;
    ql::SignGenerator generator_ = ql::SignGenerator::Normal;
};


}  // namespace pdfgentest
