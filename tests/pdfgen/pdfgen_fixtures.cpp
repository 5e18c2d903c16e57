#include "pdfgen/pdfgen_fixtures.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <zlib.h>

#include <cstdio>
#include <memory>

#include "support/testenv.h"

namespace pdfgentest {

std::string Deflate(const std::string& bytes) {
    uLongf len = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(len, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(bytes.data()),
                  static_cast<uLong>(bytes.size()), 9) != Z_OK)
        return {};
    out.resize(len);
    return out;
}

SealFiles MakeSealFiles(const std::string& folder, int width, int height, unsigned char r, unsigned char g,
                        unsigned char b, int border) {
    SealFiles f;
    f.width = width;
    f.height = height;
    f.index = folder + "seal.idx";
    f.palette = folder + "seal.pal";
    f.mask = folder + "seal.mask";
    std::string indices(static_cast<size_t>(width) * height, '\0');
    std::string mask(static_cast<size_t>(width) * height, '\xFF');
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (x < border || y < border || x >= width - border || y >= height - border)
                mask[static_cast<size_t>(y) * width + x] = '\0';
    qltest::WriteFile(f.index, Deflate(indices));
    qltest::WriteFile(f.mask, Deflate(mask));
    std::string pal;
    pal += static_cast<char>(r);
    pal += static_cast<char>(g);
    pal += static_cast<char>(b);
    pal += std::string("\xFF\xFF\xFF", 3);
    qltest::WriteFile(f.palette, pal);
    return f;
}

bool MakeSigner(const std::string& folder, Signer& signer) {
    signer.key = folder + "signer.key";
    signer.cert = folder + "signer.crt";
    std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + signer.key + " -out " + signer.cert +
                      " -days 30 -subj '/CN=Quillora Test Signer' >/dev/null 2>&1";
    return qltest::RunCommand(cmd) == 0;
}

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
    std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(
        CMS_sign(cert.get(), key.get(), nullptr, data.get(), CMS_DETACHED | CMS_BINARY | CMS_NOSMIMECAP),
        CMS_ContentInfo_free);
    if (!cms) return false;
    unsigned char* der = nullptr;
    int len = i2d_CMS_ContentInfo(cms.get(), &der);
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

void WriteBasePdf(const std::string& path, const std::vector<int>& rotations, const std::string& catalogExtra,
                  const std::vector<std::string>& extraObjects) {
    std::vector<std::string> objects;  // objects[i] is number i + 1
    const int pages = static_cast<int>(rotations.size());
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>");
    objects.push_back("<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int i = 0; i < pages; ++i) {
        std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 612 792 ] /Contents " +
                           std::to_string(4 + 2 * i) + " 0 R /Resources << >>";
        if (rotations[static_cast<size_t>(i)] != 0) page += " /Rotate " + std::to_string(rotations[static_cast<size_t>(i)]);
        objects.push_back(page + " >>");
        std::string content = "0.5 g 50 700 500 40 re f\n";
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    for (const std::string& extra : extraObjects) objects.push_back(extra);
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (size_t off : offsets) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R /ID [ <0123456789ABCDEF0123456789ABCDEF> <0123456789ABCDEF0123456789ABCDEF> ] >>\n"
           "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    qltest::WriteFile(path, pdf);
}

void WriteHybridPdf(const std::string& path) {
    std::string pdf = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    auto add = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    std::string content = "0.5 g 50 700 500 40 re f\n";
    add("<< /Type /Catalog /Pages 2 0 R >>");
    add("<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>");
    add("<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 612 792 ] /Contents 4 0 R /Resources << >> >>");
    add("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    std::string info = "<< /Producer (hybrid fixture) >>";
    std::string objstm = "6 0 " + info;
    add("<< /Type /ObjStm /N 1 /First 4 /Length " + std::to_string(objstm.size()) + " >>\nstream\n" + objstm +
        "\nendstream");
    // Object 7: the stream for readers of cross-reference streams (object 6 lives in object stream 5).
    std::string rows("\x02\x00\x05\x00", 4);
    offsets.push_back(0);  // 6 has no place of its own
    offsets.push_back(pdf.size());
    pdf += "7 0 obj\n<< /Type /XRef /Size 8 /W [ 1 2 1 ] /Index [ 6 1 ] /Length 4 >>\nstream\n" + rows +
           "\nendstream\nendobj\n";
    size_t xref = pdf.size();
    pdf += "xref\n0 6\n0000000000 65535 f \n";
    char line[32];
    for (size_t i = 0; i < 5; ++i) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[i]);
        pdf += line;
    }
    std::snprintf(line, sizeof line, "7 1\n%010zu 00000 n \n", offsets[6]);
    pdf += line;
    pdf += "trailer\n<< /Size 8 /Root 1 0 R /Info 6 0 R /XRefStm " + std::to_string(offsets[6]) +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    qltest::WriteFile(path, pdf);
}

SignRoad SignWithGenerator(const std::string& source, const std::string& output, int firstPage, int lastPage,
                           int x1, int y1, int x2, int y2, const SealFiles& seal, const Signer& signer,
                           const std::string& folder, const std::string& optionsXml, int streamFlag) {
    SignRoad road;
    road.prepared = folder + "prepared.pdf";
    road.content = folder + "contents.txt";
    ql::port::Markup options;
    if (!ql::ParseSignOptions(options, optionsXml.c_str())) {
        road.detail = "options";
        return road;
    }
    int linearized = ql::IsFileLinearized(source.c_str());
    if (linearized == 2) ql::SetOption(options, "linearized", "2");
    int error = 0;
    void* handle = VN_SigReadPDF_Open(source.c_str(), &error);
    if (!handle) {
        road.detail = "reader refused the file: " + std::to_string(error);
        return road;
    }
    SignPDFParamEx params{};
    std::strcpy(params.szSignatureVersion, "V2.1");
    road.pass1 = ql::GenerateSignPdf(
        params, source.c_str(), 0, firstPage, lastPage, seal.width, seal.height, x1, y1, x2, y2,
        road.prepared.c_str(), seal.index.c_str(), seal.palette.c_str(), seal.mask.c_str(), "Stamp-Test", "SN-1",
        "User@Unit@2030-12-31", 1, "Test Signer", &road.windowOffset, handle, streamFlag >= 0 ? streamFlag : linearized == 1 ? 1 : 0, 0, "",
        "20261227120000", options);
    if (road.pass1 == 0) {
        if (!WriteSignatureContents(road.prepared, signer, road.content)) {
            road.detail = "PKCS#7";
        } else {
            road.pass2 = ql::GenerateSignPdf(
                params, road.prepared.c_str(), 0, firstPage, lastPage, seal.width, seal.height, x1, y1, x2, y2,
                road.content.c_str(), "", "", "", "", "", "", 0, "", &road.windowOffset, handle, 0, 1, output.c_str(),
                "", options);
        }
    }
    VN_SigReadPDF_Close(handle);
    return road;
}

}  // namespace pdfgentest
