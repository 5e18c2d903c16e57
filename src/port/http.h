// HTTP client: what WinInet (CInternetSession, CHttpConnection, CHttpFile) and AfxParseURL gave
// the POST helpers, over libcurl.
//
// Contract the helpers rely on, and what this layer does in its place:
// - ParseUrl splits an absolute http or https URL into scheme, host, port (the scheme's default
//   when the URL names none) and the object path with its query, as AfxParseURL did. Anything
//   else (no scheme, another scheme, no host, a bad port) does not parse.
// - The object path keeps the URL's bytes, except those that cannot stand in a request target:
//   a space, the quotation mark, square brackets and bytes from 0x80 become %XX; control bytes
//   do not parse. "%" and "+" stay as written (a caller's own escapes pass through).
// - Post sends one POST. The request line carries the object path as ParseUrl made it (no
//   further re-encoding); the header block is the caller's text of CR LF lines, sent in its order and
//   nothing more: no Expect, no Content-Type or Accept of libcurl's own, a User-Agent only when an
//   agent is named, no cookies, no redirects followed, HTTP/1.1 only. libcurl adds a
//   Content-Length line only when the block has none (a body needs its length on the wire).
// - Credentials are given to the connection only when a user is named; they are sent when the
//   server asks for them (a 401 challenge), as WinInet did.
// - TLS (https) always checks the peer's certificate and host name against the CA file or folder
//   of the settings "HttpCaFile" and "HttpCaFolder" (default: the system's); there is no switch
//   that turns the checks off.
// - Time-outs and limits the original left to the platform come from the settings:
//   "HttpConnectTimeoutSeconds" (30), the low-speed abort "HttpLowSpeedBytesPerSecond" (1) over
//   "HttpLowSpeedSeconds" (60), and "HttpMaxReplyBytes" (64 MiB). A caller with a stall rule of
//   its own (the watchdog of the threaded POST) drops the low-speed abort; the connect time-out
//   and the reply limit stay.
// - The reply body is streamed into the reply file (created 0600, O_NOFOLLOW, truncated) as it
//   arrives, whatever the status is; a complete exchange with an empty body leaves an empty file;
//   a failure before any reply leaves the file untouched. The body is never held in memory whole.
// - The watchdog of the threaded POST cancels a transfer through a flag and follows its progress
//   through a byte count; both may be shared with another thread.
// - Get sends one GET as OpenURL did for the signing roads that fetch a reply by address: no
//   agent, no extra header, no cache; redirects (301, 302, 303, 307, 308) are followed as WinInet
//   did, at most "HttpMaxRedirects" (10) hops, each hop's address parsed again, never from https
//   back to http; TLS checks as above. Only the first `maxBytes` bytes of the final reply's body
//   are kept (the rest is not read), held in memory: a caller names a small cap.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ql::port {

enum class UrlScheme { Http, Https };

struct Url {
    UrlScheme scheme = UrlScheme::Http;
    std::string host;    // as written (an IPv6 literal keeps its brackets)
    uint16_t port = 0;   // the scheme's default (80, 443) when the URL names none
    std::string object;  // path and query as written (see above), "/" when the URL has no path
};

// AfxParseURL: false when the text is not an absolute http or https URL with a host.
bool ParseUrl(std::string_view text, Url& url);

// "scheme://host/path" without port, query or credentials: what a log line may show of a URL.
std::string UrlForLog(const Url& url);

struct HttpPostRequest {
    Url url;
    std::string agent;        // User-Agent; empty: none
    std::string headerBlock;  // "Name: value\r\n" lines, ending with an empty line
    // TLS by the caller's flag set (INTERNET_FLAG_SECURE), as WinInet did whatever the URL's
    // scheme; an https URL is never sent in the clear, whatever the flag.
    bool secure = false;
    std::string user;  // empty: no credentials
    std::string password;
    const void* body = nullptr;
    size_t bodyLength = 0;
    std::string replyFile;
    // Optional: the transfer ends (as failed) soon after the flag becomes true.
    const std::atomic<bool>* cancel = nullptr;
    // Optional: reply body bytes written to the reply file so far.
    std::atomic<uint32_t>* received = nullptr;
    // False: no low-speed abort; the caller watches the transfer itself (through `received`) and
    // ends it through `cancel`.
    bool lowSpeedAbort = true;
};

enum class HttpFailure {
    None,       // a status was read and the body written whole
    Connect,    // no connection (name lookup, refused, TLS handshake or certificate check)
    Send,       // the request could not be sent
    Receive,    // the exchange broke off after the request went out (includes time-outs)
    Cancelled,  // the cancel flag ended it
    TooLarge,   // the reply exceeded "HttpMaxReplyBytes"
    ReplyFile,  // the reply file could not be created or written
    Redirect,   // a redirect refused: https to http, too many hops, no usable address
    Internal    // the HTTP client could not be set up
};

struct HttpPostResult {
    HttpFailure failure = HttpFailure::Internal;
    long status = 0;             // the final status code; 0 when none was read
    bool replyFileMade = false;  // the reply file was created (or truncated) by this call
    std::string message;         // what went wrong, for the log (no URL, header or body in it)
};

// Sends one POST and streams the reply body into request.replyFile.
HttpPostResult Post(const HttpPostRequest& request);

struct HttpGetRequest {
    Url url;
    size_t maxBytes = 0;  // the body bytes kept; a longer body is cut there
    const std::atomic<bool>* cancel = nullptr;
    // False: a redirect is the final reply, as the POST takes it (the web-signature road).
    bool followRedirects = true;
};

struct HttpGetResult {
    HttpFailure failure = HttpFailure::Internal;  // TooLarge is never given: the body is cut
    long status = 0;       // the final reply's status; 0 when none was read
    std::string body;      // at most maxBytes bytes of the final reply's body
    bool cut = false;      // the body was longer than maxBytes
    int redirects = 0;     // hops followed
    std::string message;   // what went wrong, for the log (no URL in it)
};

// Sends one GET (following redirects as above) and keeps the start of the final reply's body.
HttpGetResult Get(const HttpGetRequest& request);

}  // namespace ql::port
