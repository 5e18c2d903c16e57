/*
 * Supplies what the fake services have in common: request parsing, QR sessions and their pictures,
 * text and Base64 conversion, signing with the test key, and JSON replies. A QR service issues an
 * id, draws it as a bitmap and later looks up the state that the test sets through Confirm or
 * Refuse. The session store and the service base each lock their own mutex, since test and service
 * may call in from different threads. Signing and verifying derive the digest through one helper,
 * so both always treat a given text alike. The signer's key and certificate are read once and then
 * reused.
 */
#include "support/services/fake_common.h"

#include <iconv.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <qrencode.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "support/services/test_pki.h"
#include "support/testenv.h"

namespace qltest {

// Compares the whole line, name and value, with case and spacing as sent.
bool ParsedRequest::HasHeader(const std::string& line) const {
    for (const std::string& h : headers) {
        if (h == line) return true;
    }
    return false;
}

std::string PercentDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape that is cut short or not hexadecimal is copied as it stands. A plus also stays
        // a plus, so form bodies need their spaces restored before this call.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

ParsedRequest ParseRequest(const std::string& raw) {
    ParsedRequest r;
    const std::string target = RequestTarget(raw);
    const size_t q = target.find('?');
    // Without a question mark q is npos, and substr then takes the whole target as the path.
    r.path = target.substr(0, q);
    if (q != std::string::npos) {
        r.rawQuery = target.substr(q + 1);
        size_t from = 0;
        while (from <= r.rawQuery.size()) {
            size_t amp = r.rawQuery.find('&', from);
            const std::string pair = r.rawQuery.substr(from, amp == std::string::npos ? std::string::npos : amp - from);
            const size_t eq = pair.find('=');
            // Only values are decoded; keys stay as sent. A pair without "=" is stored with an
            // empty value, and a repeated key keeps its last value.
            if (!pair.empty()) r.query[pair.substr(0, eq)] = eq == std::string::npos ? "" : PercentDecode(pair.substr(eq + 1));
            if (amp == std::string::npos) break;
            from = amp + 1;
        }
    }
    std::vector<std::string> lines = HeaderLines(raw);
    // The first line is the request line, not a header. The empty check is needed because begin()
    // + 1 would otherwise step past the end.
    if (!lines.empty()) r.headers.assign(lines.begin() + 1, lines.end());
    r.body = Body(raw);
    return r;
}

bool RequestTimeMatches(time_t now, const std::function<bool(time_t)>& matches) {
    // Tries the current second first and then each earlier one, down to and including the slack
    // limit. A request stamped later than `now` is not matched.
    for (time_t t = now; t >= now - kRequestTimeSlackSeconds; --t)
        if (matches(t)) return true;
    return false;
}

FakeClock RealClock() {
    // The precise clock, as the library reads it: time() is the kernel's coarse clock, which just
    // after a second begins can still answer the one before, so a request stamped in the new
    // second would seem to come from the future.
    return [] {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return ts.tv_sec;
    };
}

std::string QrSessions::Issue(const std::string& prefix, const std::string& data) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The running number makes the id unique within this store even if the random part repeats:
    // the first id for "CEV" starts with CEV1000-, the next with CEV1001-.
    const std::string id = prefix + std::to_string(1000 + order_.size()) + "-" + std::to_string(std::rand() % 100000);
    order_.push_back(id);
    states_[id] = {State::Pending, data};
    return id;
}

void QrSessions::Confirm(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The count test matters because operator[] would create an entry, and an unknown id would
    // from then on count as known. A later Refuse overrides a Confirm, and the other way round.
    if (states_.count(id)) states_[id].first = State::Confirmed;
}

void QrSessions::Refuse(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (states_.count(id)) states_[id].first = State::Refused;
}

QrSessions::State QrSessions::StateOf(const std::string& id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = states_.find(id);
    return it == states_.end() ? State::Unknown : it->second.first;
}

std::string QrSessions::DataOf(const std::string& id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = states_.find(id);
    return it == states_.end() ? std::string() : it->second.second;
}

std::vector<std::string> QrSessions::Ids() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return order_;
}

std::string QrServiceFake::PictureOf(const std::string& id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = pictures_.find(id);
    return it == pictures_.end() ? std::string() : it->second;
}

void QrServiceFake::Override(std::vector<ServiceReply> replies) {
    std::lock_guard<std::mutex> lock(mutex_);
    overrides_ = std::move(replies);
}

std::vector<std::string> QrServiceFake::Problems() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return problems_;
}

std::string QrServiceFake::IssueWithPicture(const std::string& prefix, const std::string& data) {
    // The session comes first because the picture encodes its id. The bitmap is drawn before
    // `mutex_` is taken, so the lock covers only the map write; until then PictureOf answers an
    // empty string for the new id.
    const std::string id = sessions_.Issue(prefix, data);
    const std::string picture = QrBmp(id);
    std::lock_guard<std::mutex> lock(mutex_);
    pictures_[id] = picture;
    return id;
}

bool QrServiceFake::TakeOverride(ServiceReply& reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (overrides_.empty()) return false;
    // Replies are handed out in the order given, each once. When none is left, `reply` stays
    // unchanged and the caller answers the request itself.
    reply = overrides_.front();
    overrides_.erase(overrides_.begin());
    return true;
}

void QrServiceFake::NoteProblem(const std::string& problem) {
    std::lock_guard<std::mutex> lock(mutex_);
    problems_.push_back(problem);
}

// Draws the code as an uncompressed 24-bit BMP with 4 pixels per module and a quiet border of 4
// modules. A code 21 modules wide gives side = (21 + 8) * 4 = 116, rowBytes = 348, imageSize =
// 40368 and a file of 40422 bytes. The payload goes in as a C string, so it ends at its first zero
// byte.
std::string QrBmp(const std::string& payload) {
    QRcode* code = QRcode_encodeString8bit(payload.c_str(), 0, QR_ECLEVEL_M);
    if (!code) throw std::runtime_error("libqrencode cannot encode the payload");
    const int scale = 4, quiet = 4;
    const int side = (code->width + 2 * quiet) * scale;
    // BMP rows are padded to a multiple of four bytes; a reader computes the same row length from
    // the width.
    const int rowBytes = (side * 3 + 3) & ~3;
    const uint32_t imageSize = static_cast<uint32_t>(rowBytes * side);
    // 54 is the 14-byte file header plus the 40-byte info header. Header fields not written below
    // stay zero, which for the compression field means plain pixels.
    std::string bmp(54 + imageSize, '\0');
    auto put32 = [&bmp](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto put16 = [&bmp](size_t at, uint16_t v) {
        bmp[at] = static_cast<char>(v & 0xFF);
        bmp[at + 1] = static_cast<char>(v >> 8);
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, static_cast<uint32_t>(bmp.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(side));
    put32(22, static_cast<uint32_t>(side));
    put16(26, 1);
    put16(28, 24);
    put32(34, imageSize);
    put32(38, 2835);
    put32(42, 2835);
    for (int y = 0; y < side; ++y) {
        const int row = side - 1 - y;  // bottom-up
        // Pixels 0 to 15 give -4 to -1, the quiet border, and pixel 16 gives module 0. The bounds
        // test has to come before the array access for that reason.
        const int my = y / scale - quiet;
        for (int x = 0; x < side; ++x) {
            const int mx = x / scale - quiet;
            bool black = mx >= 0 && my >= 0 && mx < code->width && my < code->width &&
                         (code->data[my * code->width + mx] & 1);
            const char v = black ? 0 : static_cast<char>(0xFF);
            const size_t at = 54 + static_cast<size_t>(row) * rowBytes + static_cast<size_t>(x) * 3;
            bmp[at] = bmp[at + 1] = bmp[at + 2] = v;
        }
    }
    QRcode_free(code);
    return bmp;
}

namespace {

std::string Convert(const char* from, const char* to, const std::string& in) {
    // iconv_open takes the target encoding first, the reverse of this function's own order.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
    // Four output bytes per input byte leave ample room for both conversions used here: a two-byte
    // GBK character takes three bytes in UTF-8, and the other direction does not grow. One iconv
    // call is therefore enough, and a failure points to the input text.
    std::string out(in.size() * 4 + 8, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) throw std::runtime_error("iconv failed");
    out.resize(out.size() - dstLeft);
    return out;
}

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

// Loaded on first use and owned by the static pointer, so callers must not free it. If the file
// cannot be opened the exception leaves the static unset, and the next call tries again.
EVP_PKEY* SignerKey() {
    static std::unique_ptr<EVP_PKEY, PkeyFree> key([] {
        FILE* f = std::fopen(SharedPki().signerKey.c_str(), "r");
        if (!f) throw std::runtime_error("no signer key");
        EVP_PKEY* k = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
        std::fclose(f);
        return k;
    }());
    return key.get();
}

// What SignWithTestKey signs: the digest bytes and their algorithm. A hexadecimal digest, or the
// Base64 of one (as the shield and the first web-signature service receive it), is signed as
// that digest; any other text by its SHA-1.
std::pair<std::string, const EVP_MD*> DigestToSign(const std::string& hexOrText) {
    // The text is tried as hex before it is tried as Base64, because 40 or 64 hex digits are also
    // well-formed Base64. A Base64 text of 56 characters that decodes to 40 hex digits gives 20
    // bytes and is signed as SHA-1; 64 digits give 32 bytes and SHA-256.
    for (const std::string& hex : {hexOrText, FromBase64(hexOrText)}) {
        std::string bytes = HexToBytes(hex);
        if (bytes.size() == 20) return {bytes, EVP_sha1()};
        if (bytes.size() == 32) return {bytes, EVP_sha256()};
    }
    return {HexToBytes(Sha1HexUpper(hexOrText)), EVP_sha1()};
}

}  // namespace

std::string Base64Of(const std::string& bytes) {
    // EVP_EncodeBlock also writes a closing zero byte, hence the extra one, which the resize drops
    // again. For 20 bytes the text is 4 * 7 = 28 characters.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string FromBase64(const std::string& text) {
    // An empty result stands for bad input as well as for empty input, and DigestToSign relies on
    // this to pass over text that is not Base64.
    if (text.empty() || text.size() % 4 != 0) return {};
    std::string out(3 * (text.size() / 4), '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return {};
    // EVP_DecodeBlock counts padding as decoded zero bytes. "TQ==" gives n = 3, and taking off the
    // two pad characters leaves the one real byte.
    size_t pad = 0;
    while (pad < 2 && text[text.size() - 1 - pad] == '=') ++pad;
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

// All or nothing: an odd length or a single character that is not a hex digit gives an empty
// string, never a partial result.
std::string HexToBytes(const std::string& hex) {
    if (hex.empty() || hex.size() % 2 != 0) return {};
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        if (!std::isxdigit(static_cast<unsigned char>(hex[i])) || !std::isxdigit(static_cast<unsigned char>(hex[i + 1])))
            return {};
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

std::string GbkToUtf8(const std::string& gbk) { return Convert("GBK", "UTF-8", gbk); }
std::string Utf8ToGbkText(const std::string& utf8) { return Convert("UTF-8", "GBK", utf8); }

std::string SignWithTestKey(const std::string& hexOrText) {
    auto [digest, md] = DigestToSign(hexOrText);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(SignerKey(), nullptr);
    size_t len = 0;
    std::string sig;
    if (ctx && EVP_PKEY_sign_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
        EVP_PKEY_CTX_set_signature_md(ctx, md) == 1 &&
        EVP_PKEY_sign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(digest.data()), digest.size()) == 1) {
        sig.resize(len);
        if (EVP_PKEY_sign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                          reinterpret_cast<const unsigned char*>(digest.data()), digest.size()) != 1)
            sig.clear();
        else
            sig.resize(len);
    }
    EVP_PKEY_CTX_free(ctx);
    if (sig.empty()) throw std::runtime_error("the test key cannot sign");
    return Base64Of(sig);
}

bool VerifyTestSignature(const std::string& hexOrText, const std::string& signatureBase64) {
    auto [digest, md] = DigestToSign(hexOrText);
    const std::string sig = FromBase64(signatureBase64);
    const std::string der = FromBase64(TestSignerCertBase64());
    // d2i_X509 moves the pointer it is given, so it gets a copy and not the string's own.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    EVP_PKEY* pub = cert ? X509_get_pubkey(cert) : nullptr;
    EVP_PKEY_CTX* ctx = pub ? EVP_PKEY_CTX_new(pub, nullptr) : nullptr;
    // Each step above passes a null on when it fails, so an unreadable certificate ends here as
    // false. The free calls below accept null, which lets every path share them.
    bool ok = ctx && EVP_PKEY_verify_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
              EVP_PKEY_CTX_set_signature_md(ctx, md) == 1 &&
              EVP_PKEY_verify(ctx, reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                              reinterpret_cast<const unsigned char*>(digest.data()), digest.size()) == 1;
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(pub);
    X509_free(cert);
    return ok;
}

std::string TestSignerCertBase64() {
    static const std::string cert = [] {
        FILE* f = std::fopen(SharedPki().signerCert.c_str(), "r");
        if (!f) throw std::runtime_error("no signer certificate");
        X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
        std::fclose(f);
        unsigned char* der = nullptr;
        // With a null `der`, i2d_X509 allocates the buffer itself, and OPENSSL_free has to release
        // it after the copy. An unreadable PEM file arrives as a null `x` and is turned into the
        // same exception as a failed encoding.
        int n = x ? i2d_X509(x, &der) : -1;
        X509_free(x);
        if (n <= 0) throw std::runtime_error("the signer certificate does not encode");
        std::string bytes(reinterpret_cast<char*>(der), static_cast<size_t>(n));
        OPENSSL_free(der);
        return Base64Of(bytes);
    }();
    return cert;
}

ServiceReply JsonReply(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["emitUTF8"] = true;
    builder["indentation"] = "";
    return HttpReply(200, Json::writeString(builder, value), "Content-Type: application/json\r\n");
}

Json::Value ParseJson(const std::string& text) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value v;
    std::string errors;
    // Valid JSON that is not an object, such as an array, is answered with a null value just like
    // a syntax error, so callers can look up members without a type check.
    if (!reader->parse(text.data(), text.data() + text.size(), &v, &errors) || !v.isObject()) return Json::Value();
    return v;
}

std::string OperTimeAt(time_t t) {
    // Adding eight hours and then formatting as UTC gives UTC+8 time whatever zone the machine is
    // set to. For t = 0 the text is 0101080000: month, day, hour, minute and second, without a
    // year.
    time_t shifted = t + 8 * 3600;
    struct tm tm {};
    gmtime_r(&shifted, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return text;
}

}  // namespace qltest
