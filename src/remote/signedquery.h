// Signed query strings: the request parameters of the services that authenticate a request by a
// digest over its parameter values and an application secret. A client fills a CSignParamList,
// sets the secret, and BuildSignedQuery renders "k1=v1&k2=v2...&<sign key>=<MD5>" with the keys in
// ascending byte order; the digest is the upper-case MD5 hexadecimal of the values of the entries
// and the secret, sorted together by key, joined without separators. Nothing is percent-encoded.
// The secret never enters the query, a log line or the list's copy on the stack after it goes.
#pragma once

#include <string>
#include <vector>

namespace ql {

// One request parameter (8-bit texts in the system's code page).
struct SignParam {
    std::string key;
    std::string value;
};

// The keys' order: byte by byte as unsigned values up to the first NUL, as strcmp compares.
// Negative, 0 or positive.
int CompareSignParamKey(const SignParam& a, const SignParam& b);

class CSignParamList {
public:
    CSignParamList() = default;
    ~CSignParamList();
    CSignParamList(const CSignParamList&) = delete;
    CSignParamList& operator=(const CSignParamList&) = delete;

    // Appends a copy of the pair. Answers 0.
    int AddParam(const SignParam& param);
    // Replaces the secret pair, which joins the digest and never the query. Answers 0.
    int SetSecret(const SignParam& secret);

    std::vector<SignParam>& Entries() { return m_entries; }
    const std::vector<SignParam>& Entries() const { return m_entries; }
    const SignParam& Secret() const { return m_secret; }

private:
    std::vector<SignParam> m_entries;
    SignParam m_secret;
};

// The query text without a leading "?": the entries sorted by key (the list is left sorted;
// equal keys keep no defined order), "&", `signKey`, "=" and the digest. A digest that cannot be
// made leaves the value after "=" empty.
std::string BuildSignedQuery(const std::string& signKey, CSignParamList& list);

// MD5 of `nLength` bytes appended to the text in `pszOutput` (already NUL-terminated, room for 33
// more bytes) as upper-case hexadecimal. 0 ok; 3 hashing failed (also a bad argument). The codes
// 1 (no crypto provider) and 2 (no hash object) of the platform's digest API do not occur here.
int CalcHash(const void* pData, int nLength, char* pszOutput);

}  // namespace ql
