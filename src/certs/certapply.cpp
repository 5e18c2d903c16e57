/*
 * Builds the texts of a certificate application: service path, request XML, timestamp, signature
 * and query string. The caller base64-encodes the XML and gives that same text and the same
 * timestamp to both the signature and the query, because the signature covers the values the query
 * carries. Nothing here touches the network or a file.
 */
#include "certs/certapply.h"

#include <cstdio>
#include <vector>

#include "port/crypto.h"

namespace ql {
namespace {

// Text as the XML library escapes character data by default.
std::string EscapeText(const std::string& text) {
    std::string out;
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default:
                // Other control characters become decimal references, so byte 1 gives "&#1;". The
                // unsigned copy matters: as a signed char a UTF-8 byte such as 0xC3 would be
                // negative and count as below 32.
                if (c < 32 && ch != '\t' && ch != '\n' && ch != '\r') {
                    out += "&#" + std::to_string(c) + ";";
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

}  // namespace

const char* CertApplyPath(int keySource) {
    if (keySource == -6) return "/vncertservicepq/apply";
    if (keySource == -7) return "/vncertservicemw/apply";
    return "";
}

std::string CertApplyRequestDocument(const std::string& nameUtf8, const std::string& userId) {
    // An array keeps the elements in this order. The names go out exactly as spelled here,
    // "vaildtime" included.
    const std::pair<const char*, std::string> children[] = {
        {"name", nameUtf8}, {"cardtype", "Z"}, {"cardid", userId},
        {"usertype", "1"},  {"vaildtime", "1"}, {"keytype", "2"},
    };
    std::string doc = "<?xml version=\"1.0\"?>\n<requestdata>\n";
    for (const auto& [name, text] : children) {
        doc += std::string("\t<") + name + ">" + EscapeText(text) + "</" + name + ">\n";
    }
    doc += "</requestdata>\n";
    return doc;
}

std::string CertApplyTimestamp(const port::SystemTime& utc) {
    char text[64];
    // 7 March 2024, 09:05:03 UTC gives "20240308090503".
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", utc.year, utc.month, utc.day + 1, utc.hour,
                  utc.minute, utc.second);
    return text;
}

std::string CertApplySignature(const std::string& secret, const std::string& appKeyId,
                               const std::string& requestDataBase64, const std::string& timestamp) {
    // Names and values are joined without separators. "xml" and "1001" must stay equal to what
    // CertApplyQuery writes, or the signature no longer covers the query that is sent.
    std::string plain = secret + "appkeyid" + appKeyId + "datatype" + "xml" + "requestdata" + requestDataBase64 +
                        "requesttype" + "1001" + "timestamp" + timestamp;
    std::vector<uint8_t> digest;
    bool ok = port::Digest(port::DigestAlg::Sha1, plain.data(), plain.size(), digest);
    for (char& c : plain) c = 0;  // it holds the secret
    if (!ok) return {};
    std::string hex;
    // Two hex digits and the NUL: 0x0A gives "0A", and the 20 bytes of a SHA-1 give 40 characters.
    char byte[3];
    for (uint8_t b : digest) {
        std::snprintf(byte, sizeof byte, "%02X", b);
        hex += byte;
    }
    return hex;
}

std::string CertApplyQuery(const std::string& appKeyId, const std::string& requestDataBase64,
                           const std::string& timestamp, const std::string& sign) {
    return "?appkeyid=" + appKeyId + "&requestdata=" + requestDataBase64 + "&requesttype=1001" + "&datatype=xml" +
           "&timestamp=" + timestamp + "&sign=" + sign;
}

}  // namespace ql
