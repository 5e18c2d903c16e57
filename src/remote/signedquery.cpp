// Signed query strings over the MD5 hexadecimal of the foundation.
#include "remote/signedquery.h"

#include <algorithm>
#include <cstring>

#include "foundation/digesthex.h"
#include "foundation/log.h"
#include "port/clock.h"
#include "port/crypto.h"

namespace ql {

int CompareSignParamKey(const SignParam& a, const SignParam& b) {
    return std::strcmp(a.key.c_str(), b.key.c_str());  // strcmp compares as unsigned char
}

CSignParamList::~CSignParamList() {
    // The secret is wiped before its strings release their memory.
    port::WipeString(m_secret.key);
    port::WipeString(m_secret.value);
}

int CSignParamList::AddParam(const SignParam& param) {
    m_entries.push_back(param);
    return 0;
}

int CSignParamList::SetSecret(const SignParam& secret) {
    // Wiped before the assignment, which may release or only partly overwrite the old buffer.
    port::WipeString(m_secret.value);
    m_secret = secret;
    return 0;
}

int CalcHash(const void* pData, int nLength, char* pszOutput) {
    int rc = CalcMD5Hex(pData, nLength, pszOutput);
    if (rc != 0) {
        GetLogHook()("CalcHash...3:%u: digest failed %d", port::TickCount(), rc);
        // Every digest failure becomes 3; the original code appears only in the log.
        return 3;
    }
    GetLogHook()("CalcHash...6:%u", port::TickCount());
    return 0;
}

// Sorts the caller's list in place, so its order is changed afterwards. Entries b=2 and a=1 with a
// secret of key k and value s give the query "a=1&b=2" and the hashed text "12s". The secret
// enters the digest but never the query.
std::string BuildSignedQuery(const std::string& signKey, CSignParamList& list) {
    auto less = [](const SignParam& a, const SignParam& b) { return CompareSignParamKey(a, b) < 0; };
    std::vector<SignParam>& entries = list.Entries();
    std::sort(entries.begin(), entries.end(), less);
    std::string query;
    for (const SignParam& p : entries) {
        if (!query.empty()) query += '&';
        query += p.key + "=" + p.value;
    }

    // The values of the entries and the secret, in the order of their keys.
    std::vector<const SignParam*> work;
    work.reserve(entries.size() + 1);
    // Pointers avoid further copies of the values; they stay valid because entries is not changed
    // from here on.
    for (const SignParam& p : entries) work.push_back(&p);
    const SignParam& secret = list.Secret();
    // upper_bound places the secret after any entries with an equal key.
    work.insert(std::upper_bound(work.begin(), work.end(), &secret,
                                 [](const SignParam* a, const SignParam* b) { return CompareSignParamKey(*a, *b) < 0; }),
                &secret);
    std::string joined;
    for (const SignParam* p : work) joined += p->value;
    char digest[64] = {};
    CalcHash(joined.data(), static_cast<int>(joined.size()), digest);
    // The joined text contains the secret value, so it is wiped once hashed.
    port::WipeString(joined);

    query += "&" + signKey + "=" + digest;
    return query;
}

}  // namespace ql
