/*
 * Builds the inputs of the signed-PDF tests and drives both signing passes over them.
 * SignWithGenerator opens the source with the reader and lets pass 1 write a prepared file and a
 * window offset; WriteSignatureContents then signs the whole prepared file, and pass 2 joins the
 * two at that offset, so no step can move ahead of the one before. Seal images and the signer are
 * made beforehand and travel as file paths. The two PDF writers count bytes as they go, because
 * the cross-reference table at the end needs the offset of every object.
 */
#include "pdfgen/pdfgen_fixtures.h"

#include <sys/resource.h>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "support/testenv.h"

namespace pdfgentest {

// compressBound gives the worst-case size, and compress2 then sets len to the bytes really used,
// so the buffer is cut afterwards. An empty result means failure: even empty input gives a zlib
// header and checksum.
std::string Deflate(const std::string& bytes) {
    uLongf len = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(len, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(bytes.data()),
                  static_cast<uLong>(bytes.size()), 9) != Z_OK)
        return {};
    out.resize(len);
    return out;
}

// The file names are fixed, so a second seal made in the same folder takes the place of the first.
SealFiles MakeSealFiles(const std::string& folder, int width, int height, unsigned char r, unsigned char g,
                        unsigned char b, int border) {
    SealFiles f;
    f.width = width;
    f.height = height;
    f.index = folder + "seal.idx";
    f.palette = folder + "seal.pal";
    f.mask = folder + "seal.mask";
    // One byte per pixel, row after row: a seal of 120 by 60 gives 7200 bytes before compression.
    // The mask has the same layout.
    std::string indices(static_cast<size_t>(width) * height, '\0');
    std::string mask(static_cast<size_t>(width) * height, '\xFF');
    // A pixel is cleared when it lies within the border of any edge: with width 10 and border 2,
    // columns 0, 1, 8 and 9. With border 0 no coordinate meets the test and the whole mask stays
    // opaque.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (x < border || y < border || x >= width - border || y >= height - border)
                mask[static_cast<size_t>(y) * width + x] = '\0';
    qltest::WriteFile(f.index, Deflate(indices));
    qltest::WriteFile(f.mask, Deflate(mask));
    // Two RGB entries, six bytes: entry 0 is the seal colour that the indices use, entry 1 is
    // white. Unlike the index and mask files, the palette is written uncompressed.
    std::string pal;
    pal += static_cast<char>(r);
    pal += static_cast<char>(g);
    pal += static_cast<char>(b);
    pal += std::string("\xFF\xFF\xFF", 3);
    qltest::WriteFile(f.palette, pal);
    return f;
}

// The -nodes switch leaves the key unencrypted, which lets WriteSignatureContents load it without
// a passphrase. Both paths are set even when the command fails, so only the result tells whether
// the files exist.
bool MakeSigner(const std::string& folder, Signer& signer) {
    signer.key = folder + "signer.key";
    signer.cert = folder + "signer.crt";
    std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + signer.key + " -out " + signer.cert +
                      " -days 30 -subj '/CN=Quillora Test Signer' >/dev/null 2>&1";
    return qltest::RunCommand(cmd) == 0;
}

// The prepared file must be complete before this call, since the digest covers all of its bytes.
// On a false result nothing has been written to contentPath.
bool WriteSignatureContents(const std::string& preparedPath, const Signer& signer, const std::string& contentPath) {
    using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;
    BioPtr keyBio(BIO_new_file(signer.key.c_str(), "r"), BIO_free);
    BioPtr certBio(BIO_new_file(signer.cert.c_str(), "r"), BIO_free);
    BioPtr data(BIO_new_file(preparedPath.c_str(), "rb"), BIO_free);
    if (!keyBio || !certBio || !data) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr),
                                                            EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr),
                                                     X509_free);
    if (!key || !cert) return false;
    // CMS_DETACHED keeps the PDF bytes out of the signature, and CMS_BINARY stops OpenSSL from
    // turning line ends into CRLF, which would give a digest of other bytes than those in the
    // file.
    std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(
        CMS_sign(cert.get(), key.get(), nullptr, data.get(), CMS_DETACHED | CMS_BINARY | CMS_NOSMIMECAP),
        CMS_ContentInfo_free);
    if (!cms) return false;
    // A null pointer makes i2d_CMS_ContentInfo allocate the buffer itself, so it must be released
    // with OPENSSL_free on both ways out.
    unsigned char* der = nullptr;
    int len = i2d_CMS_ContentInfo(cms.get(), &der);
    // 6144 bytes become 12288 hex digits, exactly what fits between the brackets. A longer
    // signature is refused, because the resize below would otherwise cut it short.
    if (len <= 0 || len > 6144) {
        OPENSSL_free(der);
        return false;
    }
    std::string text = "<";
    char hex[3];
    for (int i = 0; i < len; ++i) {
        std::snprintf(hex, sizeof hex, "%02X", der[i]);
        text += hex;
    }
    OPENSSL_free(der);
    // 12289 is the opening bracket plus 12288 digits. A signature of 1500 bytes fills 3001
    // characters, gets 9288 zeros, and the closing bracket brings the total to 12290.
    text.resize(12289, '0');
    text += ">";
    qltest::WriteFile(contentPath, text);
    return true;
}

}  // namespace pdfgentest

#include <cstring>

#include "VN_SigReadPDF.h"
#include "foundation/options.h"
#include "pdfgen/linearized.h"
#include "pdfgen/signgen.h"
#include "port/markup.h"

namespace pdfgentest {

// A pass that was not reached keeps its -1, and detail then names the step that stopped the run.
// When a pass itself fails, its own code is the only report and detail stays empty.
SignRoad SignWithGenerator(const std::string& source, const std::string& output, int firstPage, int lastPage,
                           int x1, int y1, int x2, int y2, const SealFiles& seal, const Signer& signer,
                           const std::string& folder, const std::string& optionsXml, int streamFlag,
                           int rotationMode) {
    SignRoad road;
    road.prepared = folder + "prepared.pdf";
    road.content = folder + "contents.txt";
    ql::port::Markup options;
    if (!ql::ParseSignOptions(options, optionsXml.c_str())) {
        road.detail = "options";
        return road;
    }
    int linearized = ql::IsFileLinearized(source.c_str());
    // Only the classic-trailer answer goes into the options; the answer 1 acts through
    // xrefStreamFlag further down.
    if (linearized == 2) ql::SetOption(options, "linearized", "2");
    int error = 0;
    void* handle = VN_SigReadPDF_Open(source.c_str(), &error);
    if (!handle) {
        road.detail = "reader refused the file: " + std::to_string(error);
        return road;
    }
    ql::SignUpdateRequest rq;
    rq.block.signatureVersion = "V2.1";
    rq.block.rotationMode = rotationMode;
    rq.sourcePath = source;
    rq.firstPage = firstPage;
    rq.lastPage = lastPage;
    rq.sealWidth = seal.width;
    rq.sealHeight = seal.height;
    rq.x1 = x1;
    rq.y1 = y1;
    rq.x2 = x2;
    rq.y2 = y2;
    rq.preparedPath = road.prepared;
    rq.indexPath = seal.index;
    rq.palettePath = seal.palette;
    rq.maskPath = seal.mask;
    rq.stampText = "Stamp-Test";
    rq.serialText = "SN-1";
    rq.ownerText = "User@Unit@2030-12-31";
    rq.digitalInfoNumber = 1;
    rq.signerName = "Test Signer";
    // A streamFlag of 0 or more is passed on as given. With -1 the linearization answer decides: 1
    // gives 1, while 0 and 2 give 0.
    rq.xrefStreamFlag = streamFlag >= 0 ? streamFlag : linearized == 1 ? 1 : 0;
    rq.signingTime = "20261227120000";
    {
        // Both objects end with this block, before the handle that the reader uses is closed.
        ql::SiblingObjectSource reader(handle);
        ql::MarkupGeneratorOptions view(options);
        road.pass1 = ql::PrepareSignUpdate(rq, reader, view, road.windowOffset);
    }
    // The signature is made only over a prepared file that pass 1 reported as good; otherwise pass
    // 2 is left out and stays -1.
    if (road.pass1 == 0) {
        if (!WriteSignatureContents(road.prepared, signer, road.content)) {
            road.detail = "PKCS#7";
        } else {
            road.pass2 = ql::SpliceSignUpdate(rq.block, road.prepared, road.content, road.windowOffset,
                                              output, ql::WindowForm::Hex);
        }
    }
    VN_SigReadPDF_Close(handle);
    return road;
}

// One page whose content stream carries `megabytes` of comment lines, written in pieces.
bool WriteLargePdf(const std::string& path, long megabytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::string line(99, 'x');
    line = "%" + line.substr(1) + "\n";  // 100 bytes
    // Whole lines only: 200 MB gives 2097152 lines, while 1 MB gives 10485 and falls 76 bytes
    // short.
    long lines = megabytes * 1024 * 1024 / 100;
    std::string head = "0.5 g 50 700 500 40 re f\n";
    // /Length stands in front of the stream, so it is worked out before any data is written. It
    // must match what the loop writes; the line break before endstream is not counted.
    long long length = static_cast<long long>(head.size()) + lines * 100LL;
    // Indexed by object number, so slot 0 stays unused.
    long long offsets[5];
    long long at = 0;
    auto put = [&](const std::string& s) {
        std::fwrite(s.data(), 1, s.size(), f);
        at += static_cast<long long>(s.size());
    };
    put("%PDF-1.4\n");
    offsets[1] = at;
    put("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    offsets[2] = at;
    put("2 0 obj\n<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>\nendobj\n");
    offsets[3] = at;
    put("3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 612 792 ] /Contents 4 0 R /Resources << >> >>\nendobj\n");
    offsets[4] = at;
    put("4 0 obj\n<< /Length " + std::to_string(length) + " >>\nstream\n" + head);
    std::string block;
    for (int i = 0; i < 10000; ++i) block += line;
    // Writes up to 10000 lines, a million bytes, at a time. 2097152 lines take 209 full blocks and
    // one of 7152 lines. These writes bypass put, so the offset is advanced by hand; without that,
    // the startxref value would be wrong.
    for (long i = 0; i < lines; i += 10000) {
        long n = std::min(10000L, lines - i);
        std::fwrite(block.data(), 1, static_cast<size_t>(n) * 100, f);
        at += n * 100;
    }
    put("\nendstream\nendobj\n");
    long long xref = at;
    std::string table = "xref\n0 5\n0000000000 65535 f \n";
    char entry[32];
    for (int i = 1; i <= 4; ++i) {
        // Each entry must be exactly 20 bytes, because readers find an object's entry by
        // multiplying; the space before the line break makes up the count.
        std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", offsets[i]);
        table += entry;
    }
    put(table + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
    return std::fclose(f) == 0;
}

// Object 1 is the catalog, 2 the page tree, and page p (from 0) takes 3 + 2p with its content
// right after. Two pages thus use objects 3 to 6. The count must be at least 1, as the size is
// divided by it.
bool WriteTurnedPages(const std::string& path, int pages, long megabytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::vector<long long> offsets(static_cast<size_t>(2 * pages + 3), 0);
    long long at = 0;
    auto put = [&](const std::string& s) {
        std::fwrite(s.data(), 1, s.size(), f);
        at += static_cast<long long>(s.size());
    };
    // 500 MB over 1000 pages gives 5242 lines for each page. At least one line is kept, so many
    // pages with few megabytes can exceed the size asked for.
    const long linesPerPage = std::max(1L, megabytes * 1024 * 1024 / 100 / pages);
    std::string line = "%" + std::string(98, 'x') + "\n";
    std::string block;
    for (int i = 0; i < 1000; ++i) block += line;
    const std::string head = "0.5 g 50 700 300 40 re f\n";
    put("%PDF-1.4\n");
    offsets[1] = at;
    put("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    offsets[2] = at;
    std::string kids;
    for (int p = 0; p < pages; ++p) kids += std::to_string(3 + 2 * p) + " 0 R ";
    put("2 0 obj\n<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pages) + " >>\nendobj\n");
    for (int p = 0; p < pages; ++p) {
        const int page = 3 + 2 * p, content = page + 1;
        offsets[static_cast<size_t>(page)] = at;
        // The turn follows the page index modulo 4, so the fifth page starts again at 0.
        put(std::to_string(page) + " 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 595 842 ] /Rotate " +
            std::to_string(90 * (p % 4)) + " /Contents " + std::to_string(content) +
            " 0 R /Resources << >> >>\nendobj\n");
        offsets[static_cast<size_t>(content)] = at;
        put(std::to_string(content) + " 0 obj\n<< /Length " + std::to_string(head.size() + linesPerPage * 100) +
            " >>\nstream\n" + head);
        for (long i = 0; i < linesPerPage; i += 1000) {
            const long n = std::min(1000L, linesPerPage - i);
            std::fwrite(block.data(), 1, static_cast<size_t>(n) * 100, f);
            at += n * 100;
        }
        put("\nendstream\nendobj\n");
    }
    const long long xref = at;
    // One more than the highest object number, as /Size requires: 7 for two pages.
    const int size = 2 * pages + 3;
    std::string table = "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
    char entry[32];
    for (int i = 1; i < size; ++i) {
        std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", offsets[static_cast<size_t>(i)]);
        table += entry;
    }
    put(table + "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
        "\n%%EOF\n");
    return std::fclose(f) == 0;
}

long PeakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Linux reports ru_maxrss in kilobytes. It is the highest value since the process started, so
    // it does not fall when memory is freed.
    return u.ru_maxrss / 1024;
}

double SecondsSince(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace pdfgentest
