#pragma once
// An HTTPS server on 127.0.0.1 with a certificate made on the spot (for the
// given subject alternative names, valid one day, its own authority). Every
// GET is answered 200 with a fixed body, except the path set by redirect().

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

typedef struct ssl_ctx_st SSL_CTX;

namespace network_test {

class TestTlsServer {
public:
    static constexpr const char* BODY = "over tls";

    // Writes the certificate as PEM to `certificatePath`.
    explicit TestTlsServer(const std::string& certificatePath, const char* altNames = "IP:127.0.0.1");
    ~TestTlsServer();

    std::string url(const std::string& path) const;
    // A GET of `path` is answered 302 with `location`.
    void redirect(const std::string& path, const std::string& location);
    // Connections whose TLS handshake failed (the client refused us).
    int failedHandshakes() const { return _failedHandshakes; }

private:
    void _acceptLoop();
    void _serve(int fd);

    SSL_CTX* _context = nullptr;
    int _listenFd = -1;
    int _stopPipe[2] = {-1, -1};
    int _port = 0;
    std::atomic<int> _failedHandshakes{0};
    std::mutex _mutex;
    std::string _redirectPath, _redirectLocation;
    std::thread _acceptor;
};

} // namespace network_test
