/*
 * Wraps two time-stamp libraries so that callers need not test entry pointers themselves: each
 * wrapper passes its arguments through unchanged, or answers kTsaEntryMissing when its pointer is
 * null. The two differ in lifetime. The first helper holds its library as a member and can have it
 * released early through ReleaseDllModule, while the second loads through a local object and
 * leaves the library in the process.
 */
#include "bindings/tsalibs.h"

namespace ql {

CTsaDllHelper::CTsaDllHelper() {
    m_entries.Add("InitEnvironment", m_InitEnvironment)
        .Add("ClearEnvironment", m_ClearEnvironment)
        .Add("CreateTSRequestRSA", m_CreateTSRequestRSA)
        .Add("CreateTSRequestSM2", m_CreateTSRequestSM2)
        .Add("VerifyTSValidity", m_VerifyTSValidity)
        .Add("GetTSSignBySerialNum", m_GetTSSignBySerialNum)
        .Add("GetTSSignByTime", m_GetTSSignByTime)
        .Add("GetTSSignInfo", m_GetTSSignInfo)
        .Add("CreateTSRequest", m_CreateTSRequest);
    // Registration comes first because Resolve fills the registered pointers; if the load fails
    // they all stay null.
    if (m_lib.Load("tsadll.dll")) m_entries.Resolve(m_lib);
}

int CTsaDllHelper::InitEnvironment(const char* server, int port) {
    return m_InitEnvironment ? m_InitEnvironment(server, port) : kTsaEntryMissing;
}

int CTsaDllHelper::CreateTSRequest(const unsigned char* data, int len, int a, int b, int c, char* reply,
                                   int* replyLen) {
    return m_CreateTSRequest ? m_CreateTSRequest(data, len, a, b, c, reply, replyLen) : kTsaEntryMissing;
}

int CTsaDllHelper::VerifyTSValidity(const unsigned char* data, int len, const char* reply, int replyLen) {
    return m_VerifyTSValidity ? m_VerifyTSValidity(data, len, reply, replyLen) : kTsaEntryMissing;
}

int CTsaDllHelper::GetTSSignInfo(const char* reply, unsigned char* info) {
    return m_GetTSSignInfo ? m_GetTSSignInfo(reply, info) : kTsaEntryMissing;
}

// Call this after the helper's last use, as it releases the library and does not reset the entry
// pointers.
void ReleaseDllModule(CTsaDllHelper& helper) { helper.m_lib.Free(); }

CSuresecTSAHelper::CSuresecTSAHelper() {
    port::DynLib lib;
    if (!lib.Load("SuresecTSA.dll")) return;
    // Records that the library loaded, not that its entries were found, so a wrapper can still
    // answer 404 while IsLoaded is true.
    m_loaded = true;
    EntryList()
        .Add("SetTcpServerInfo", m_SetTcpServerInfo)
        .Add("GenTokenByPlain", m_GenTokenByPlain)
        .Add("GetTokenGenerateTime", m_GetTokenGenerateTime)
        .Add("GetTokenCertificate", m_GetTokenCertificate)
        .Resolve(lib);
    // The local object goes out of scope here, so it has to give up the library for the pointers
    // just resolved to remain usable.
    lib.Leak();  // never freed: the entries stay valid for the rest of the process
}

int CSuresecTSAHelper::SetTcpServerInfo(const char* server, int a, int b) {
    return m_SetTcpServerInfo ? m_SetTcpServerInfo(server, a, b) : kTsaEntryMissing;
}

int CSuresecTSAHelper::GenTokenByPlain(const char* alg, const unsigned char* plain, int len, int flag,
                                       unsigned char* token, int* tokenLen) {
    return m_GenTokenByPlain ? m_GenTokenByPlain(alg, plain, len, flag, token, tokenLen) : kTsaEntryMissing;
}

// The missing-entry code shares the return value with the time: read as seconds, 404 would be
// 00:06:44 on 1 January 1970, so compare with kTsaEntryMissing before converting.
int64_t CSuresecTSAHelper::GetTokenGenerateTime(const unsigned char* token, int len) {
    return m_GetTokenGenerateTime ? m_GetTokenGenerateTime(token, len) : kTsaEntryMissing;
}

int CSuresecTSAHelper::GetTokenCertificate(const unsigned char* token, int len, unsigned char* cert, int* certLen) {
    return m_GetTokenCertificate ? m_GetTokenCertificate(token, len, cert, certLen) : kTsaEntryMissing;
}

}  // namespace ql
