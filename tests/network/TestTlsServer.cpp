/*
 * Builds a self-signed certificate in memory, publishes it as a PEM file for clients to trust, and
 * serves HTTPS with it on a loopback port. A single thread accepts, shakes hands, reads the
 * request head and sends either the fixed body or the configured redirect. The redirect pair is
 * guarded by a mutex because tests set it while that thread runs. A byte in the stop pipe ends the
 * loop between connections.
 */
#include "network/TestTlsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace network_test {

namespace {

// Passes the certificate as both issuer and subject because it signs itself. X509_add_ext() stores
// a copy, so the extension is freed here.
void addExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

} // namespace

TestTlsServer::TestTlsServer(const std::string& certificatePath, const char* altNames) {
    // OpenSSL writes with write(): a client that hung up must not kill the test.
    std::signal(SIGPIPE, SIG_IGN);
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    // Version numbers start at zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Starting an hour in the past keeps a small clock difference from making the certificate not
    // yet valid.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(certificate, name);
    // Marks the certificate as an authority, so the same file can be used as a client's CA bundle.
    addExtension(certificate, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate, NID_subject_alt_name, altNames);
    // Signing comes last because the signature covers every field and extension set above.
    X509_sign(certificate, key, EVP_sha256());

    // Only the certificate is written; the private key stays in memory.
    if (FILE* file = std::fopen(certificatePath.c_str(), "w")) {
        PEM_write_X509(file, certificate);
        std::fclose(file);
    }
    _context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(_context, certificate);
    SSL_CTX_use_PrivateKey(_context, key);
    // The context holds its own references to the certificate and key, so both can be released
    // here.
    X509_free(certificate);
    EVP_PKEY_free(key);

    _listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(_listenFd, 8);
    socklen_t length = sizeof(address);
    ::getsockname(_listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    _port = ntohs(address.sin_port);
    if (::pipe(_stopPipe) != 0) _stopPipe[0] = _stopPipe[1] = -1;
    _acceptor = std::thread([this] { _acceptLoop(); });
}

// Joining also waits for a connection still being served, since the accepting thread serves it
// itself. The context is freed after that because _serve() creates its sessions from it.
TestTlsServer::~TestTlsServer() {
    if (_stopPipe[1] >= 0) (void)!::write(_stopPipe[1], "x", 1);
    _acceptor.join();
    ::close(_listenFd);
    ::close(_stopPipe[0]);
    ::close(_stopPipe[1]);
    SSL_CTX_free(_context);
}

std::string TestTlsServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(_port) + path;
}

// Holds one redirect at a time: a second call replaces the first. Both strings change under one
// lock, so _serve() cannot pair an old path with a new location.
void TestTlsServer::redirect(const std::string& path, const std::string& location) {
    std::lock_guard<std::mutex> lock(_mutex);
    _redirectPath = path;
    _redirectLocation = location;
}

void TestTlsServer::_acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{_listenFd, POLLIN, 0}, {_stopPipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        const int fd = ::accept(_listenFd, nullptr, nullptr);
        if (fd < 0) continue;
        // One connection at a time is all the tests need.
        _serve(fd);
        ::close(fd);
    }
}

void TestTlsServer::_serve(int fd) {
    // Long enough for a client on a busy machine; a test that hangs up early
    // ends the wait anyway.
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    SSL* ssl = SSL_new(_context);
    SSL_set_fd(ssl, fd);
    // A client that rejects the certificate breaks off here, before any request is read. OpenSSL's
    // error queue belongs to the thread, so it is emptied before the next connection uses it.
    if (SSL_accept(ssl) <= 0) {
        ++_failedHandshakes;
        SSL_free(ssl);
        ERR_clear_error();
        return;
    }
    std::string request;
    char buffer[2048];
    while (request.find("\r\n\r\n") == std::string::npos) {
        const int n = SSL_read(ssl, buffer, sizeof(buffer));
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    std::string answer =
        "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + std::to_string(std::strlen(BODY)) + "\r\n\r\n" +
        BODY;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // The trailing space makes the path match exactly: "/moved" does not catch "/moved2". With
        // no redirect set, the empty path is skipped.
        if (!_redirectPath.empty() && request.starts_with("GET " + _redirectPath + " ")) {
            answer = "HTTP/1.1 302 Found\r\nConnection: close\r\nLocation: " + _redirectLocation +
                     "\r\nContent-Length: 0\r\n\r\n";
        }
    }
    SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
    // Sends the TLS closing alert, so the client can tell a finished answer from a cut connection.
    SSL_shutdown(ssl);
    SSL_free(ssl);
    ERR_clear_error();
}

} // namespace network_test
