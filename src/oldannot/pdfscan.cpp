#include "oldannot/pdfscan.h"

#include <climits>
#include <cstring>
#include <locale>
#include <stdexcept>

#include <boost/regex.hpp>

#include "foundation/log.h"

namespace ql::oldannot {
namespace {

// The expressions, compiled once; a compiled expression may be used by many threads at once.
// \d is the ASCII digits whatever the process's locale.

boost::regex Compile(const char* pattern) {
    boost::regex re;
    re.imbue(std::locale::classic());
    re.assign(pattern, boost::regex::perl);
    return re;
}

const boost::regex& ByteRangeExpression() {
    static const boost::regex re = Compile("/ByteRange\\r*\\n* *\\[(?>\\r*\\n* *\\d+)+\\r*\\n* *\\]");
    return re;
}
const boost::regex& FieldNameExpression() {
    static const boost::regex re = Compile("Digital_Signature_\\d*");
    return re;
}
const boost::regex& ProtectPosExpression() {
    static const boost::regex re = Compile("VNSpecialInfo\\(\\d*");
    return re;
}

// Every match of `re`, whose matches all begin with `literal`, from the start and each after the
// last: the literal is found with memmem and the expression tried there, so that the search costs
// one pass over the bytes. The same matches as a plain search.
template <typename OnMatch>
void ForEachMatch(ScanBytes bytes, const char* literal, const boost::regex& re, OnMatch&& onMatch) {
    const char* begin = reinterpret_cast<const char*>(bytes.data);
    const char* end = begin + bytes.size;
    const size_t literalSize = std::strlen(literal);
    const char* p = begin;
    while (p < end) {
        const void* at = ::memmem(p, static_cast<size_t>(end - p), literal, literalSize);
        if (!at) return;
        p = static_cast<const char*>(at);
        boost::cmatch m;
        bool found = false;
        try {
            found = boost::regex_search(p, end, m, re, boost::match_default | boost::match_continuous);
        } catch (const std::runtime_error&) {
            GetLogHook()("%s...an expression gave up at offset %lld", "pdfscan", static_cast<long long>(p - begin));
        }
        if (found && m[0].second > p) {
            onMatch(m[0].first, m[0].second);
            p = m[0].second;
        } else {
            ++p;
        }
    }
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// atoi in 64 bits: leading white space, a sign, digits up to the first other character;
// saturating instead of overflowing.
long long AtoiLL(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsSpace(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        int d = s[i] - '0';
        if (v > (LLONG_MAX - d) / 10) return negative ? LLONG_MIN : LLONG_MAX;
        v = v * 10 + d;
    }
    return negative ? -v : v;
}

int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 15;
}

constexpr size_t kMaxContainerBytes = 16u << 20;

}  // namespace

void ForEachByteRangeArray(ScanBytes bytes, const std::function<void(std::string_view)>& onArray) {
    ForEachMatch(bytes, "/ByteRange", ByteRangeExpression(), [&](const char* first, const char* last) {
        std::string_view match(first, static_cast<size_t>(last - first));
        onArray(match.substr(match.find('[')));
    });
}

long long CountSignatureFieldNames(ScanBytes bytes) {
    long long n = 0;
    ForEachMatch(bytes, "Digital_Signature_", FieldNameExpression(), [&](const char*, const char*) { ++n; });
    return n;
}

int LastProtectPosition(ScanBytes bytes) {
    std::string_view last;
    bool found = false;
    ForEachMatch(bytes, "VNSpecialInfo(", ProtectPosExpression(), [&](const char* first, const char* end) {
        last = std::string_view(first, static_cast<size_t>(end - first));
        found = true;
    });
    if (!found) return 0;
    long long v = AtoiLL(Trim(last.substr(last.find('(') + 1)));
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

ByteRangeFields ReadByteRangeFields(std::string_view arrayText) {
    // Each cut takes the part before the first blank as field i and the trimmed rest as the
    // remaining text and field i + 1; without a blank, field i is empty and the rest stays.
    std::string_view fields[4];
    std::string_view rest = arrayText;
    for (int i = 0; i < 3; ++i) {
        size_t blank = rest.find(' ');
        if (blank == std::string_view::npos) {
            fields[i] = {};
        } else {
            fields[i] = Trim(rest.substr(0, blank));
            rest = Trim(rest.substr(blank + 1));
        }
        fields[i + 1] = rest;
    }
    return {AtoiLL(fields[1]), AtoiLL(fields[2]), AtoiLL(fields[3])};
}

bool RangesInside(const ByteRangeFields& f, size_t size) {
    const long long n = static_cast<long long>(size);
    return f.a >= 0 && f.c >= 0 && f.b <= n && f.a <= n && f.b - f.a >= 2 && f.c <= n - f.b;
}

bool ReadWindowContainer(ScanBytes bytes, const ByteRangeFields& f, std::vector<uint8_t>& container) {
    container.clear();
    if (!RangesInside(f, bytes.size)) return false;
    const unsigned char* window = bytes.data + f.a + 1;
    const size_t chars = static_cast<size_t>(f.b - f.a - 2);
    auto byteAt = [&](size_t k) { return static_cast<uint8_t>(HexValue(window[2 * k]) * 16 + HexValue(window[2 * k + 1])); };
    if (chars < 4) return false;
    const uint8_t first = byteAt(1);
    size_t total = 0;
    if (first < 0x80) {
        total = 2 + first;
    } else if (first == 0x80) {
        total = chars / 2;  // indefinite: the parser finds the end-of-contents
    } else if (first <= 0x83) {
        const size_t n = first & 0x7F;
        if (chars < 2 * (2 + n)) return false;
        size_t length = 0;
        for (size_t i = 0; i < n; ++i) length = (length << 8) | byteAt(2 + i);
        total = 2 + n + length;
    } else {
        return false;
    }
    if (total * 2 > chars || total > kMaxContainerBytes) return false;
    container.resize(total);
    for (size_t k = 0; k < total; ++k) container[k] = byteAt(k);
    return true;
}

}  // namespace ql::oldannot
