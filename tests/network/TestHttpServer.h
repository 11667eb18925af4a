#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for the client's tests: one thread
// accepts, one thread serves each connection, every answer closes the
// connection. Routes map a path to a behaviour.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace network_test {

class TestHttpServer {
public:
    struct Route {
        enum class Kind {
            ANSWER, // answers at once
            SILENT, // reads the request and never answers
            HOLD,   // answers when release() is called
        };
        Kind kind = Kind::ANSWER;
        int status = 200;
        std::string body;
        bool chunked = false; // no Content-Length: the body comes in chunks
        std::string headers;  // extra header lines, each ending in "\r\n"
    };

    TestHttpServer();
    // Closes every connection and joins the threads.
    ~TestHttpServer();

    void route(const std::string& path, Route route);
    std::string url(const std::string& path) const;
    int port() const { return _port; }

    // Lets held requests answer.
    void release();
    int requestCount() const { return _requests; }
    // Connections whose client hung up before getting an answer.
    int abandonedCount() const { return _abandoned; }

private:
    void _acceptLoop();
    void _serve(int fd);
    bool _waitForReleaseOrHangUp(int fd);
    static void _sendAll(int fd, const std::string& data);

    int _listenFd = -1;
    int _stopPipe[2] = {-1, -1};
    int _port = 0;
    std::atomic<bool> _stopping{false};
    std::atomic<bool> _released{false};
    std::atomic<int> _requests{0};
    std::atomic<int> _abandoned{0};
    std::mutex _mutex;
    std::map<std::string, Route> _routes;
    std::vector<std::thread> _connections;
    std::thread _acceptor;
};

} // namespace network_test
