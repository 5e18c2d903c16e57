/*
 * Builds a throwaway signing identity, a seal picture and a sample document from code alone, so
 * the demo needs no binary assets. The certificate goes from MakeTestPfx through WritePfx, where
 * OpenSSL encodes it, while the GIF and the PDF are assembled byte by byte in a string and handed
 * to WriteBytes. The functions share no state and can run in any order. The demo host calls each
 * one only when its file is missing, so a change here shows up only after the old file is deleted.
 */
#include "demo_material.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

namespace demo {
namespace {

bool WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// GIF image data with literal codes only: a clear code before every second literal keeps the
// code width at three bits, so no compression table is needed.
std::string LiteralLzw(const std::vector<unsigned char>& indices) {
    // These values follow from the minimum code size 2 that MakeSealGif writes: clear is 1 << 2,
    // end is one more, and codes start at 3 bits. Indices must therefore stay below 4.
    const int clear = 4, end = 5, width = 3;
    std::string out;
    unsigned long acc = 0;
    int bits = 0;
    auto emit = [&](int code) {
        acc |= static_cast<unsigned long>(code) << bits;
        bits += width;
        while (bits >= 8) {
            out += static_cast<char>(acc & 0xFF);
            acc >>= 8;
            bits -= 8;
        }
    };
    for (size_t i = 0; i < indices.size(); ++i) {
        if (i % 2 == 0) emit(clear);
        emit(indices[i]);
    }
    emit(end);
    if (bits > 0) out += static_cast<char>(acc & 0xFF);
    return out;
}

}  // namespace

// The file is opened only once the PKCS12 exists, so a null key or certificate returns false and
// leaves the path untouched. The caller keeps ownership of both.
bool WritePfx(const std::string& path, const std::string& password, const char* name, EVP_PKEY* key, X509* cert) {
    PKCS12* p12 = key && cert ? PKCS12_create(password.c_str(), name, key, cert, nullptr, 0, 0, 0, 0, 0) : nullptr;
    bool ok = p12 != nullptr;
    if (ok) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ok = f && i2d_PKCS12_fp(f, p12) == 1;
        if (f) std::fclose(f);
    }
    PKCS12_free(p12);
    return ok;
}

bool MakeTestPfx(const std::string& path, const std::string& password) {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* cert = X509_new();
    bool ok = key && cert;
    if (ok) {
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 20261227);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 60L * 60 * 24 * 365 * 5);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("Quillora Demo"), -1, -1, 0);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("Quillora Demo Signer"), -1, -1, 0);
        // Subject and issuer must be equal for a self-signed certificate, so this follows the last
        // name entry.
        X509_set_issuer_name(cert, name);
        // Signing comes last because the signature covers every field set above. X509_sign returns
        // the signature length, hence the test for a positive value.
        ok = X509_sign(cert, key, EVP_sha256()) > 0;
    }
    ok = ok && WritePfx(path, password, "Quillora Demo Signer", key, cert);
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}

bool MakeSealGif(const std::string& path) {
    const int w = 120, h = 120;
    std::vector<unsigned char> idx(static_cast<size_t>(w * h), 0);
    const double cx = 59.5, cy = 59.5;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double dx = x - cx, dy = y - cy;
            double r = std::sqrt(dx * dx + dy * dy);
            bool ring = r >= 50 && r <= 57;
            // A five-pointed star: inside when the radius is below the star's outline at that angle.
            double a = std::atan2(dy, dx) + M_PI / 2;
            // Folds the angle into one of five equal sectors, with k from -36 to 36 degrees.
            // Adding 10 pi, exactly 25 sectors, keeps fmod's argument positive without shifting
            // the phase.
            double k = std::fmod(a + 10 * M_PI, 2 * M_PI / 5) - M_PI / 5;
            // The radius is 30 at a sector's edge (a tip, one of them straight up) and about 13.3
            // at its middle, 30 * 0.809 * 0.55.
            double outline = 30 * std::cos(M_PI / 5) / std::cos(k) * (0.55 + 0.45 * std::fabs(k) / (M_PI / 5));
            bool star = r <= std::min(outline, 30.0);
            if (ring || star) idx[static_cast<size_t>(y * w + x)] = 1;
        }
    }
    std::string gif = "GIF89a";
    auto u16 = [&](int v) {
        gif += static_cast<char>(v & 0xFF);
        gif += static_cast<char>((v >> 8) & 0xFF);
    };
    u16(w);
    u16(h);
    gif += static_cast<char>(0x81);  // global colour table of 4 entries
    gif += '\0';
    gif += '\0';
    const unsigned char palette[] = {255, 255, 255, 220, 20, 30, 0, 0, 0, 128, 128, 128};
    gif.append(reinterpret_cast<const char*>(palette), sizeof palette);
    gif += ',';
    u16(0);
    u16(0);
    u16(w);
    u16(h);
    gif += '\0';
    gif += static_cast<char>(2);  // minimum code size
    std::string data = LiteralLzw(idx);
    // GIF sub-blocks carry a one-byte length, so 255 is the limit. The 14400 pixels become 21601
    // codes, or 8101 bytes: 31 full blocks and one of 196.
    for (size_t i = 0; i < data.size(); i += 255) {
        std::string block = data.substr(i, 255);
        gif += static_cast<char>(block.size());
        gif += block;
    }
    gif += '\0';
    gif += ';';
    return WriteBytes(path, gif);
}

bool MakeSamplePdf(const std::string& path) {
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    // Object numbers are positions in the vector plus one, so the references to 3, 5 and 7 hold
    // only while the push order stays pages, then font.
    objects.push_back("<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 /MediaBox [0 0 595 842] >>");
    for (int page = 1; page <= 2; ++page) {
        int pageObj = static_cast<int>(objects.size()) + 1;
        objects.push_back("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(pageObj + 1) +
                          " 0 R /Resources << /Font << /F1 7 0 R >> >> >>");
        std::string text = "BT /F1 24 Tf 72 720 Td (Quillora sample page " + std::to_string(page) + ") Tj ET";
        objects.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
    }
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at its number.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[32];
        // Each cross-reference entry must be exactly 20 bytes, which is why a space precedes the
        // newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return WriteBytes(path, pdf);
}

}  // namespace demo
