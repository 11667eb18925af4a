/*
 * Runs HTTP GET requests on one background thread with curl's multi interface and hands the
 * results to completions on the main thread. get() fills a shared request state and queues it; the
 * worker starts a Transfer for it, drives all transfers in a loop, builds an HttpResponse when one
 * ends and queues deliver() with the scheduler. The request state is shared by the caller's
 * handle, the worker and the queued delivery, and its cancelled flag is looked at in each stage.
 * The mutex guards only the incoming queue, the published count and the stop flag; the active
 * transfers belong to the worker thread until it has been joined.
 */
#include "engine/network/HttpClient.h"

#include <cctype>
#include <curl/curl.h>

#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/app/Application.h"
#include "engine/base/Ref.h"
#include "engine/time/Scheduler.h"

namespace eng {

// --- The handle ------------------------------------------------------------------------------

void HttpRequestHandle::cancel() {
    // An empty handle, or one already cancelled, has nothing to do.
    if (!_state) return;
    // The worker isn't woken for this; it sees the flag when the next data arrives or on its next
    // round, about 50 ms later at most when idle.
    _state->cancelled = true;
    // Dropped here, on the main thread, whatever the worker still holds.
    _state->completion = nullptr;
    _state.reset();
}

// --- The worker ------------------------------------------------------------------------------

namespace {

using StatePtr = std::shared_ptr<detail::HttpRequestState>;

// How long the worker sleeps at most between looks at cancelled requests.
constexpr int POLL_MILLISECONDS = 50;

// All that curl points into during one transfer. It must stay at a fixed address and outlive the
// easy handle, hence the unique_ptr in _active.
struct Transfer {
    StatePtr state;
    CURL* easy = nullptr;
    std::string body;
    bool tooLarge = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

// Called by curl on the worker thread for each piece of the body. Returning fewer bytes than were
// offered makes curl fail the transfer.
std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (transfer->state->cancelled) return 0; // abandon the transfer
    // A body of exactly maxBodySize passes: with a limit of 1000 and 900 bytes held, 100 more are
    // taken and 101 are refused. The flag records the reason, since curl itself reports only a
    // write error.
    if (transfer->body.size() + bytes > transfer->state->options.maxBodySize) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->body.append(data, bytes);
    return bytes;
}

// The size check comes first, because a body cut off by writeBody would otherwise count as
// CONNECTION, like every code not named here.
HttpResponse::Error errorFor(CURLcode code, bool tooLarge) {
    if (tooLarge || code == CURLE_FILESIZE_EXCEEDED) return HttpResponse::Error::BODY_TOO_LARGE;
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return HttpResponse::Error::BAD_URL;
    case CURLE_OPERATION_TIMEDOUT: return HttpResponse::Error::TIMEOUT;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR: return HttpResponse::Error::TLS;
    default: return HttpResponse::Error::CONNECTION;
    }
}

// Whether the address asks for https (the scheme without regard to case).
bool isHttps(const std::string& url) {
    static constexpr std::string_view SCHEME = "https://";
    if (url.size() < SCHEME.size()) return false;
    for (std::size_t i = 0; i < SCHEME.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != SCHEME[i]) return false;
    }
    return true;
}

// Runs on the main thread and calls the completion at most once. The cancelled flag is tested
// again because the caller may cancel after the worker has queued this call.
void deliver(const StatePtr& state, const HttpResponse& response) {
    if (state->cancelled || state->finished) return;
    state->finished = true;
    // Moved to a local first: a completion may cancel its own handle, which clears
    // state->completion and would otherwise destroy the function while it runs. A moved-from
    // function has no fixed state, so it is cleared explicitly.
    const HttpCompletion completion = std::move(state->completion);
    state->completion = nullptr;
    if (completion) completion(response);
}

} // namespace

// Owns the thread, the curl multi handle and the transfers. Other threads only queue work, read
// the count or wake the loop.
class HttpClient::Worker {
public:
    explicit Worker(Scheduler* scheduler) : _scheduler(scheduler) {
        static std::once_flag curlReady;
        // curl's global set-up must happen once, before any other curl call, however many workers
        // are made.
        std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        _multi = curl_multi_init();
        // Started last, since _run uses _multi and the other members at once.
        _thread = std::thread([this] { _run(); });
    }

    ~Worker() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _stopping = true;
        }
        // Cuts the poll short so that the join doesn't wait for its timeout.
        curl_multi_wakeup(_multi);
        // From here on no other thread touches _active or _multi, so the clean-up needs no lock.
        _thread.join();
        // Abandoned transfers go without a completion.
        for (auto& [easy, transfer] : _active) {
            curl_multi_remove_handle(_multi, easy);
            curl_easy_cleanup(easy);
        }
        _active.clear();
        _incoming.clear();
        curl_multi_cleanup(_multi);
    }

    Scheduler* getScheduler() const { return _scheduler.get(); }

    void add(StatePtr state) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _incoming.push_back(std::move(state));
        }
        // curl_multi_wakeup may be called from another thread. A wake-up sent just before the
        // worker starts polling isn't lost: it ends that poll immediately.
        curl_multi_wakeup(_multi);
    }

    // Adds the queued requests to the count from the worker's last round, since _active itself
    // can't be read from here.
    std::size_t activeCount() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _incoming.size() + _activeCount;
    }

private:
    // One round takes the new requests, drops the cancelled ones, lets curl do what it can without
    // blocking, finishes the completed transfers and then sleeps until there is network activity,
    // a wake-up or the timeout.
    void _run() {
        for (;;) {
            std::vector<StatePtr> incoming;
            {
                std::lock_guard<std::mutex> lock(_mutex);
                if (_stopping) return;
                // Swapped out so that the lock isn't held while transfers are set up.
                incoming.swap(_incoming);
            }
            for (StatePtr& state : incoming) _start(std::move(state));
            _dropCancelled();

            int running = 0;
            curl_multi_perform(_multi, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(_multi, &left)) {
                // The result is passed by value because the message is no longer valid once
                // _finish removes the handle.
                if (message->msg == CURLMSG_DONE) _finish(message->easy_handle, message->data.result);
            }
            _publishCount();
            curl_multi_poll(_multi, nullptr, 0, POLL_MILLISECONDS, nullptr);
        }
    }

    void _start(StatePtr state) {
        if (state->cancelled) return;
        CURL* easy = curl_easy_init();
        auto transfer = std::make_unique<Transfer>();
        transfer->state = std::move(state);
        transfer->easy = easy;
        const detail::HttpRequestState& request = *transfer->state;
        const HttpRequestOptions& options = request.options;

        // curl copies string options, but not the write target or the error buffer set below;
        // those stay in the Transfer.
        curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        // Outside addresses may only lead to the web, never to local files;
        // and what was asked over https is never fetched over plain http.
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, isHttps(request.url) ? "https" : "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        // A sixth redirect fails the transfer, which errorFor reports as CONNECTION.
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
        // Keeps curl from using signals for timeouts, which don't go together with threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // Seconds become whole milliseconds: 10 gives 10000.
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout * 1000));
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeout * 1000));
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        // Without a bundle, curl keeps its default certificate store.
        if (!request.caBundle.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, request.caBundle.c_str());
        // Refuses a body early when its announced length is over the limit; writeBody counts what
        // really arrives, for when no length is announced.
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBodySize));
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "Velmora/0.1");
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer);

        curl_multi_add_handle(_multi, easy);
        // Moving the unique_ptr leaves the Transfer at its address, so the pointers given to curl
        // stay good.
        _active.emplace(easy, std::move(transfer));
    }

    void _dropCancelled() {
        for (auto it = _active.begin(); it != _active.end();) {
            if (it->second->state->cancelled) {
                // The handle goes before the Transfer, because curl holds pointers into it until
                // then.
                curl_multi_remove_handle(_multi, it->first);
                curl_easy_cleanup(it->first);
                it = _active.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Builds the response, frees the transfer and passes the result on. The error text is copied
    // out before the erase destroys its buffer.
    void _finish(CURL* easy, CURLcode code) {
        auto it = _active.find(easy);
        if (it == _active.end()) return;
        Transfer& transfer = *it->second;

        HttpResponse response;
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (code != CURLE_OK || transfer.tooLarge) {
            response.error = errorFor(code, transfer.tooLarge);
            response.errorMessage =
                response.error == HttpResponse::Error::BODY_TOO_LARGE
                    ? "the body is longer than " + std::to_string(transfer.state->options.maxBodySize) + " bytes"
                    : (transfer.errorBuffer[0] ? transfer.errorBuffer : curl_easy_strerror(code));
        } else {
            response.statusCode = static_cast<int>(status);
            response.body = std::move(transfer.body);
            // For curl, any complete answer is a success, so the status is judged here: 204
            // succeeds, while 404 becomes HTTP_STATUS and still keeps its code and body.
            response.succeeded = status >= 200 && status < 300;
            if (!response.succeeded) {
                response.error = HttpResponse::Error::HTTP_STATUS;
                response.errorMessage = "HTTP status " + std::to_string(status);
            }
        }

        // A copy of the pointer, because the erase below destroys the Transfer that `transfer`
        // refers to.
        StatePtr state = transfer.state;
        curl_multi_remove_handle(_multi, easy);
        curl_easy_cleanup(easy);
        _active.erase(it);
        if (state->cancelled) return;
        // The task holds its own reference to the state, so it can run after the handle and the
        // transfer are gone.
        _scheduler->performInMainThread([state, response = std::move(response)] { deliver(state, response); });
    }

    void _publishCount() {
        std::lock_guard<std::mutex> lock(_mutex);
        _activeCount = _active.size();
    }

    RefPtr<Scheduler> _scheduler; // retained on the main thread; the worker only queues tasks
    CURLM* _multi = nullptr;
    std::map<CURL*, std::unique_ptr<Transfer>> _active; // worker thread only
    mutable std::mutex _mutex;
    std::vector<StatePtr> _incoming; // guarded
    std::size_t _activeCount = 0;    // guarded
    bool _stopping = false;          // guarded
    std::thread _thread;
};

// --- The client ------------------------------------------------------------------------------

namespace {
std::unique_ptr<HttpClient>& instanceSlot() {
    static std::unique_ptr<HttpClient> instance;
    return instance;
}
} // namespace

// Takes no lock, so calls must come from one thread. Comparing addresses is enough to notice a new
// scheduler: the worker retains the old one, so its address can't be reused meanwhile.
HttpClient& HttpClient::getInstance() {
    std::unique_ptr<HttpClient>& slot = instanceSlot();
    Scheduler* scheduler = Application::getInstance().getScheduler();
    // A new application (tests start afresh) gets a new client: completions
    // must go to the queue that is actually run.
    if (slot && slot->_worker->getScheduler() != scheduler) slot.reset();
    if (!slot) slot.reset(new HttpClient());
    return *slot;
}

// Waits for the worker thread to end; requests still under way get no completion.
void HttpClient::destroyInstance() { instanceSlot().reset(); }

HttpClient::HttpClient() : _worker(std::make_unique<Worker>(Application::getInstance().getScheduler())) {}

HttpClient::~HttpClient() = default;

// The state is filled completely before add(), since the worker reads it without a lock
// afterwards. The completion comes later through the scheduler, for failures too.
HttpRequestHandle HttpClient::get(const std::string& url, HttpCompletion completion,
                                  const HttpRequestOptions& options) {
    auto state = std::make_shared<detail::HttpRequestState>();
    state->url = url;
    state->options = options;
    state->caBundle = _caBundle;
    state->completion = std::move(completion);
    _worker->add(state);
    return HttpRequestHandle(state);
}

std::size_t HttpClient::getActiveRequestCount() const { return _worker->activeCount(); }

} // namespace eng
