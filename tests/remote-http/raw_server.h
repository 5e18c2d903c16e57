// A raw-socket HTTP fake on 127.0.0.1: it records each request byte for byte (request line,
// header lines in their order, body) and answers with scripted bytes, optionally over TLS, so
// tests see exactly what went on the wire.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qltest {

struct RawReply {
    std::string bytes;  // sent once the request has been read
    int stallMs = 0;    // then the connection stays open and silent this long
};

// A reply of the given status with a body and a Content-Length.
RawReply HttpReply(int status, const std::string& body, const std::string& extraHeaders = {});

class RawHttpServer {
public:
    // Connections are answered with the replies in turn; the last one answers every later
    // connection. With certificate and key files the server speaks TLS.
    explicit RawHttpServer(std::vector<RawReply> replies, const std::string& certFile = {},
                           const std::string& keyFile = {});
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>" (or https) followed by `path`.
    std::string Url(const std::string& path) const;
    std::vector<std::string> Requests() const;
    int Connections() const { return connections_.load(); }

private:
    void Serve();
    void Handle(int fd, const RawReply& reply);

    std::vector<RawReply> replies_;
    void* tls_ = nullptr;  // SSL_CTX
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// The request's lines up to the empty line (without CR LF), and the body after it.
std::vector<std::string> HeaderLines(const std::string& request);
std::string Body(const std::string& request);

}  // namespace qltest
