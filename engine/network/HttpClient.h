#pragma once
// HTTP GET requests over libcurl on one worker thread, with the completion
// run on the main thread through the main-thread task queue (after the
// scheduler's update of a frame).
//
// Only http and https addresses are fetched (also across redirects, at most
// five, and a request for an https address follows https redirects only); HTTPS checks the server's certificate and name against the system's
// trusted authorities or a CA bundle set here. Every request has a connect
// and a total time-out and a cap on the body (HttpRequestOptions). Requests
// run side by side: one that hangs never holds up the others, and the main
// thread never waits for the network.
//
// Main thread only, except for the worker inside.

#include <memory>
#include <string>

#include "engine/network/HttpRequest.h"

namespace eng {

class HttpClient {
public:
    // The shared client, made on first use for the running application.
    static HttpClient& getInstance();
    // Abandons every request (no completion runs) and stops the worker.
    static void destroyInstance();

    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts a GET of `url`. The completion runs once, on the main thread,
    // unless the handle is cancelled or destroyed first.
    [[nodiscard]] HttpRequestHandle get(const std::string& url, HttpCompletion completion,
                                        const HttpRequestOptions& options = {});

    // A PEM file of trusted authorities for HTTPS; empty: the system's.
    // Applies to requests made afterwards.
    void setCaBundle(const std::string& path) { _caBundle = path; }
    const std::string& getCaBundle() const { return _caBundle; }

    // Requests handed to the worker that it has not finished or dropped yet.
    std::size_t getActiveRequestCount() const;

private:
    class Worker;
    HttpClient();

    std::unique_ptr<Worker> _worker;
    std::string _caBundle;
};

} // namespace eng
