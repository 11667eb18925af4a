/*
 * Accepts loopback connections on one thread and hands each to a thread of its own, which reads a
 * request head, looks its path up in the routes and answers, waits or hangs up. The test thread
 * changes routes under a mutex and talks to the waiting threads through atomic flags and counters.
 * A pipe is polled next to the sockets, so one byte written by the destructor wakes every blocked
 * thread.
 */
#include "network/TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

namespace network_test {

TestHttpServer::TestHttpServer() {
    _listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(_listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname() below reads back which one it was.
    address.sin_port = 0;
    ::bind(_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(_listenFd, 16);
    socklen_t length = sizeof(address);
    ::getsockname(_listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    _port = ntohs(address.sin_port);
    if (::pipe(_stopPipe) != 0) _stopPipe[0] = _stopPipe[1] = -1;
    // Started last because the loop uses the listening socket and the pipe at once.
    _acceptor = std::thread([this] { _acceptLoop(); });
}

// The byte is not read by anyone, so the pipe stays readable and wakes all pollers. The acceptor
// is joined first, after which `_connections` can no longer grow; the descriptors are closed once
// no thread uses them.
TestHttpServer::~TestHttpServer() {
    _stopping = true;
    if (_stopPipe[1] >= 0) (void)!::write(_stopPipe[1], "x", 1);
    _acceptor.join();
    for (std::thread& connection : _connections) connection.join();
    ::close(_listenFd);
    ::close(_stopPipe[0]);
    ::close(_stopPipe[1]);
}

void TestHttpServer::route(const std::string& path, Route route) {
    std::lock_guard<std::mutex> lock(_mutex);
    _routes[path] = std::move(route);
}

std::string TestHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(_port) + path;
}

void TestHttpServer::release() { _released = true; }

void TestHttpServer::_acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{_listenFd, POLLIN, 0}, {_stopPipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int fd = ::accept(_listenFd, nullptr, nullptr);
        if (fd < 0) continue;
        // Only this thread touches the list until the destructor joins it.
        _connections.emplace_back([this, fd] {
            _serve(fd);
            ::close(fd);
        });
    }
}

// Returns without an answer if the client sends nothing for a second, hangs up, or the server
// stops. A request counts only once its whole head has arrived.
void TestHttpServer::_serve(int fd) {
    std::string request;
    char buffer[4096];
    // Searches everything received so far, since the blank line may be split between two reads.
    while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {_stopPipe[0], POLLIN, 0}};
        if (::poll(fds, 2, 1000) <= 0 || fds[1].revents) return;
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) return;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    ++_requests;
    std::istringstream line(request.substr(0, request.find("\r\n")));
    std::string method, path;
    line >> method >> path;

    Route route;
    {
        // Copies the route so that the lock is not held while waiting or sending.
        std::lock_guard<std::mutex> lock(_mutex);
        auto it = _routes.find(path);
        if (it == _routes.end()) route = Route{Route::Kind::ANSWER, 404, "not here", false, ""};
        else route = it->second;
    }
    if (route.kind == Route::Kind::SILENT || route.kind == Route::Kind::HOLD) {
        // SILENT shares the wait with HOLD but leaves without an answer even after release().
        if (!_waitForReleaseOrHangUp(fd) || route.kind == Route::Kind::SILENT) return;
    }

    std::string head = "HTTP/1.1 " + std::to_string(route.status) + " Status\r\nConnection: close\r\n" + route.headers;
    if (route.chunked) {
        _sendAll(fd, head + "Transfer-Encoding: chunked\r\n\r\n");
        // A body of 40000 bytes goes out as chunks of 16384, 16384 and 7232, with the hexadecimal
        // sizes 4000, 4000 and 1c40; the empty chunk afterwards ends the body.
        const std::size_t chunk = 16 * 1024;
        for (std::size_t at = 0; at < route.body.size(); at += chunk) {
            const std::string piece = route.body.substr(at, chunk);
            std::ostringstream size;
            size << std::hex << piece.size();
            _sendAll(fd, size.str() + "\r\n" + piece + "\r\n");
        }
        _sendAll(fd, "0\r\n\r\n");
    } else {
        _sendAll(fd, head + "Content-Length: " + std::to_string(route.body.size()) + "\r\n\r\n" + route.body);
    }
}

bool TestHttpServer::_waitForReleaseOrHangUp(int fd) {
    char buffer[256];
    while (!_stopping) {
        if (_released) return true;
        pollfd fds[2] = {{fd, POLLIN, 0}, {_stopPipe[0], POLLIN, 0}};
        // The short timeout is what notices release(), which sets a flag and wakes no descriptor.
        const int ready = ::poll(fds, 2, 10);
        if (ready <= 0) continue;
        if (fds[1].revents) return false;
        if (fds[0].revents) {
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            // Zero bytes means the client closed the connection; further bytes from a live client
            // are dropped.
            if (n <= 0) {
                ++_abandoned;
                return false;
            }
        }
    }
    return false;
}

void TestHttpServer::_sendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
        // connection into an error instead of SIGPIPE.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

} // namespace network_test
