// The HTTP POST helpers: one small synchronous family through which every request to a remote
// service goes (time-stamp authorities, certificate services, QR-code, mobile and web signing).
//
// Every member takes (url, user, password, body, body length, reply file), posts the body with a
// fixed block of request headers, streams the reply body into the reply file and answers true
// only for status 200. The members differ in the agent name, the Content-Type line, the
// Content-Length line, TLS, and whether the reply file is kept after another status:
//
//   member                         agent             Content-Type       length  TLS  not 200
//   PostDataByHttpsEx              TimeStampServer   by selector        yes     yes  deleted
//   PostData                       -                 form               yes     no   deleted
//   PostDataByHttps                TimeStampServer   JSON               yes     yes  kept
//   PostDataByHttp11               -                 form               yes     no   kept
//   PostDataByHttp_TimeStampQuery  TimeStampServer   timestamp-query    yes     no   deleted
//   PostDataByHttps_Form           TimeStampServer   form               no      yes  deleted
//   PostDataByHttp_Form            TimeStampServer   form               yes     no   deleted
//
// A URL that does not parse, or a failure before the reply, answers false and leaves the reply
// file untouched. Log lines name the URL's scheme, host and path only.
#pragma once

#include <string>

namespace ql {

// Content-type selector of PostDataByHttpsEx.
enum PostContentType {
    kPostNoContentType = 1,
    kPostTextPlain = 2,
    kPostJson = 3,
    kPostMultipartFormData = 4,
    kPostFormUrlEncoded = 5
};

// The Content-Type line of a selector ("" for 1 and for any value not listed).
const char* ContentTypeLineForSelector(int selector);

// The additional request headers in their order: Accept, the Content-Type line (may be ""), a
// Content-Length line when asked, Character-Encoding, Host (no port), Connection, Pragma, and the
// empty line that ends the block.
std::string BuildPostHeaderBlock(const std::string& contentTypeLine, bool withLength, int bodyLength,
                                 const std::string& host);

bool PostDataByHttpsEx(const std::string& url, const std::string& user, const std::string& password,
                       const void* body, int bodyLength, const std::string& replyFile, int selector);
bool PostData(const std::string& url, const std::string& user, const std::string& password, const void* body,
              int bodyLength, const std::string& replyFile);
bool PostDataByHttps(const std::string& url, const std::string& user, const std::string& password,
                     const void* body, int bodyLength, const std::string& replyFile);
bool PostDataByHttp11(const std::string& url, const std::string& user, const std::string& password,
                      const void* body, int bodyLength, const std::string& replyFile);
bool PostDataByHttp_TimeStampQuery(const std::string& url, const std::string& user,
                                   const std::string& password, const void* body, int bodyLength,
                                   const std::string& replyFile);
bool PostDataByHttps_Form(const std::string& url, const std::string& user, const std::string& password,
                          const void* body, int bodyLength, const std::string& replyFile);
bool PostDataByHttp_Form(const std::string& url, const std::string& user, const std::string& password,
                         const void* body, int bodyLength, const std::string& replyFile);

// True when the URL starts with `schemePrefix` ("http://" or "https://"), letters compared
// without regard to case: how a URL's road is chosen (never by "https" somewhere in the text).
bool UrlHasScheme(const std::string& url, const char* schemePrefix);

// Chooses the member by the URL's scheme (case-insensitive prefix): "http://" goes to
// PostDataByHttp_TimeStampQuery, "https://" to PostDataByHttpsEx with selector 1 (no
// Content-Type); anything else answers false and sends nothing.
bool PostDataByUrl(const std::string& url, const std::string& user, const std::string& password,
                   const void* body, int bodyLength, const std::string& replyFile);

}  // namespace ql
