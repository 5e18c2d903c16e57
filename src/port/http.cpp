/*
 * Sends one HTTP POST whose reply body streams into a file, and runs GETs whose body stays in
 * memory up to a limit, both over libcurl's easy interface. ParseUrl turns text into a Url with a
 * separate host, port and escaped request target, and Post and Get depend on that split when they
 * set up a handle. While curl_easy_perform runs, the callbacks get a per-transfer struct on the
 * caller's stack, where they leave the cause of a stop for the caller to read afterwards. Post
 * reports a redirect as it came; Get follows redirects itself, so that every new address passes
 * through ParseUrl and the scheme check. The only state shared between calls is the once-only
 * start of libcurl.
 */
#include "port/http.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cctype>
#include <memory>
#include <mutex>
#include <vector>

#include "port/files.h"
#include "port/settings.h"

namespace ql::port {
namespace {

// The casts to unsigned char matter: std::tolower is undefined for a negative char, and URLs and
// header lines may hold 8-bit bytes.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

// Works byte by byte, so a UTF-8 host name passes through its bytes from 0x80 up. Spaces,
// controls, quotes and backslashes fail, and so does a colon, which ParseUrl has already taken as
// the start of the port.
bool IsHostChar(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '%' || c >= 0x80;
}

// Bytes that cannot stand on a request line: controls (CR, LF, NUL, ...) and DEL.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Zero is accepted as a setting; only a negative value falls back to `def`. What zero means is up
// to the user of the value: a low-speed limit of 0 turns libcurl's check off, while
// HttpMaxReplyBytes at 0 makes OnBody refuse the first byte.
long PositiveSetting(std::string_view name, long def) {
    long v = SettingInt(name, def);
    return v >= 0 ? v : def;
}

// Shared by Post and Get, so whichever runs first starts libcurl and a concurrent call waits until
// that is done.
std::once_flag g_curlInit;

// State of one Post, reached by the callbacks through their user pointer; it has to stay in place
// until curl_easy_perform returns. When fileResponse differs from responsesSeen, the file holds
// nothing yet or the body of an earlier response.
struct Transfer {
    const HttpPostRequest* request = nullptr;
    File file;
    bool fileMade = false;
    int responsesSeen = 0;  // status lines read (a 401 challenge is followed by a second one)
    int fileResponse = 0;   // the response whose body the file holds
    unsigned long long written = 0;
    unsigned long long maxBytes = 0;
    HttpFailure failure = HttpFailure::None;
};

// libcurl hands over one whole header line per call, the status line included, so a line starting
// with "HTTP/" marks a new response. Any return other than n would abort the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    if (StartsWithNoCase(std::string_view(data, n), "HTTP/")) ++t->responsesSeen;
    return n;
}

// Makes the reply file ready for the body of the current response. The file is opened on first
// need, so a connection that fails before any body arrives leaves a file already at that path
// untouched. The seek is needed because ftruncate does not move the write position: after 500
// bytes of a first body, the next write would land at offset 500 behind a gap of zeros.
bool StartReplyFile(Transfer& t) {
    if (!t.file.IsOpen()) {
        if (!t.file.Open(t.request->replyFile, File::Mode::CreateTruncate)) return false;
        t.fileMade = true;
    } else {
        // A second response (after an authentication challenge) replaces the first one's body.
        if (::ftruncate(t.file.Fd(), 0) != 0 || t.file.Seek(0, SEEK_SET) != 0) return false;
    }
    t.fileResponse = t.responsesSeen;
    t.written = 0;
    return true;
}

// Returning less than n makes libcurl stop with CURLE_WRITE_ERROR, which does not tell the causes
// apart, so `failure` is set before each return of 0.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    // True for the first bytes of each response with a body. With a challenge and its answer,
    // responsesSeen is 2 while fileResponse is still 1, so the file is emptied before the second
    // body goes in.
    if (t->fileResponse != t->responsesSeen || !t->file.IsOpen()) {
        if (!StartReplyFile(*t)) {
            t->failure = HttpFailure::ReplyFile;
            return 0;
        }
    }
    // Checked before writing, so the file never grows past maxBytes. With a limit of 100 and 90
    // bytes written, a block of 10 still fits and one of 11 is refused whole.
    if (t->written + n > t->maxBytes) {
        t->failure = HttpFailure::TooLarge;
        return 0;
    }
    if (!t->file.WriteAll(data, n)) {
        t->failure = HttpFailure::ReplyFile;
        return 0;
    }
    t->written += n;
    // The caller's counter is only added to: bytes of a body that a later response replaces stay
    // counted, although `written` starts again at 0.
    if (t->request->received) t->request->received->fetch_add(static_cast<uint32_t>(n));
    return n;
}

// libcurl calls this during the transfer, also while no data moves, so a cancel takes effect on a
// stalled connection too. A non-zero return ends the transfer with CURLE_ABORTED_BY_CALLBACK.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->request->cancel && t->request->cancel->load()) {
        t->failure = HttpFailure::Cancelled;
        return 1;
    }
    return 0;
}

// Maps a libcurl error to the failure reported to the caller. Whatever is not listed counts as
// Receive, time-outs and CURLE_WRITE_ERROR included, which is why Post and Get look at what their
// callbacks recorded before they ask here.
HttpFailure Classify(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return HttpFailure::Connect;
        case CURLE_SEND_ERROR:
            return HttpFailure::Send;
        case CURLE_FILESIZE_EXCEEDED:
            return HttpFailure::TooLarge;
        case CURLE_ABORTED_BY_CALLBACK:
            return HttpFailure::Cancelled;
        default:
            return HttpFailure::Receive;
    }
}

// libcurl's list of header lines: the caller's block in its order, plus empty entries that keep
// libcurl from adding lines of its own. "Host:" before the caller's Host line keeps that line
// where the caller put it (libcurl otherwise moves it up behind the request line).
struct HeaderList {
    // libcurl does not copy this list when it is set as CURLOPT_HTTPHEADER, so the HeaderList must
    // live until the transfer is over.
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    bool Add(const std::string& line) {
        // curl_slist_append copies the text and answers null when memory runs out, leaving the old
        // list intact. `list` is therefore replaced only on success, and the destructor can still
        // free what was there.
        curl_slist* next = curl_slist_append(list, line.c_str());
        if (!next) return false;
        list = next;
        return true;
    }
};

// Splits the block at CR LF and drops empty lines: "A: 1", a blank line and "B: 2" give two
// entries. False means that memory ran out.
bool BuildHeaders(const std::string& block, HeaderList& headers) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < block.size()) {
        size_t end = block.find("\r\n", pos);
        if (end == std::string::npos) end = block.size();
        if (end > pos) lines.emplace_back(block.substr(pos, end - pos));
        // After a last line without CR LF this steps past the end of the block, which ends the
        // loop.
        pos = end + 2;
    }
    bool hasHost = false, hasType = false, hasAccept = false, hasExpect = false;
    for (const auto& line : lines) {
        hasHost |= StartsWithNoCase(line, "Host:");
        hasType |= StartsWithNoCase(line, "Content-Type:");
        hasAccept |= StartsWithNoCase(line, "Accept:");
        hasExpect |= StartsWithNoCase(line, "Expect:");
    }
    if (hasHost && !headers.Add("Host:")) return false;
    if (!hasType && !headers.Add("Content-Type:")) return false;
    if (!hasAccept && !headers.Add("Accept:")) return false;
    if (!hasExpect && !headers.Add("Expect:")) return false;
    for (const auto& line : lines) {
        if (!headers.Add(line)) return false;
    }
    return true;
}


// The peer and host checks (never off), the CA file or folder of the settings, the connect limit.
// The strings must outlive the transfer.
void ApplyTlsAndConnectTimeout(CURL* h, const std::string& caFile, const std::string& caFolder) {
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate names the host being connected to; the peer check
    // alone accepts any certificate with a valid chain.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // With both settings empty, libcurl's own default CA store stays in use.
    if (!caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
    if (!caFolder.empty()) curl_easy_setopt(h, CURLOPT_CAPATH, caFolder.c_str());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, PositiveSetting("HttpConnectTimeoutSeconds", 30));
}

// Where a connection goes: scheme, host and port; the request target is set apart as built.
std::string ConnectionTarget(const Url& url, bool secure) {
    return std::string(secure ? "https://" : "http://") + url.host + ":" + std::to_string(url.port) + "/";
}

// One hop of a GET: the body's first bytes kept in memory, the rest not read.
struct GetTransfer {
    const HttpGetRequest* request = nullptr;
    std::string body;
    bool cut = false;
    bool cancelled = false;
};

// Keeps at most request->maxBytes bytes. The body never exceeds that limit, so the subtraction
// cannot wrap. With a limit of 100 and 90 bytes held, a block of 30 adds 10 and sets `cut`; a
// block of exactly 10 fits and does not.
size_t OnGetBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<GetTransfer*>(user);
    size_t n = size * count;
    size_t room = t->request->maxBytes - t->body.size();
    if (n > room) {
        t->body.append(data, room);
        t->cut = true;
        return 0;  // the rest is not read: the transfer ends here
    }
    t->body.append(data, n);
    return n;
}

int OnGetProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<GetTransfer*>(user);
    if (t->request->cancel && t->request->cancel->load()) {
        t->cancelled = true;
        return 1;
    }
    return 0;
}

// A Location value made absolute against the address it answered (RFC 3986 reference resolution,
// through libcurl's URL parser); the text as it stands when it cannot be resolved.
std::string ResolveLocation(const Url& base, const char* location) {
    std::string absolute = location;
    CURLU* u = curl_url();
    if (!u) return absolute;
    std::string baseText = std::string(base.scheme == UrlScheme::Https ? "https://" : "http://") + base.host + ":" +
                           std::to_string(base.port) + base.object;
    char* text = nullptr;
    if (curl_url_set(u, CURLUPART_URL, baseText.c_str(), CURLU_PATH_AS_IS | CURLU_ALLOW_SPACE) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, location, CURLU_PATH_AS_IS | CURLU_ALLOW_SPACE) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK && text) {
        // Copied before curl_free releases the text. If a step above failed, the raw value is
        // returned, and ParseUrl then refuses it unless it is an absolute http or https address.
        absolute = text;
    }
    curl_free(text);
    curl_url_cleanup(u);
    return absolute;
}

// The differences between these codes concern the method of the next request, and Get only sends
// GET, so they are treated alike. Other 3xx codes, such as 304, are final answers.
bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// Builds the result in a local Url and moves it out at the end, so `url` is unchanged when the
// answer is false. The scheme is required and sets the default port, which an explicit port
// overrides.
bool ParseUrl(std::string_view text, Url& url) {
    Url out;
    size_t rest = 0;
    if (StartsWithNoCase(text, "http://")) {
        out.scheme = UrlScheme::Http;
        out.port = 80;
        rest = 7;
    } else if (StartsWithNoCase(text, "https://")) {
        out.scheme = UrlScheme::Https;
        out.port = 443;
        rest = 8;
    } else {
        return false;
    }
    size_t authorityEnd = text.find_first_of("/?#", rest);
    if (authorityEnd == std::string_view::npos) authorityEnd = text.size();
    std::string_view authority = text.substr(rest, authorityEnd - rest);
    // User information before "@" is not used: credentials travel as separate arguments.
    size_t at = authority.rfind('@');
    // The last "@" counts, so for "a@b@host" everything up to "host" is dropped.
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);

    std::string_view host, port;
    // A bracketed IPv6 address has colons of its own, so the port is looked for only behind the
    // closing bracket. The brackets stay part of `host`, since ConnectionTarget needs them to
    // build a valid address.
    if (!authority.empty() && authority.front() == '[') {
        size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return false;
            port = after.substr(1);
            if (port.empty()) return false;
        }
        for (char c : host.substr(1, host.size() - 2)) {
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
        }
        if (host.size() <= 2) return false;
    } else {
        size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            port = authority.substr(colon + 1);
            // A colon with no digits after it is refused rather than read as the default port.
            if (port.empty()) return false;
        }
        if (host.empty()) return false;
        for (char c : host) {
            if (!IsHostChar(static_cast<unsigned char>(c))) return false;
        }
    }
    if (!port.empty()) {
        // Five digits at most keep `value` at or below 99999, so it cannot overflow before the
        // range check. Leading zeros count as digits: "00080" is port 80, "000080" is refused.
        if (port.size() > 5) return false;
        unsigned value = 0;
        for (char c : port) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value == 0 || value > 65535) return false;
        out.port = static_cast<uint16_t>(value);
    }
    out.host.assign(host);

    std::string_view object = text.substr(authorityEnd);
    if (object.empty() || object.front() != '/') out.object = "/";
    for (char c : object) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u == ' ' || u == '"' || u == '[' || u == ']' || u >= 0x80) {
            // A space cannot stand on the request line; the others are not valid in a request
            // target (the cloud data list carries a quoted value in brackets, texts may carry
            // 8-bit characters), so they go as %XX. Every other byte, "%" and "+" included, goes
            // as written.
            static const char kHex[] = "0123456789ABCDEF";
            out.object += '%';
            // High half first, then the low half: byte 0xE9 becomes "%E9" and a space "%20".
            out.object += kHex[u >> 4];
            out.object += kHex[u & 0x0F];
        } else if (IsControl(u)) {
            return false;  // CR, LF and other controls would split the request
        } else {
            out.object += c;
        }
    }
    url = std::move(out);
    return true;
}

std::string UrlForLog(const Url& url) {
    std::string path = url.object.substr(0, url.object.find_first_of("?#"));
    return std::string(url.scheme == UrlScheme::Https ? "https://" : "http://") + url.host + path;
}

// Blocks until the exchange ends, fails or is cancelled. The two early returns set only a message,
// so `failure` keeps the value HttpPostResult starts with.
HttpPostResult Post(const HttpPostRequest& request) {
    HttpPostResult result;
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        result.message = "the HTTP client could not be started";
        return result;
    }
    HeaderList headers;
    if (!BuildHeaders(request.headerBlock, headers)) {
        result.message = "no memory for the request headers";
        return result;
    }

    Transfer transfer;
    transfer.request = &request;
    transfer.maxBytes =
        static_cast<unsigned long long>(PositiveSetting("HttpMaxReplyBytes", 64L * 1024 * 1024));

    // Either the flag or the scheme is enough for TLS; the flag can raise an http address to https
    // but not lower an https one.
    const bool secure = request.secure || request.url.scheme == UrlScheme::Https;
    const std::string target = ConnectionTarget(request.url, secure);
    const std::string caFile = Setting("HttpCaFile");
    const std::string caFolder = Setting("HttpCaFolder");
    static const char kEmpty[] = "";
    char errorText[CURL_ERROR_SIZE] = {};

    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    // Keeps libcurl from using signals for its time-outs, which would affect the whole process and
    // its other threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_URL, target.c_str());
    // Sends the target exactly as ParseUrl built it. Taken from the URL option instead, a path
    // such as "/a/../b" would be shortened by libcurl first.
    curl_easy_setopt(h, CURLOPT_REQUEST_TARGET, request.url.object.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // libcurl keeps only the pointer, so the body must stay valid until curl_easy_perform returns.
    // A null pointer would make it fetch the body through its read callback, hence the empty
    // string for a request without one.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body ? request.body : kEmpty);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body ? request.bodyLength : 0));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
    if (!request.agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, request.agent.c_str());
    if (!request.user.empty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, request.user.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, request.password.c_str());
        // More than one method: libcurl asks first and answers the server's challenge.
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    }
    ApplyTlsAndConnectTimeout(h, caFile, caFolder);
    // No limit is set on the total time, so a slow but steady transfer may run on. By default one
    // that stays under 1 byte a second for 60 seconds is ended, and Classify reports that as
    // Receive.
    if (request.lowSpeedAbort) {
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, PositiveSetting("HttpLowSpeedBytesPerSecond", 1));
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, PositiveSetting("HttpLowSpeedSeconds", 60));
    }
    // Stops early when the server announces a length above the limit; a reply without an announced
    // length is caught by the count in OnBody.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.maxBytes));
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    // libcurl leaves the progress callback uncalled by default, and cancelling depends on it.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    CURLcode code = curl_easy_perform(h);
    long status = 0;
    // Read on failure too, where it stays 0 if no response arrived.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    result.status = status;

    // Success here means that the exchange completed, not that the server agreed: a 404 or 500
    // also ends with CURLE_OK, and its body is in the reply file. Callers have to look at
    // `status`.
    if (code == CURLE_OK) {
        // A complete exchange with an empty body still leaves an (empty) reply file.
        if (!transfer.file.IsOpen() && !StartReplyFile(transfer)) {
            result.failure = HttpFailure::ReplyFile;
            result.message = "the reply file cannot be created";
        } else {
            result.failure = HttpFailure::None;
        }
    } else {
        // The callback's own record goes first: a reply that is too large arrives as
        // CURLE_WRITE_ERROR, which Classify would turn into Receive.
        result.failure = transfer.failure != HttpFailure::None ? transfer.failure : Classify(code);
        result.message = curl_easy_strerror(code);
        if (result.failure == HttpFailure::TooLarge) result.message = "the reply exceeds HttpMaxReplyBytes";
        if (result.failure == HttpFailure::ReplyFile) result.message = "the reply file cannot be written";
        if (errorText[0]) result.message += std::string(": ") + errorText;
    }
    transfer.file.Close();
    // Can be true together with a failure, when the file holds only part of a reply; the file is
    // not removed here.
    result.replyFileMade = transfer.fileMade;
    return result;
}

// Runs one request per turn of the loop until an answer is final or something fails. On failure
// `status` and `redirects` describe how far the chain got.
HttpGetResult Get(const HttpGetRequest& request) {
    HttpGetResult result;
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    const std::string caFile = Setting("HttpCaFile");
    const std::string caFolder = Setting("HttpCaFolder");
    const long maxRedirects = PositiveSetting("HttpMaxRedirects", 10);
    Url url = request.url;
    for (;;) {
        // Handle and transfer are made anew for every hop, so the body of a redirect is dropped
        // and maxBytes applies to each response separately.
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
        if (!curl) {
            result.failure = HttpFailure::Internal;
            result.message = "the HTTP client could not be started";
            return result;
        }
        GetTransfer transfer;
        transfer.request = &request;
        const std::string target = ConnectionTarget(url, url.scheme == UrlScheme::Https);
        char errorText[CURL_ERROR_SIZE] = {};
        CURL* h = curl.get();
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_URL, target.c_str());
        curl_easy_setopt(h, CURLOPT_REQUEST_TARGET, url.object.c_str());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // followed below, hop by hop
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        ApplyTlsAndConnectTimeout(h, caFile, caFolder);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, PositiveSetting("HttpLowSpeedBytesPerSecond", 1));
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, PositiveSetting("HttpLowSpeedSeconds", 60));
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnGetBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnGetProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

        CURLcode code = curl_easy_perform(h);
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        result.status = status;
        // A body cut at maxBytes ends as CURLE_WRITE_ERROR by OnGetBody's own choice and counts as
        // success; `cut` tells it from a real write error.
        if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && transfer.cut)) {
            result.failure = transfer.cancelled ? HttpFailure::Cancelled : Classify(code);
            result.message = curl_easy_strerror(code);
            if (errorText[0]) result.message += std::string(": ") + errorText;
            return result;
        }
        curl_header* location = nullptr;
        // A redirect status without a Location header falls through and is returned as the final
        // answer. The header found belongs to the curl handle, so its value has to be used before
        // this turn of the loop ends.
        if (request.followRedirects && IsRedirect(status) && curl_easy_header(h, "Location", 0, CURLH_HEADER, -1, &location) == CURLHE_OK &&
            location && location->value) {
            Url next;
            // Checked before the hop is counted: with a limit of 10, ten redirects are followed
            // and the eleventh fails. A limit of 0 refuses the first.
            if (result.redirects >= maxRedirects) {
                result.failure = HttpFailure::Redirect;
                result.message = "too many redirects";
                return result;
            }
            if (!ParseUrl(ResolveLocation(url, location->value), next)) {
                result.failure = HttpFailure::Redirect;
                result.message = "a redirect to an address that does not parse";
                return result;
            }
            // Going from http to https is allowed; once on https, the chain cannot drop back to an
            // unencrypted connection.
            if (url.scheme == UrlScheme::Https && next.scheme != UrlScheme::Https) {
                result.failure = HttpFailure::Redirect;
                result.message = "a redirect from https to http refused";
                return result;
            }
            ++result.redirects;
            // The new address is also the base against which the next relative Location is
            // resolved.
            url = std::move(next);
            continue;
        }
        result.failure = HttpFailure::None;
        result.body = std::move(transfer.body);
        result.cut = transfer.cut;
        return result;
    }
}

}  // namespace ql::port
