// The fake-service helper every service test builds on: an HTTP or HTTPS server on 127.0.0.1 in
// the test process that records each request byte for byte as it came on the wire (request line
// with its raw query, header lines in their order, body) and answers from a script or a handler:
// a status and body, a delay, a reply sent in parts with pauses, silence, or a hold that the test
// releases. Connections are served one at a time, in the order they arrive. A SilentListener is a
// socket that listens and never accepts (a connection is made by the kernel, nothing answers).
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qltest {

struct ServiceReply {
    std::string bytes;  // sent once the request has been read (nothing when empty)
    int stallMs = 0;    // then the connection stays open and silent this long
    // Sent after `bytes`, each after a pause of `partGapMs`: a reply that trickles in.
    std::vector<std::string> moreParts = {};
    int partGapMs = 0;
    int delayMs = 0;     // silence between the request and the first byte
    bool hold = false;   // no byte goes out until the test calls Release() (or the server stops)
};

// A reply of the given status with a body, a Content-Length and "Connection: close".
ServiceReply HttpReply(int status, const std::string& body, const std::string& extraHeaders = {});

// The certificate chain and key a server speaks TLS with; empty: plain HTTP.
struct ServerTls {
    std::string certFile, keyFile;
};
// The test CA's certificate for localhost and 127.0.0.1 (see test_pki.h).
ServerTls TestCaTls();

class FakeService {
public:
    using Handler = std::function<ServiceReply(const std::string& request)>;

    // Connections are answered with the replies in turn; the last one answers every later one.
    explicit FakeService(std::vector<ServiceReply> script, const ServerTls& tls = {});
    // Each request is answered by the handler (called on the server's thread).
    explicit FakeService(Handler handler, const ServerTls& tls = {});
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>" (or https) followed by `path`.
    std::string Url(const std::string& path) const;
    // Every request as its bytes came, in order of arrival.
    std::vector<std::string> Requests() const;
    int Connections() const { return connections_.load(); }
    // Lets held replies go out (those waiting now and every later one).
    void Release();

private:
    void Start(const ServerTls& tls);
    void Serve();
    void Handle(int fd, int index);
    bool Pause(int ms);  // false when the server is stopping

    std::vector<ServiceReply> script_;
    Handler handler_;
    void* tls_ = nullptr;  // SSL_CTX
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool releasedFlag_ = false;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// A socket on 127.0.0.1 that listens and never accepts.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int Port() const { return port_; }
    std::string Url(const std::string& path) const;

private:
    int fd_ = -1;
    int port_ = 0;
};

// Parts of a recorded request: the request line ("POST /path?raw=query HTTP/1.1"), the target it
// names as sent, the lines up to the empty line (without CR LF, the request line first), and the
// body after the empty line.
std::string RequestLine(const std::string& request);
std::string RequestTarget(const std::string& request);
std::vector<std::string> HeaderLines(const std::string& request);
std::string Body(const std::string& request);

}  // namespace qltest
