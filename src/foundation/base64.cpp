/*
 * Turns bytes into Base64 text and back. Encoding splits three bytes into four 6-bit indexes of
 * kAlphabet and pads the remainder; decoding maps each character through ValueOf and collects
 * groups of four. The two must agree on the alphabet's order, since one is the inverse of the
 * other.
 */
#include "foundation/base64.h"

namespace ql {
namespace {

const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int ValueOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string Base64Encode(const void* data, size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        // For "Man" (77, 97, 110) the indexes are 19, 22, 5 and 46, which spell "TWFu".
        unsigned b0 = p[i], b1 = p[i + 1], b2 = p[i + 2];
        out += kAlphabet[b0 >> 2];
        out += kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        out += kAlphabet[((b1 & 15) << 2) | (b2 >> 6)];
        out += kAlphabet[b2 & 63];
    }
    // The missing low bits of the last index are zero: "M" alone gives 19 and 16, so "TQ==".
    if (size - i == 1) {
        unsigned b0 = p[i];
        out += kAlphabet[b0 >> 2];
        out += kAlphabet[(b0 & 3) << 4];
        out += "==";
    } else if (size - i == 2) {
        unsigned b0 = p[i], b1 = p[i + 1];
        out += kAlphabet[b0 >> 2];
        out += kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        out += kAlphabet[(b1 & 15) << 2];
        out += '=';
    }
    return out;
}

std::string Base64EncodeString(const std::string& bytes) { return Base64Encode(bytes.data(), bytes.size()); }

std::string Base64Decode(const char* text, size_t count) {
    std::string out;
    if (!text) return out;
    out.reserve(count / 4 * 3 + 3);
    int group[4];
    int k = 0;
    for (size_t i = 0; i < count; ++i) {
        int v = ValueOf(text[i]);
        if (v < 0) break;  // "=" and every character outside the alphabet end the decoding
        group[k++] = v;
        if (k == 4) {
            out += static_cast<char>((group[0] << 2) | (group[1] >> 4));
            out += static_cast<char>(((group[1] & 15) << 4) | (group[2] >> 2));
            out += static_cast<char>(((group[2] & 3) << 6) | group[3]);
            k = 0;
        }
    }
    // A single leftover character holds only six bits and yields nothing. "TWE=" leaves 19, 22 and
    // 4, which give 77 and 97, "Ma"; the unused low bits are dropped without a check that they are
    // zero.
    if (k >= 2) out += static_cast<char>((group[0] << 2) | (group[1] >> 4));
    if (k == 3) out += static_cast<char>(((group[1] & 15) << 4) | (group[2] >> 2));
    return out;
}

std::string Base64DecodeString(const std::string& text) { return Base64Decode(text.data(), text.size()); }

}  // namespace ql
