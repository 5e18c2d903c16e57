/*
 * Runs a small HTTP or HTTPS server on its own thread. Start sets up TLS, opens the socket and
 * launches Serve, which hands one connection at a time to Handle. Handle reads a request through
 * Stream, records it, takes a reply from the handler or the script and writes it with the pauses
 * asked for. The mutex guards the recorded requests and the release flag; the condition variable
 * lets the destructor cut holds and pauses short. The free functions at the end take recorded
 * requests apart.
 */
#include "support/services/fake_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include "support/services/test_pki.h"

namespace qltest {
namespace {

// One connection's byte stream, plain or TLS.
class Stream {
public:
    Stream(int fd, SSL_CTX* ctx) : fd_(fd) {
        if (ctx) {
            ssl_ = SSL_new(ctx);
            SSL_set_fd(ssl_, fd);
            if (SSL_accept(ssl_) != 1) ok_ = false;
        }
    }
    ~Stream() {
        if (ssl_) {
            // A closing alert is sent only on a session whose handshake succeeded.
            if (ok_) SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
    }
    bool Ok() const { return ok_; }
    // Reads what is there within `ms`; 0 at the end or on time-out.
    long Read(char* buf, size_t size, int ms) {
        // Bytes that TLS has already decrypted sit in the SSL object, where poll on the socket
        // cannot see them. Without the SSL_pending test the rest of a record would seem to be
        // missing until more data came.
        if (!ssl_ || SSL_pending(ssl_) == 0) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, ms) <= 0) return 0;
        }
        if (ssl_) {
            int n = SSL_read(ssl_, buf, static_cast<int>(size));
            return n > 0 ? n : 0;
        }
        ssize_t n = ::recv(fd_, buf, size, 0);
        return n > 0 ? n : 0;
    }
    void Write(const std::string& bytes) {
        if (bytes.empty()) return;
        if (ssl_) {
            SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
        } else {
            size_t off = 0;
            while (off < bytes.size()) {
                // send may take only part of the bytes, so the loop goes on from the offset.
                // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
                ssize_t n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
                if (n <= 0) return;
                off += static_cast<size_t>(n);
            }
        }
    }

private:
    int fd_;
    SSL* ssl_ = nullptr;
    bool ok_ = true;
};

size_t ContentLength(const std::string& head) {
    for (const std::string& line : HeaderLines(head)) {
        // Header names are compared without regard to case. 15 is the length of "Content-Length:",
        // and strtoul skips the blank after it; a request without the header counts as having no
        // body.
        if (strncasecmp(line.c_str(), "Content-Length:", 15) == 0)
            return std::strtoul(line.c_str() + 15, nullptr, 10);
    }
    return 0;
}

// A socket listening on 127.0.0.1 at a port of the system's choice.
int ListenOnLoopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0 from the zeroed structure, which asks the kernel for a free one;
    // getsockname below reads back which it chose.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("the fake service cannot listen on 127.0.0.1");
    port = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

// The empty line that ends the head is added after extraHeaders, so each extra header must bring
// its own CR LF.
ServiceReply HttpReply(int status, const std::string& body, const std::string& extraHeaders) {
    ServiceReply r;
    r.bytes = "HTTP/1.1 " + std::to_string(status) +
              " Status\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" +
              extraHeaders + "\r\n" + body;
    return r;
}

ServerTls TestCaTls() {
    const TestPki& pki = SharedPki();
    return ServerTls{pki.serverCert, pki.serverKey};
}

FakeService::FakeService(std::vector<ServiceReply> script, const ServerTls& tls) : script_(std::move(script)) {
    Start(tls);
}

FakeService::FakeService(Handler handler, const ServerTls& tls) : handler_(std::move(handler)) { Start(tls); }

void FakeService::Start(const ServerTls& tls) {
    // SSL_write has no counterpart to MSG_NOSIGNAL, so the signal is ignored for the whole
    // process.
    std::signal(SIGPIPE, SIG_IGN);  // a client that gives up closes its end under a write
    if (!tls.certFile.empty()) {
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, tls.certFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx, tls.keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("TLS set-up of the fake service failed");
        tls_ = ctx;
    }
    // The socket listens before the thread starts, so the port is known when the constructor
    // returns, and a client that connects at once waits in the backlog.
    listenFd_ = ListenOnLoopback(port_);
    thread_ = std::thread([this] { Serve(); });
}

FakeService::~FakeService() {
    {
        // stop_ is atomic, yet it is set under the mutex: otherwise a waiter that had just tested
        // its condition could miss the notification and sleep on.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    released_.notify_all();
    if (thread_.joinable()) thread_.join();
    ::close(listenFd_);
    // Freed only after the join, because the server's thread makes its sessions from this context.
    if (tls_) SSL_CTX_free(static_cast<SSL_CTX*>(tls_));
}

std::string FakeService::Url(const std::string& path) const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> FakeService::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void FakeService::Release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The flag is not set back, so one call also lets through each later held reply.
        releasedFlag_ = true;
    }
    released_.notify_all();
}

bool FakeService::Pause(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    // wait_for returns the condition's value, so a time-out gives true here and a stop gives
    // false. A wake-up from Release() leaves the condition false and the pause runs on.
    return !released_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
}

void FakeService::Serve() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The short poll bounds how long an idle server takes to notice stop_.
        if (::poll(&p, 1, 20) <= 0) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // The old value is passed on, so the first connection has index 0. A connection whose TLS
        // handshake fails is counted as well and uses up a script entry, though it leaves no
        // recorded request.
        Handle(fd, connections_++);
        ::close(fd);
    }
}

void FakeService::Handle(int fd, int index) {
    Stream stream(fd, static_cast<SSL_CTX*>(tls_));
    if (!stream.Ok()) return;
    std::string request;
    char buf[4096];
    size_t headEnd = std::string::npos;
    // A client that never completes its request holds the server for about 1.5 seconds at most;
    // what has arrived by then is recorded and answered as it stands.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
        if (headEnd == std::string::npos) {
            headEnd = request.find("\r\n\r\n");
            // headEnd points past the empty line. With the separator at offset 76 it becomes 80,
            // and with a Content-Length of 5 reading ends once 85 bytes are there.
            if (headEnd != std::string::npos) headEnd += 4;
        }
        if (headEnd != std::string::npos &&
            request.size() >= headEnd + ContentLength(request.substr(0, headEnd)))
            break;
        long n = stream.Read(buf, sizeof buf, 50);
        if (n > 0) request.append(buf, static_cast<size_t>(n));
    }
    {
        // Recorded before any reply byte goes out, so a test that has its answer finds the request
        // in Requests(). The lock ends with this block, as the handler and the waits below must
        // run without it.
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
    }
    ServiceReply reply;
    if (handler_) {
        reply = handler_(request);
    } else if (!script_.empty()) {
        // The index is capped at the last entry: with two replies, connections 0, 1, 2 and 3 get
        // entries 0, 1, 1 and 1.
        reply = script_[std::min<size_t>(static_cast<size_t>(index), script_.size() - 1)];
    }
    if (reply.hold) {
        std::unique_lock<std::mutex> lock(mutex_);
        released_.wait(lock, [this] { return releasedFlag_ || stop_.load(); });
    }
    if (reply.delayMs > 0 && !Pause(reply.delayMs)) return;
    stream.Write(reply.bytes);
    for (const std::string& part : reply.moreParts) {
        if (!Pause(reply.partGapMs)) return;
        stream.Write(part);
    }
    // The result does not matter here: after the stall or a stop the connection is closed either
    // way.
    Pause(reply.stallMs);
}

// The kernel completes connections from the backlog by itself, so a client connects and then waits
// for an answer that does not come.
SilentListener::SilentListener() { fd_ = ListenOnLoopback(port_); }

SilentListener::~SilentListener() { ::close(fd_); }

std::string SilentListener::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string RequestLine(const std::string& request) { return request.substr(0, request.find("\r\n")); }

std::string RequestTarget(const std::string& request) {
    std::string line = RequestLine(request);
    size_t first = line.find(' ');
    if (first == std::string::npos) return {};
    size_t last = line.rfind(' ');
    // Cutting between the first and the last space keeps raw spaces in the target: "GET /a b
    // HTTP/1.1" gives "/a b". With a single space the rest of the line is the target.
    return last > first ? line.substr(first + 1, last - first - 1) : line.substr(first + 1);
}

std::vector<std::string> HeaderLines(const std::string& request) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < request.size()) {
        size_t end = request.find("\r\n", pos);
        // An empty line ends the head; a last line without its CR LF is left out.
        if (end == std::string::npos || end == pos) break;
        lines.push_back(request.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

std::string Body(const std::string& request) {
    size_t end = request.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : request.substr(end + 4);
}

}  // namespace qltest
