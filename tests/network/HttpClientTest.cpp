// The HTTP GET client against a server on 127.0.0.1: answers, errors,
// time-outs, body caps and owners that go away.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "engine/app/Application.h"
#include "engine/network/HttpClient.h"
#include "engine/time/Scheduler.h"
#include "network/TestHttpServer.h"
#include "support/TestEnv.h"

using eng::HttpClient;
using eng::HttpRequestHandle;
using eng::HttpRequestOptions;
using eng::HttpResponse;
using network_test::TestHttpServer;
using Route = TestHttpServer::Route;

namespace {

// Checks the HTTP client against the fixture's own server on the loopback address. A worker thread
// does the transfer and queues the completion with the application's scheduler; it runs on the
// main thread when a frame is stepped. Hence two ways of waiting: runFramesUntil() lets
// completions run, while waitFor() leaves them in the queue. The handle that get() returns owns
// the request, so it has to be kept until the completion came: destroying or replacing it cancels.
class HttpTest : public ::testing::Test {
protected:
    void SetUp() override { eng::Application::getInstance(); }

    // The client goes first, because its worker queues completions with the application's
    // scheduler. The server is a member of the fixture and goes last of the three.
    void TearDown() override {
        HttpClient::destroyInstance();
        eng::Application::destroyInstance();
    }

    // Runs frames (with a short nap each) until `done` or 10 s have passed;
    // returns the number of frames run.
    int runFramesUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int frames = 0;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            // The frame gets a fixed step of 1/60 s, however long the nap really takes; only the
            // deadline goes by the real clock.
            testing_support::stepFrame(1 / 60.0f);
            ++frames;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The count doesn't tell whether `done` came true or the time ran out, so callers check
        // their condition again.
        return frames;
    }

    // Runs frames for a while (something that must not arrive has the time).
    void runFramesFor(int milliseconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        // Goes through runFramesUntil(), so its limit of 10 s holds here as well.
        runFramesUntil([end] { return std::chrono::steady_clock::now() >= end; });
    }

    // Waits, without running frames, until `done` or 10 s have passed.
    static bool waitFor(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The condition is checked before the deadline, so something already true gives true at
        // once. A false means the time ran out.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Fetches `url` and runs frames until the completion came.
    HttpResponse fetch(const std::string& url, const HttpRequestOptions& options = {}) {
        std::optional<HttpResponse> response;
        // The handle is declared after `response` and so destroyed before it. If the wait ends
        // without an answer, the request is cancelled before the variable its completion writes to
        // is gone.
        HttpRequestHandle handle = HttpClient::getInstance().get(
            url, [&response](const HttpResponse& r) { response = r; }, options);
        runFramesUntil([&] { return response.has_value(); });
        EXPECT_TRUE(response.has_value()) << "no completion for " << url;
        // An empty response stands in when none came, so that the calling test can go on and
        // report its own failures.
        return response.value_or(HttpResponse{});
    }

    TestHttpServer server;
};

// --- Answers -----------------------------------------------------------------------------

struct AnswerCase {
    const char* name;
    // The status the server sends. 204 counts as a success just like 200, though its body is
    // empty.
    int status;
    const char* body;
    bool succeeded;
};

class HttpAnswerTest : public HttpTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(HttpAnswerTest, TheCompletionCarriesStatusBodyAndSuccess) {
    const AnswerCase& c = GetParam();
    // The fourth value turns on chunked sending, and the fifth takes extra header lines, each with
    // its own line ending.
    server.route("/answer", Route{Route::Kind::ANSWER, c.status, c.body, false, ""});
    const HttpResponse r = fetch(server.url("/answer"));
    EXPECT_EQ(r.succeeded, c.succeeded);
    EXPECT_EQ(r.statusCode, c.status);
    // The body arrives with failures too: for the 404 the completion gets "not here" together with
    // HTTP_STATUS.
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.error, c.succeeded ? HttpResponse::Error::NONE : HttpResponse::Error::HTTP_STATUS);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, HttpAnswerTest,
    ::testing::Values(AnswerCase{"ok_with_body", 200, "{\"path\":\"/banners/1.png\",\"link\":\"https://x.org\"}", true},
                      AnswerCase{"no_content", 204, "", true}, AnswerCase{"not_found", 404, "not here", false},
                      AnswerCase{"server_error", 500, "oops", false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(HttpTest, TheCompletionRunsOnTheMainThreadAfterTheSchedulersUpdate) {
    server.route("/ok", Route{Route::Kind::ANSWER, 200, "hello", false, ""});
    std::vector<std::string> order;
    std::thread::id completionThread;
    int tag = 0;
    // Interval 0 and REPEAT_FOREVER call this on each frame, which marks the moment of the
    // scheduler's update. The address of `tag` merely serves as the target.
    eng::Application::getInstance().getScheduler()->schedule([&order](float) { order.push_back("update"); }, &tag, 0,
                                                             eng::REPEAT_FOREVER, 0, false, "mark");
    HttpRequestHandle handle = HttpClient::getInstance().get(server.url("/ok"), [&](const HttpResponse&) {
        completionThread = std::this_thread::get_id();
        order.push_back("completion");
    });
    // The answer is queued by the worker; wait for it without running frames.
    ASSERT_TRUE(waitFor([] { return eng::Application::getInstance().getScheduler()->getPendingTaskCount() > 0; }));
    // The answer is there but no frame has run, so neither entry may exist; a completion run
    // directly by the worker would show up here.
    EXPECT_TRUE(order.empty());
    // One frame has to do both in this order: first the scheduled updates, then the queued
    // completion.
    testing_support::stepFrame(1 / 60.0f);
    EXPECT_EQ(order, (std::vector<std::string>{"update", "completion"}));
    EXPECT_EQ(completionThread, std::this_thread::get_id());
    EXPECT_FALSE(handle.isPending());
}

TEST_F(HttpTest, ARedirectIsFollowedOnTheWeb) {
    // The address in the header is relative, so the client has to resolve it against the server of
    // the first request.
    server.route("/old", Route{Route::Kind::ANSWER, 302, "", false, "Location: /new\r\n"});
    server.route("/new", Route{Route::Kind::ANSWER, 200, "moved here", false, ""});
    const HttpResponse r = fetch(server.url("/old"));
    EXPECT_TRUE(r.succeeded);
    EXPECT_EQ(r.body, "moved here");
}

// --- Refused addresses ---------------------------------------------------------------------

TEST_F(HttpTest, OnlyWebAddressesAreFetchedAlsoAcrossRedirects) {
    // This first address is a permitted one and the server does answer it. The refusal has to come
    // at the second step, where the redirect leaves the web.
    server.route("/to-file", Route{Route::Kind::ANSWER, 302, "", false, "Location: file:///etc/passwd\r\n"});
    for (const std::string& url : {std::string("file:///etc/passwd"), std::string("ftp://127.0.0.1/x"),
                                   std::string("gopher://127.0.0.1/"), server.url("/to-file")}) {
        const HttpResponse r = fetch(url);
        EXPECT_FALSE(r.succeeded) << url;
        // An address refused at once and one refused after a redirect give the same error, so
        // callers need no separate case.
        EXPECT_EQ(r.error, HttpResponse::Error::BAD_URL) << url;
        EXPECT_TRUE(r.body.empty()) << url;
    }
}

TEST_F(HttpTest, ANothingListeningPortIsAConnectionError) {
    // Take a free port and close it again.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zero-initialised, so the port is 0 and the system picks a free one on binding. getsockname()
    // then writes the chosen port back into the same struct.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    const HttpResponse r = fetch("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/");
    EXPECT_FALSE(r.succeeded);
    EXPECT_EQ(r.error, HttpResponse::Error::CONNECTION);
    // No HTTP answer was received, so there is no status to report and 0 stands for that.
    EXPECT_EQ(r.statusCode, 0);
}

// --- Time-outs ----------------------------------------------------------------------------

TEST_F(HttpTest, AServerThatNeverAnswersTimesOutWhileFramesRunOn) {
    server.route("/silent", Route{Route::Kind::SILENT, 200, "", false, ""});
    HttpRequestOptions options;
    // Far below the helper's limit of 10 s, so it is the client that ends the wait and not the
    // test.
    options.totalTimeout = 0.3f;
    std::optional<HttpResponse> response;
    int framesBeforeAnswer = 0;
    HttpRequestHandle handle = HttpClient::getInstance().get(
        server.url("/silent"), [&response](const HttpResponse& r) { response = r; }, options);
    // With naps of at least 2 ms, 0.3 s leave room for up to 150 frames. The 5 asked for below
    // allow a slow machine, but not a get() that blocks until the time-out.
    framesBeforeAnswer = runFramesUntil([&] { return response.has_value(); });

    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->error, HttpResponse::Error::TIMEOUT);
    EXPECT_FALSE(response->succeeded);
    EXPECT_EQ(response->statusCode, 0);
    // The main thread went on with its frames while the request waited.
    EXPECT_GE(framesBeforeAnswer, 5);
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(HttpTest, AHangingRequestDoesNotHoldUpTheOthers) {
    server.route("/silent", Route{Route::Kind::SILENT, 200, "", false, ""});
    server.route("/ok", Route{Route::Kind::ANSWER, 200, "quick", false, ""});
    HttpRequestOptions slow;
    // Also shorter than the helper's 10 s. If the second request had to queue behind this one, it
    // would arrive only after the time-out, and `hangingDone` would give that away.
    slow.totalTimeout = 5;
    bool hangingDone = false;
    std::optional<HttpResponse> quick;
    HttpRequestHandle hanging = HttpClient::getInstance().get(
        server.url("/silent"), [&](const HttpResponse&) { hangingDone = true; }, slow);
    HttpRequestHandle ok = HttpClient::getInstance().get(server.url("/ok"), [&](const HttpResponse& r) { quick = r; });
    runFramesUntil([&] { return quick.has_value(); });
    ASSERT_TRUE(quick.has_value());
    EXPECT_EQ(quick->body, "quick");
    EXPECT_FALSE(hangingDone);
    EXPECT_TRUE(hanging.isPending());
}

// --- Body cap -----------------------------------------------------------------------------

struct CapCase {
    const char* name;
    // A chunked answer announces no length, so the excess shows only while the body is read;
    // otherwise the declared length tells it beforehand. Both ways need the cap.
    bool chunked;
    std::size_t bodySize;
    bool accepted;
};

class HttpBodyCapTest : public HttpTest, public ::testing::WithParamInterface<CapCase> {};

TEST_P(HttpBodyCapTest, ABodyLongerThanTheCapIsRefused) {
    const CapCase& c = GetParam();
    server.route("/big", Route{Route::Kind::ANSWER, 200, std::string(c.bodySize, 'b'), c.chunked, ""});
    HttpRequestOptions options;
    // 65536 bytes. A body of exactly this size is accepted, so the cap is the largest size
    // allowed; the 204800 bytes of the other cases are over it.
    options.maxBodySize = 64 * 1024;
    const HttpResponse r = fetch(server.url("/big"), options);
    EXPECT_EQ(r.succeeded, c.accepted);
    if (c.accepted) {
        EXPECT_EQ(r.body.size(), c.bodySize);
    } else {
        EXPECT_EQ(r.error, HttpResponse::Error::BODY_TOO_LARGE);
        // The server did send 200, but a refused body leaves neither the status nor the part read
        // so far.
        EXPECT_EQ(r.statusCode, 0);
        EXPECT_TRUE(r.body.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, HttpBodyCapTest,
                         ::testing::Values(CapCase{"declared_length_over", false, 200 * 1024, false},
                                           CapCase{"chunked_over", true, 200 * 1024, false},
                                           CapCase{"declared_length_at_cap", false, 64 * 1024, true},
                                           CapCase{"chunked_at_cap", true, 64 * 1024, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// --- Owners that go away -----------------------------------------------------------------------

// An owner as the game has them: the completion talks to it, and it keeps the
// handle as a member.
struct Owner {
    // Points to a counter in the test, which outlives the owner and can still be read after the
    // delete.
    int* completions;
    // Destroying the owner destroys this handle and so cancels the request; no destructor has to
    // be written for it.
    HttpRequestHandle request;
    void start(const std::string& url) {
        // The completion holds a plain `this`. That works because the handle lives in the same
        // object: once the owner is gone, the completion is no longer called.
        request = HttpClient::getInstance().get(url, [this](const HttpResponse&) { ++*completions; });
    }
};

// The latest moment for a cancel: the transfer is complete and the completion waits for the next
// frame.
TEST_F(HttpTest, ACompletionQueuedBeforeItsOwnerWasDestroyedIsDropped) {
    server.route("/ok", Route{Route::Kind::ANSWER, 200, "late", false, ""});
    int completions = 0;
    auto* owner = new Owner{&completions, {}};
    owner->start(server.url("/ok"));
    // The answer sits in the main-thread queue when the owner goes.
    ASSERT_TRUE(waitFor([] { return eng::Application::getInstance().getScheduler()->getPendingTaskCount() > 0; }));
    delete owner;
    testing_support::stepFrame(1 / 60.0f);
    EXPECT_EQ(completions, 0);
    // The queued task must be used up by the frame even though it called nobody.
    EXPECT_EQ(eng::Application::getInstance().getScheduler()->getPendingTaskCount(), 0u);
}

TEST_F(HttpTest, DestroyingTheOwnerDuringTheTransferAbandonsIt) {
    server.route("/held", Route{Route::Kind::HOLD, 200, "too late", false, ""});
    int completions = 0;
    auto* owner = new Owner{&completions, {}};
    owner->start(server.url("/held"));
    // Waits until the server has the request, so that the delete falls into the transfer and not
    // before it.
    ASSERT_TRUE(waitFor([&] { return server.requestCount() == 1; }));
    delete owner;
    // The client hangs up on the server and forgets the request.
    EXPECT_TRUE(waitFor([&] { return server.abandonedCount() == 1; }));
    // No frames run during this wait, so the client has to drop the request without help from the
    // main thread.
    EXPECT_TRUE(waitFor([] { return HttpClient::getInstance().getActiveRequestCount() == 0; }));
    // Only now may the server send the held answer; a request not really abandoned would complete
    // within the 300 ms that follow.
    server.release();
    runFramesFor(300); // nothing may arrive
    EXPECT_EQ(completions, 0);
}

TEST_F(HttpTest, CancellingAfterTheCompletionRanIsHarmless) {
    server.route("/ok", Route{Route::Kind::ANSWER, 200, "x", false, ""});
    int completions = 0;
    HttpRequestHandle handle =
        HttpClient::getInstance().get(server.url("/ok"), [&completions](const HttpResponse&) { ++completions; });
    runFramesUntil([&] { return completions > 0; });
    // The request is already finished, so both calls must do nothing: no second completion and no
    // error.
    handle.cancel();
    handle.cancel();
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(handle.isPending());
}

TEST_F(HttpTest, MovingAHandleKeepsTheRequestAndReplacingOneCancelsTheOld) {
    // The answer to /a is held back, so the request is surely still under way when its handle is
    // replaced.
    server.route("/a", Route{Route::Kind::HOLD, 200, "a", false, ""});
    server.route("/b", Route{Route::Kind::ANSWER, 200, "b", false, ""});
    std::vector<std::string> got;
    HttpRequestHandle first =
        HttpClient::getInstance().get(server.url("/a"), [&got](const HttpResponse& r) { got.push_back(r.body); });
    // The request now belongs to `kept`; the moved-from handle must not cancel it.
    HttpRequestHandle kept = std::move(first);
    EXPECT_TRUE(kept.isPending());
    // The assignment cancels /a before its answer is released, so just "b" may arrive.
    kept = HttpClient::getInstance().get(server.url("/b"), [&got](const HttpResponse& r) { got.push_back(r.body); });
    server.release();
    runFramesUntil([&] { return !kept.isPending(); });
    runFramesFor(200); // a wrong late "a" would show up here
    EXPECT_EQ(got, (std::vector<std::string>{"b"}));
}

} // namespace
