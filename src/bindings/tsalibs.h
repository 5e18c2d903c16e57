// Bindings of the two time-stamp client libraries: "tsadll.dll" (libtsadll.so, a time-stamp
// server of its own protocol) and "SuresecTSA.dll" (libSuresecTSA.so, SM3 time-stamp tokens).
// Both are found by the sibling search (own folder, the settings' sibling folder, the system).
// A missing library or entry makes the wrapper answer 404 without a call.
//
// tsadll entries in record order (int answers, 0 = success):
//   InitEnvironment(server address, port)
//   ClearEnvironment()                                   looked up, never called
//   CreateTSRequestRSA, CreateTSRequestSM2               looked up, never called
//   VerifyTSValidity(data, data length, reply, reply length)
//   GetTSSignBySerialNum, GetTSSignByTime                looked up, never called
//   GetTSSignInfo(reply, information record of kTsSignInfoSize bytes; its bytes from 68 hold the
//                 stamp time as NUL-terminated text)
//   CreateTSRequest(data, data length, 0, 1, 0, reply buffer, int* reply length in/out); the
//                 reply is NUL-terminated base64 text of a TimeStampResp
// SuresecTSA entries in record order:
//   SetTcpServerInfo(server text, number, number)
//   GenTokenByPlain("SM3", plain data, length, 1, token buffer, int* token length in/out)
//   GetTokenGenerateTime(token, token length) -> 64-bit seconds since 1970
//   GetTokenCertificate(token, token length, certificate buffer, int* certificate length in/out)
#pragma once

#include <cstdint>

#include "bindings/binding.h"
#include "port/dynlib.h"

namespace ql {

constexpr int kTsaEntryMissing = 404;
constexpr int kTsSignInfoSize = 1024;
constexpr int kTsSignInfoTimeOffset = 68;

extern "C" {
typedef int (*InitEnvironment_Fn)(const char*, int);
typedef int (*CreateTSRequest_Fn)(const unsigned char*, int, int, int, int, char*, int*);
typedef int (*VerifyTSValidity_Fn)(const unsigned char*, int, const char*, int);
typedef int (*GetTSSignInfo_Fn)(const char*, unsigned char*);
typedef int (*SetTcpServerInfo_Fn)(const char*, int, int);
typedef int (*GenTokenByPlain_Fn)(const char*, const unsigned char*, int, int, unsigned char*, int*);
typedef int64_t (*GetTokenGenerateTime_Fn)(const unsigned char*, int);
typedef int (*GetTokenCertificate_Fn)(const unsigned char*, int, unsigned char*, int*);
typedef int (*TsaUnusedFn)();
}

class CTsaDllHelper {
public:
    CTsaDllHelper();  // loads the library and looks the entries up
    ~CTsaDllHelper() = default;
    CTsaDllHelper(const CTsaDllHelper&) = delete;
    CTsaDllHelper& operator=(const CTsaDllHelper&) = delete;
    bool IsLoaded() const { return m_lib.IsLoaded(); }

    int InitEnvironment(const char* server, int port);
    int CreateTSRequest(const unsigned char* data, int len, int a, int b, int c, char* reply, int* replyLen);
    int VerifyTSValidity(const unsigned char* data, int len, const char* reply, int replyLen);
    int GetTSSignInfo(const char* reply, unsigned char* info);

    friend void ReleaseDllModule(CTsaDllHelper& helper);

private:
    port::DynLib m_lib;
    InitEnvironment_Fn m_InitEnvironment = nullptr;
    TsaUnusedFn m_ClearEnvironment = nullptr;
    TsaUnusedFn m_CreateTSRequestRSA = nullptr;
    TsaUnusedFn m_CreateTSRequestSM2 = nullptr;
    VerifyTSValidity_Fn m_VerifyTSValidity = nullptr;
    TsaUnusedFn m_GetTSSignBySerialNum = nullptr;
    TsaUnusedFn m_GetTSSignByTime = nullptr;
    GetTSSignInfo_Fn m_GetTSSignInfo = nullptr;
    CreateTSRequest_Fn m_CreateTSRequest = nullptr;
    EntryList m_entries;
};

void ReleaseDllModule(CTsaDllHelper& helper);

// Its library stays loaded for the rest of the process once loaded (it is never freed).
class CSuresecTSAHelper {
public:
    CSuresecTSAHelper();
    CSuresecTSAHelper(const CSuresecTSAHelper&) = delete;
    CSuresecTSAHelper& operator=(const CSuresecTSAHelper&) = delete;
    bool IsLoaded() const { return m_loaded; }

    int SetTcpServerInfo(const char* server, int a, int b);
    int GenTokenByPlain(const char* alg, const unsigned char* plain, int len, int flag, unsigned char* token,
                        int* tokenLen);
    int64_t GetTokenGenerateTime(const unsigned char* token, int len);
    int GetTokenCertificate(const unsigned char* token, int len, unsigned char* cert, int* certLen);

private:
    bool m_loaded = false;
    SetTcpServerInfo_Fn m_SetTcpServerInfo = nullptr;
    GenTokenByPlain_Fn m_GenTokenByPlain = nullptr;
    GetTokenGenerateTime_Fn m_GetTokenGenerateTime = nullptr;
    GetTokenCertificate_Fn m_GetTokenCertificate = nullptr;
};

}  // namespace ql
