// HTTPS checks the server's certificate: an unknown authority is refused,
// a trusted one is accepted, and the name must match. A request for an https
// address never follows a redirect to plain http.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "engine/app/Application.h"
#include "engine/network/HttpClient.h"
#include "network/TestHttpServer.h"
#include "network/TestTlsServer.h"
#include "support/TestEnv.h"

using eng::HttpClient;
using eng::HttpResponse;

namespace {

// Gives each test a fresh TLS server and a fresh client. TearDown() destroys the client so that a
// CA bundle set by one test is not carried into the next; the untrusted-authority test relies on
// starting without one.
class HttpsTest : public ::testing::Test {
protected:
    void SetUp() override { eng::Application::getInstance(); }
    void TearDown() override {
        HttpClient::destroyInstance();
        eng::Application::destroyInstance();
    }

    // Turns the asynchronous get() into a blocking call by stepping frames until the callback has
    // filled `response`. After ten seconds without an answer it records a failure and returns a
    // default response, so the caller's own checks still run.
    HttpResponse fetch(const std::string& url) {
        std::optional<HttpResponse> response;
        eng::HttpRequestHandle handle =
            HttpClient::getInstance().get(url, [&response](const HttpResponse& r) { response = r; });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!response && std::chrono::steady_clock::now() < deadline) {
            testing_support::stepFrame(1 / 60.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(response.has_value());
        return response.value_or(HttpResponse{});
    }

    // Has to stay above `server`: members are initialised in declaration order, and the server
    // writes its certificate to this path.
    const std::string certificate = testing_support::tempDir("https") + "server.pem";
    network_test::TestTlsServer server{certificate};
};

TEST_F(HttpsTest, AServerWhoseAuthorityIsNotTrustedIsRefused) {
    const HttpResponse r = fetch(server.url("/"));
    EXPECT_FALSE(r.succeeded);
    EXPECT_EQ(r.error, HttpResponse::Error::TLS);
    EXPECT_TRUE(r.body.empty());
    // The server's thread counts the refused handshake once the client has
    // hung up, which may be after the client reported.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.failedHandshakes() < 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(server.failedHandshakes(), 1);
}

TEST_F(HttpsTest, AServerSignedByATrustedAuthorityAnswers) {
    // The certificate is signed with its own key and marked as a CA, so the server's own file can
    // stand as the trusted authority.
    HttpClient::getInstance().setCaBundle(certificate);
    const HttpResponse r = fetch(server.url("/"));
    EXPECT_TRUE(r.succeeded) << r.errorMessage;
    EXPECT_EQ(r.body, network_test::TestTlsServer::BODY);
}

TEST_F(HttpsTest, ATrustedCertificateForAnotherNameIsRefused) {
    const std::string otherCertificate = testing_support::tempDir("https-other") + "server.pem";
    network_test::TestTlsServer elsewhere(otherCertificate, "DNS:elsewhere.test");
    HttpClient::getInstance().setCaBundle(otherCertificate);
    const HttpResponse r = fetch(elsewhere.url("/"));
    EXPECT_FALSE(r.succeeded);
    EXPECT_EQ(r.error, HttpResponse::Error::TLS);
}

TEST_F(HttpsTest, ARedirectFromHttpsToHttpIsNotFollowed) {
    network_test::TestHttpServer plain;
    plain.route("/", {.body = "in the clear"});
    HttpClient::getInstance().setCaBundle(certificate);
    server.redirect("/moved", plain.url("/"));
    const HttpResponse r = fetch(server.url("/moved"));
    EXPECT_FALSE(r.succeeded);
    EXPECT_TRUE(r.body.empty());
    // A failed response alone could also come after the plain page was fetched; the count shows
    // that no request got there.
    EXPECT_EQ(plain.requestCount(), 0);
}

TEST_F(HttpsTest, ARedirectFromHttpsToHttpsIsFollowed) {
    HttpClient::getInstance().setCaBundle(certificate);
    // Differs from the previous test only in the target's scheme, which shows that redirects as
    // such are followed.
    server.redirect("/moved", server.url("/"));
    const HttpResponse r = fetch(server.url("/moved"));
    EXPECT_TRUE(r.succeeded) << r.errorMessage;
    EXPECT_EQ(r.body, network_test::TestTlsServer::BODY);
}

} // namespace
