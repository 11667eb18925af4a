#pragma once
// What an HTTP GET is asked with, what it answers, and the handle its owner
// keeps to cancel it (HttpClient.h makes requests).

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace eng {

struct HttpRequestOptions {
    // Seconds allowed for connecting (TCP and TLS).
    float connectTimeout = 10;
    // Seconds allowed for the whole request, answer included.
    float totalTimeout = 30;
    // The longest body accepted, in bytes (after content decoding). Big enough
    // for banner pictures; a longer answer fails with BODY_TOO_LARGE.
    std::size_t maxBodySize = 8 * 1024 * 1024;
};

struct HttpResponse {
    enum class Error {
        NONE,
        BAD_URL,        // malformed, or a scheme other than http and https
        CONNECTION,     // no connection, or it broke
        TLS,            // the TLS handshake failed, e.g. an untrusted certificate
        TIMEOUT,        // the connect or total time-out ran out
        BODY_TOO_LARGE, // the answer was longer than maxBodySize
        HTTP_STATUS,    // an answer arrived with a status outside 200–299
    };

    // True when an answer arrived with a status of 200–299.
    bool succeeded = false;
    // The answer's status; 0 when no answer was taken (every error but
    // HTTP_STATUS).
    int statusCode = 0;
    // The answer's body (also for HTTP_STATUS); empty otherwise.
    std::string body;
    Error error = Error::NONE;
    // A readable reason for the error, empty on success.
    std::string errorMessage;
};

using HttpCompletion = std::function<void(const HttpResponse&)>;

namespace detail {
// Shared by the handle, the client's worker and the completion task. The
// completion is touched on the main thread only; the worker reads the request
// and the cancelled flag.
struct HttpRequestState {
    std::string url;
    HttpRequestOptions options;
    std::string caBundle;
    HttpCompletion completion;
    std::atomic<bool> cancelled{false};
    bool finished = false;
};
} // namespace detail

// The owner's hold on a request. Destroying the handle cancels the request, so
// a completion never reaches an owner that is gone: keep it as a member of the
// object the completion talks to. Move-only; main thread only.
class HttpRequestHandle {
public:
    HttpRequestHandle() = default;
    explicit HttpRequestHandle(std::shared_ptr<detail::HttpRequestState> state) : _state(std::move(state)) {}
    ~HttpRequestHandle() { cancel(); }
    HttpRequestHandle(HttpRequestHandle&& other) noexcept = default;
    HttpRequestHandle& operator=(HttpRequestHandle&& other) noexcept {
        if (this != &other) {
            cancel();
            _state = std::move(other._state);
        }
        return *this;
    }
    HttpRequestHandle(const HttpRequestHandle&) = delete;
    HttpRequestHandle& operator=(const HttpRequestHandle&) = delete;

    // The completion will not run; the transfer is abandoned. Harmless when
    // the request already completed.
    void cancel();
    // True from the request until its completion ran or it was cancelled.
    bool isPending() const { return _state && !_state->finished && !_state->cancelled; }

private:
    std::shared_ptr<detail::HttpRequestState> _state;
};

} // namespace eng
