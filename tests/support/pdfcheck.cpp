/*
 * Runs command-line PDF tools on an output file and turns their text, exit status or rendered
 * picture into values a test can assert on. The signature checks do more than read a tool's
 * report: they find the /ByteRange entries in the raw bytes, cut the DER container out of the gap
 * and let openssl verify it against the bytes around it. No results are kept between calls, but
 * verification and rendering write fixed file names into the folder they are given, so two such
 * calls must not use one folder at the same time.
 */
#include "support/pdfcheck.h"

#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>

#include "support/testenv.h"

namespace qltest {
namespace {

// Makes the text one shell word. A quote inside it ends the quoted string, adds an escaped quote
// and opens the string again, so it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

// The exit status alone does not decide: the sentence that reports no errors must be in the output
// as well. Standard error is merged in, so `report` also shows the messages behind a failure.
bool QpdfCheck(const std::string& pdf, std::string* report) {
    std::string out;
    int rc = RunCommand("qpdf --check " + Quote(pdf) + " 2>&1", &out);
    if (report) *report = out;
    // 0: no errors or warnings; 3: warnings only. Warnings count as failures too: an update
    // that qpdf has to repair is not one a viewer should have to repair.
    return rc == 0 && out.find("No syntax or stream encoding errors found") != std::string::npos;
}

std::vector<SignatureReport> Pdfsig(const std::string& pdf, std::string* raw) {
    std::string out;
    RunCommand("pdfsig " + Quote(pdf) + " 2>&1", &out);
    if (raw) *raw = out;
    std::vector<SignatureReport> sigs;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // A heading line opens a new entry and the lines after it fill that entry. Text before the
        // first heading has no entry to go to and is skipped, which also keeps back() off an empty
        // vector.
        if (line.rfind("Signature #", 0) == 0) {
            sigs.emplace_back();
            continue;
        }
        if (sigs.empty()) continue;
        if (line.find("Signature Validation: Signature is Valid.") != std::string::npos) sigs.back().valid = true;
        if (line.find("Total document signed") != std::string::npos) sigs.back().wholeDocument = true;
        const std::string cn = "Signer Certificate Common Name: ";
        if (size_t p = line.find(cn); p != std::string::npos) sigs.back().signerName = line.substr(p + cn.size());
    }
    return sigs;
}

std::vector<MutoolSignatureReport> MutoolVerify(const std::string& pdf, std::string* raw) {
    std::string out;
    RunCommand("mutool sign -v " + Quote(pdf) + " 2>&1", &out);
    if (raw) *raw = out;
    std::vector<MutoolSignatureReport> sigs;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // Read the same way as the pdfsig output. An entry for which neither sentence is printed
        // keeps both flags false, so check the flag you expect, not the absence of the other.
        if (line.rfind("Verifying signature", 0) == 0) {
            sigs.emplace_back();
            continue;
        }
        if (sigs.empty()) continue;
        if (line.find("The document is unchanged since signing.") != std::string::npos) sigs.back().unchanged = true;
        if (line.find("The signature is valid but there have been edits since signing.") != std::string::npos)
            sigs.back().editedAfter = true;
    }
    return sigs;
}

// The whole text must match, so trailing characters or a missing zone give false and leave
// `seconds` untouched. The pattern counts digits but does not limit their values; timegm carries
// an excess over, so minute 60 becomes the next hour.
bool PdfDateSeconds(const std::string& text, long long& seconds) {
    static const std::regex kDate(R"(D:(\d{4})(\d{2})(\d{2})(\d{2})(\d{2})(\d{2})(Z|([+-])(\d{2})'(\d{2})'?))");
    std::smatch m;
    if (!std::regex_match(text, m, kDate)) return false;
    struct tm t {};
    t.tm_year = std::stoi(m[1]) - 1900;
    t.tm_mon = std::stoi(m[2]) - 1;
    t.tm_mday = std::stoi(m[3]);
    t.tm_hour = std::stoi(m[4]);
    t.tm_min = std::stoi(m[5]);
    t.tm_sec = std::stoi(m[6]);
    long long offset = 0;
    // The zone says how far local time is ahead of UTC, so it is subtracted: 08:00:00 with +08'00'
    // has an offset of 28800 and lands on 00:00:00 UTC.
    if (m[7] != "Z") offset = (m[8] == "-" ? -1 : 1) * (std::stoll(m[9]) * 3600 + std::stoll(m[10]) * 60);
    seconds = static_cast<long long>(timegm(&t)) - offset;
    return true;
}

namespace {

// The range of one /ByteRange match and the DER container in the window it leaves out.
bool ReadSignedRange(const std::string& bytes, const std::smatch& m, SignedRange& out) {
    out.a = std::stoll(m[1]);
    out.b = std::stoll(m[2]);
    out.c = std::stoll(m[3]);
    out.d = std::stoll(m[4]);
    long long size = static_cast<long long>(bytes.size());
    // The first range must begin at byte 0, a gap must follow it and the second must end within
    // the file. The substr calls here and in VerifyRange rely on these bounds.
    if (out.a != 0 || out.b <= 0 || out.c <= out.b || out.c + out.d > size) return false;
    // The window between the two ranges: "<" hex ">".
    std::string window = bytes.substr(static_cast<size_t>(out.b), static_cast<size_t>(out.c - out.b));
    if (window.size() < 2 || window.front() != '<' || window.back() != '>') return false;
    std::string der;
    for (size_t i = 1; i + 1 < window.size(); i += 2) {
        if (window[i] == '>') break;
        int hi = HexValue(window[i]), lo = HexValue(window[i + 1]);
        if (hi < 0 || lo < 0) break;
        der += static_cast<char>(hi * 16 + lo);
    }
    // Cut the "0" fill: the DER's own length says where it ends.
    if (der.size() < 4 || static_cast<unsigned char>(der[0]) != 0x30) return false;
    size_t len = 0, head = 2;
    unsigned char l0 = static_cast<unsigned char>(der[1]);
    // Below 0x80 the byte is the length itself and the header is two bytes long.
    if (l0 < 0x80) {
        len = l0;
    } else {
        // Long form: the low seven bits count the length bytes that follow. For 30 82 05 10, n is
        // 2, len is 0x0510 = 1296 and head is 4, so 1300 bytes are kept. An n of 0 is the
        // indefinite form, which gives no length to cut at.
        size_t n = l0 & 0x7F;
        if (n == 0 || n > 4 || der.size() < 2 + n) return false;
        for (size_t i = 0; i < n; ++i) len = (len << 8) | static_cast<unsigned char>(der[2 + i]);
        head = 2 + n;
    }
    if (head + len > der.size()) return false;
    out.der = der.substr(0, head + len);
    return true;
}

const std::regex& RangePattern() {
    static const std::regex kRange(R"(/ByteRange\s*\[\s*(\d+)\s+(\d+)\s+(\d+)\s+(\d+)\s*\])");
    return kRange;
}

// Joins the bytes on both sides of the window, which is what the detached signature covers, and
// passes them to openssl as the content. Output is appended to `report` so that several ranges can
// share it. `folder` must not be empty, and its two work files are overwritten on each call.
bool VerifyRange(const std::string& bytes, const SignedRange& range, const std::string& folder, std::string* report) {
    std::string data = bytes.substr(0, static_cast<size_t>(range.b)) +
                       bytes.substr(static_cast<size_t>(range.c), static_cast<size_t>(range.d));
    std::string dir = folder.back() == '/' ? folder : folder + "/";
    WriteFile(dir + "signed-bytes.bin", data);
    WriteFile(dir + "signature.der", range.der);
    std::string out;
    int rc = RunCommand("openssl cms -verify -binary -inform DER -in " + Quote(dir + "signature.der") +
                            " -content " + Quote(dir + "signed-bytes.bin") + " -noverify -purpose any -out /dev/null 2>&1",
                        &out);
    if (report) *report += out;
    return rc == 0 && out.find("Verification successful") != std::string::npos;
}

}  // namespace

bool LastSignedRange(const std::string& pdf, SignedRange& out) {
    std::string bytes = ReadFile(pdf);
    std::smatch m, last;
    auto begin = bytes.cbegin();
    bool found = false;
    // Each search resumes behind the previous match, so `last` ends up as the final one. It holds
    // iterators into `bytes`, which must stay unchanged until the range is read.
    while (std::regex_search(begin, bytes.cend(), m, RangePattern())) {
        last = m;
        found = true;
        begin = m[0].second;
    }
    return found && ReadSignedRange(bytes, last, out);
}

bool AllSignedRanges(const std::string& pdf, std::vector<SignedRange>& out) {
    out.clear();
    std::string bytes = ReadFile(pdf);
    std::smatch m;
    auto begin = bytes.cbegin();
    while (std::regex_search(begin, bytes.cend(), m, RangePattern())) {
        SignedRange range;
        // One unreadable range fails the whole call; `out` then still holds the ranges read before
        // it.
        if (!ReadSignedRange(bytes, m, range)) return false;
        out.push_back(range);
        begin = m[0].second;
    }
    return !out.empty();
}

size_t CmsVerifyAllSignatures(const std::string& pdf, const std::string& folder, std::string* report) {
    std::vector<SignedRange> ranges;
    // A return of 0 can mean no range, one unreadable range or no signature verified, so compare
    // the count with the number expected.
    if (!AllSignedRanges(pdf, ranges)) return 0;
    std::string bytes = ReadFile(pdf);
    size_t verified = 0;
    for (const SignedRange& r : ranges)
        if (VerifyRange(bytes, r, folder, report)) ++verified;
    return verified;
}

bool CmsVerifyLastSignature(const std::string& pdf, const std::string& folder, std::string* report) {
    SignedRange range;
    if (!LastSignedRange(pdf, range)) {
        if (report) *report = "no signed range";
        return false;
    }
    if (report) report->clear();
    return VerifyRange(ReadFile(pdf), range, folder, report);
}

bool CountColour(const std::string& pdf, int page, const std::string& folder, int r, int g, int b,
                 double x1, double y1, double x2, double y2, ColourCount& out, int dpi) {
    std::string dir = folder.back() == '/' ? folder : folder + "/";
    std::string base = dir + "render";
    std::string cmd = "pdftoppm -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " +
                      std::to_string(page) + " -singlefile " + Quote(pdf) + " " + Quote(base) + " 2>/dev/null";
    if (RunCommand(cmd) != 0) return false;
    std::string ppm = ReadFile(base + ".ppm");
    // P6 header: "P6\n<w> <h>\n255\n"
    std::istringstream head(ppm);
    std::string magic;
    int w = 0, h = 0, max = 0;
    head >> magic >> w >> h >> max;
    if (magic != "P6" || w <= 0 || h <= 0 || max != 255) return false;
    // tellg stands right behind "255". Exactly one whitespace byte ends the header; skipping more
    // could swallow pixel bytes that happen to look like whitespace.
    size_t offset = static_cast<size_t>(head.tellg()) + 1;
    if (ppm.size() < offset + static_cast<size_t>(w) * h * 3) return false;
    double scale = dpi / 72.0;
    out = ColourCount{};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(ppm.data()) + offset +
                                     (static_cast<size_t>(y) * w + x) * 3;
            // Each channel may be off by up to 40: for a wanted 255, 215 still counts and 214 does
            // not.
            if (std::abs(p[0] - r) > 40 || std::abs(p[1] - g) > 40 || std::abs(p[2] - b) > 40) continue;
            // Takes the pixel's centre and turns the rows round, since the picture starts at the
            // top and PDF units at the bottom. At 36 dpi scale is 0.5, so the lowest row (y = h -
            // 1) is centred at 0.5 / 0.5 = 1 unit, and the margin of 2 units below is one pixel.
            double px = (x + 0.5) / scale, py = (h - y - 0.5) / scale;
            bool in = px >= x1 - 2 && px <= x2 + 2 && py >= y1 - 2 && py <= y2 + 2;
            (in ? out.inside : out.outside)++;
        }
    }
    return true;
}

std::string FileDigest(const std::string& path) {
    std::string out;
    RunCommand("sha256sum " + Quote(path), &out);
    // The 64 digits come before the file name in the output. Dropping the name lets files of equal
    // content compare equal under different paths.
    return out.substr(0, 64);
}

std::vector<int> PageAnnotObjects(const std::string& pdf, int page) {
    std::string json = Shell("qpdf --json=2 --json-key=pages " + Quote(pdf));
    std::vector<int> pageObjects;
    static const std::regex kObj(R"("object": "(\d+) 0 R")");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), kObj); it != std::sregex_iterator(); ++it)
        pageObjects.push_back(std::stoi((*it)[1]));
    std::vector<int> refs;
    if (page > static_cast<int>(pageObjects.size())) return refs;
    std::string shown = Shell("qpdf --show-object=" + std::to_string(pageObjects[page - 1]) + " " + Quote(pdf));
    std::smatch m;
    // The page holds either a reference to the array or the array itself. Both branches narrow
    // `shown` to the array, because the page's other references, such as /Parent, would otherwise
    // be collected as annotations.
    if (std::regex_search(shown, m, std::regex(R"(/Annots (\d+) 0 R)")))
        shown = Shell("qpdf --show-object=" + m[1].str() + " " + Quote(pdf));
    else if (std::regex_search(shown, m, std::regex(R"(/Annots \[([^\]]*)\])")))
        shown = m[1].str();
    else
        return refs;
    static const std::regex kRef(R"((\d+) 0 R)");
    for (auto it = std::sregex_iterator(shown.begin(), shown.end(), kRef); it != std::sregex_iterator(); ++it)
        refs.push_back(std::stoi((*it)[1]));
    return refs;
}

}  // namespace qltest
