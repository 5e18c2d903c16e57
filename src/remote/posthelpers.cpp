/*
 * Sends synchronous HTTP POST requests in several fixed variants. Each public posting function
 * except the URL dispatcher fills a small style record and hands it to one shared routine, which
 * parses the URL, builds the headers, posts, logs and judges the status. The dispatcher picks a
 * variant by the URL's scheme. No state is kept between calls, and the outcome comes back as a
 * bool, with details only in the log.
 */
#include "remote/posthelpers.h"

#include <cctype>
#include <exception>

#include "foundation/log.h"
#include "port/clock.h"
#include "port/files.h"
#include "port/http.h"

namespace ql {
namespace {

constexpr char kAgent[] = "TimeStampServer";
constexpr char kFormType[] = "Content-Type: application/x-www-form-urlencoded\r\n";
constexpr char kJsonType[] = "Content-Type: application/json\r\n";
constexpr char kTimeStampQueryType[] = "Content-Type: application/timestamp-query\r\n";

// What tells one member from another.
struct PostStyle {
    const char* name;         // for the log
    const char* agent;        // "" for none
    const char* contentType;  // the Content-Type line, "" for none
    bool withLength;          // writes the Content-Length line
    bool secure;              // the secure flag set (TLS)
    bool keepReplyOnFailure;  // the reply file stays after a status other than 200
};

// Checks run before any traffic: first the URL, then the body. After that the transport failure is
// tested before the status, since a status means something only when a reply arrived. Exceptions
// raised inside the try block end as false.
bool PostWithStyle(const PostStyle& style, const std::string& url, const std::string& user,
                   const std::string& password, const void* body, int bodyLength,
                   const std::string& replyFile) {
    LogHookProc log = GetLogHook();
    try {
        port::HttpPostRequest request;
        if (!port::ParseUrl(url, request.url)) {
            // The URL text itself stays out of this line, because the loggable form is made from a
            // parsed URL.
            log("%s...1:%u: the URL cannot be parsed", style.name, port::TickCount());
            return false;
        }
        const std::string where = port::UrlForLog(request.url);
        // A null body is fine with length 0. A negative length must stop here, as the cast to
        // size_t further down would turn it into a huge count.
        if (bodyLength < 0 || (bodyLength > 0 && !body)) {
            log("%s...1:%u: no body of length %d for %s", style.name, port::TickCount(), bodyLength,
                where.c_str());
            return false;
        }
        // The Host line gets the parsed host, and the length written is the same bodyLength that
        // is posted.
        request.headerBlock =
            BuildPostHeaderBlock(style.contentType, style.withLength, bodyLength, request.url.host);
        request.agent = style.agent;
        request.secure = style.secure;
        request.user = user;
        request.password = password;
        request.body = body;
        request.bodyLength = static_cast<size_t>(bodyLength);
        request.replyFile = replyFile;
        log("%s...2:%u: POST %s, %d bytes", style.name, port::TickCount(), where.c_str(), bodyLength);

        port::HttpPostResult result = port::Post(request);
        if (result.failure != port::HttpFailure::None) {
            // The precision caps the message at 1024 characters.
            OutputDebugPrintf("%s: %s: %.1024s", style.name, where.c_str(), result.message.c_str());
            log("%s...6:%u: %s: %s", style.name, port::TickCount(), where.c_str(), result.message.c_str());
            return false;
        }
        // Only 200 counts as success; 201 or 204, for example, takes the failure path below.
        if (result.status == 200) {
            log("%s...10:%u: status 200", style.name, port::TickCount());
            return true;
        }
        log("%s...10:%u: status %ld from %s", style.name, port::TickCount(), result.status, where.c_str());
        // Reached only after a completed exchange, so a transport failure never deletes the file.
        // Styles that keep it let the caller read the body sent with the error status.
        if (!style.keepReplyOnFailure) port::DeleteFile(replyFile);
        return false;
    } catch (const std::exception& e) {
        OutputDebugPrintf("%s: %.1024s", style.name, e.what());
        log("%s...error:%u: %.1024s", style.name, port::TickCount(), e.what());
        return false;
    } catch (...) {
        // Catches whatever does not derive from std::exception, so that it does not reach the
        // caller either.
        log("%s...error:%u: unknown exception", style.name, port::TickCount());
        return false;
    }
}

}  // namespace

const char* ContentTypeLineForSelector(int selector) {
    switch (selector) {
        case kPostTextPlain:
            return "Content-Type: text/plain\r\n";
        case kPostJson:
            return kJsonType;
        case kPostMultipartFormData:
            return "Content-Type: multipart/form-data\r\n";
        case kPostFormUrlEncoded:
            return kFormType;
        default:
            // An empty string rather than null, because the result is turned into a std::string
            // when the header block is built.
            return "";
    }
}

// The content type must bring its own line end, since it is appended unchanged; an empty one adds
// nothing. With length 12 and withLength set, the third line after Accept and the type is
// "Content-Length: 12".
std::string BuildPostHeaderBlock(const std::string& contentTypeLine, bool withLength, int bodyLength,
                                 const std::string& host) {
    std::string block = "Accept: */*\r\n";
    block += contentTypeLine;
    if (withLength) block += "Content-Length: " + std::to_string(bodyLength) + "\r\n";
    block += "Character-Encoding: binary\r\n";
    block += "Host: " + host + "\r\n";
    block += "Connection: Keep-Alive\r\n";
    // The second line end forms the empty line that closes the block, so a new header has to be
    // added above this one.
    block += "Pragma: no-cache\r\n\r\n";
    return block;
}

bool PostDataByHttpsEx(const std::string& url, const std::string& user, const std::string& password,
                       const void* body, int bodyLength, const std::string& replyFile, int selector) {
    // The three flags at the end are, in order, withLength, secure and keepReplyOnFailure; the
    // same order holds in the styles below.
    const PostStyle style{
        "PostDataByHttpsEx", kAgent, ContentTypeLineForSelector(selector), true, true, false};
    return PostWithStyle(style, url, user, password, body, bodyLength, replyFile);
}

bool PostData(const std::string& url, const std::string& user, const std::string& password, const void* body,
              int bodyLength, const std::string& replyFile) {
    // The empty agent is passed on to the request as it is.
    const PostStyle style{"PostData", "", kFormType, true, false, false};
    return PostWithStyle(style, url, user, password, body, bodyLength, replyFile);
}

bool PostDataByHttps(const std::string& url, const std::string& user, const std::string& password,
                     const void* body, int bodyLength, const std::string& replyFile) {
    // The last flag keeps the reply file after another status, so its presence does not prove
    // success; go by the return value.
    const PostStyle style{"PostDataByHttps", kAgent, kJsonType, true, true, true};
    return PostWithStyle(style, url, user, password, body, bodyLength, replyFile);
}

bool PostDataByHttp11(const std::string& url, const std::string& user, const std::string& password,
                      const void* body, int bodyLength, const std::string& replyFile) {
    const PostStyle style{"PostDataByHttp11", "", kFormType, true, false, true};
    return PostWithStyle(style, url, user, password, body, bodyLength, replyFile);
}

bool PostDataByHttp_TimeStampQuery(const std::string& url, const std::string& user,
                                   const std::string& password, const void* body, int bodyLength,
                                   const std::string& replyFile) {
    // TLS is off in this style whatever scheme the URL has: the flag comes from the style, not
    // from the URL.
    const PostStyle style{"PostDataByHttp_TimeStampQuery", kAgent, kTimeStampQueryType, true, false, false};
    return PostWithStyle(style, url, user, password, body, bodyLength, replyFile);
}

bool PostDataByHttps_Form(const std::string& url, const std::string& user, const std::string& password,
                          const void* body, int bodyLength, const std::string& replyFile) {
    // The one style without a Content-Length line in its header block; the body length still
    // reaches the transport through the request.
    const PostStyle style{"PostDataByHttps_Form", kAgent, kFormType, false, true, false};
    return PostWithStyle(style, url, user, password, body, bodyLength, replyFile);
}

bool PostDataByHttp_Form(const std::string& url, const std::string& user, const std::string& password,
                         const void* body, int bodyLength, const std::string& replyFile) {
    const PostStyle style{"PostDataByHttp_Form", kAgent, kFormType, true, false, false};
    return PostWithStyle(style, url, user, password, body, bodyLength, replyFile);
}

bool UrlHasScheme(const std::string& url, const char* schemePrefix) {
    size_t n = std::char_traits<char>::length(schemePrefix);
    if (url.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != schemePrefix[i]) return false;
    }
    return true;
}

bool PostDataByUrl(const std::string& url, const std::string& user, const std::string& password,
                   const void* body, int bodyLength, const std::string& replyFile) {
    // An https URL cannot match here: its fifth character is "s" where the prefix has ":". The
    // order of the two tests is therefore free.
    if (UrlHasScheme(url, "http://"))
        return PostDataByHttp_TimeStampQuery(url, user, password, body, bodyLength, replyFile);
    if (UrlHasScheme(url, "https://"))
        return PostDataByHttpsEx(url, user, password, body, bodyLength, replyFile, kPostNoContentType);
    GetLogHook()("PostDataByUrl...1:%u: neither an http nor an https URL", port::TickCount());
    return false;
}

}  // namespace ql
