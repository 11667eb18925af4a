// Store page and web links: only plain http and https addresses, opened with
// xdg-open started without a shell; headless runs only record.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ShellTestSupport.h"
#include "services/PlatformBridge.h"
#include "services/WebLink.h"
#include "shell/services/LinkOpener.h"
#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;
using shell::LinkOpener;
using shell_test::ShellTest;

TEST(LinkOpener, OpensOnlyPlainHttpAndHttpsAddresses) {
    const std::pair<std::string, bool> cases[] = {
        {"https://velmora.example/apps", true},
        {"http://velmora.example", true},
        {"HTTPS://VELMORA.EXAMPLE/", true},
        {"hTtP://x", true},
        {"https://", false},
        {"https:/x", false},
        {"https:///etc/passwd", false},
        {"http:///", false},
        {"https://?q=1", false},
        {"https://#top", false},
        {"https://:443/x", false},
        {"https://user@/x", false},
        {"https://[]/x", false},
        {"https://user:pw@velmora.example:8443/x", true},
        {"https://[::1]:8080/", true},
        {"https://velmora.example?q=1", true},
        {"ftp://velmora.example", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:a@b.c", false},
        {"velmora.example", false},
        {"", false},
        {" https://x", false},
        {"https://x y", false},
        {"https://x\n--help", false},
        {"https://x\x7f", false},
        {std::string("https://x") + '\0' + "y", false},
        {"https://x/" + std::string(MAX_WEB_LINK_LENGTH, 'a'), false},
        {"https://x/?q=$(id);`id`|&", true}, // odd but harmless: it is one argument
    };
    for (const auto& [url, openable] : cases) EXPECT_EQ(LinkOpener::isOpenable(url), openable) << url;
}

// The bridge calls are answered later by the shell, so settle() comes before the list is read. A
// refused address is listed too, which makes three entries for three calls, in the order they were
// made. The first address is the storeUrl that defaultConfig() sets.
TEST_F(ShellTest, HeadlessTheShellRecordsTheStorePageAndLinksAndRefusesOtherSchemes) {
    startShell();
    PlatformBridge::openAppInStore();
    PlatformBridge::openUrl("https://velmora.example/en/apps");
    PlatformBridge::openUrl("file:///etc/passwd");
    settle();
    const auto requests = services->getLinkOpener().requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].function, "openAppInStore");
    EXPECT_EQ(requests[0].url, "https://velmora.example/store");
    EXPECT_EQ(requests[0].outcome, LinkOpener::Outcome::RECORDED);
    EXPECT_EQ(requests[1].outcome, LinkOpener::Outcome::RECORDED);
    EXPECT_EQ(requests[2].outcome, LinkOpener::Outcome::REFUSED);
}

// With a stand-in xdg-open first on the PATH: it writes each argument it got
// on a line of its own.
class RealOpener : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testing_support::tempDir("opener");
        out = dir + "args.txt";
        const std::string script = dir + "xdg-open";
        // The script saves its environment first, then writes the arguments to a .part file and
        // renames it. A test that sees args.txt therefore finds it whole, and the .env file beside
        // it complete.
        std::ofstream(script) << "#!/bin/sh\nenv > '" << out << ".env'\n"
                              << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out << ".part'\n"
                              << "mv '" << out << ".part' '" << out << "'\n";
        fs::permissions(script, fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        oldPath = path ? path : "";
        setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", oldPath.c_str(), 1); }

    // Polls every 10 ms for up to 500 rounds, about 5 seconds. If the file never comes, the result
    // is an empty string and the caller's comparison fails instead of hanging.
    std::string waitForArguments() {
        for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(out);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::string dir, out, oldPath;
};

TEST_F(RealOpener, TheAddressIsOneArgumentAndNothingInItRuns) {
    // A shell expands ${IFS} to white space, so both touch commands would work there although the
    // address holds no space, which isOpenable would refuse. If a shell ever saw this text, the
    // pwned files would appear.
    const std::string url = "https://x/?q=$(touch${IFS}" + dir + "pwned);`touch${IFS}" + dir + "pwned2`&a|b>c";
    // The true makes this opener start the program, so the outcome is OPENED and not RECORDED as
    // in the headless shell.
    LinkOpener opener(true, "https://velmora.example/store");
    opener.open("openUrl", url);
    // The script ends each argument with a line break, so the address followed by exactly one
    // shows that it came as a single argument, unchanged.
    EXPECT_EQ(waitForArguments(), url + "\n");
    EXPECT_FALSE(fs::exists(dir + "pwned"));
    EXPECT_FALSE(fs::exists(dir + "pwned2"));
    ASSERT_EQ(opener.requests().size(), 1u);
    EXPECT_EQ(opener.requests()[0].outcome, LinkOpener::Outcome::OPENED);
}

TEST_F(RealOpener, TheOpenerGetsNoneOfTheGamesVariables) {
    setenv("VELMORA_STORAGE_KEY", "0123456789abcdef0123456789abcdef", 1);
    setenv("VELMORA_WEB_URL", "https://velmora.example", 1);
    setenv("OPENER_TEST_KEPT", "yes", 1);
    LinkOpener opener(true, "https://velmora.example/store");
    opener.open("openUrl", "https://velmora.example/");
    // The text is not needed here; the wait makes sure that the .env file, written before the
    // arguments, is complete. The variables are unset only afterwards, so they were still set when
    // the opener started.
    waitForArguments();
    unsetenv("VELMORA_STORAGE_KEY");
    unsetenv("VELMORA_WEB_URL");
    unsetenv("OPENER_TEST_KEPT");
    std::ifstream in(out + ".env");
    const std::string environment{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(environment.find("VELMORA_"), std::string::npos) << environment;
    EXPECT_NE(environment.find("OPENER_TEST_KEPT=yes\n"), std::string::npos) << environment;
    EXPECT_NE(environment.find("PATH=" + dir), std::string::npos) << "the rest is kept";
}

TEST_F(RealOpener, ARefusedAddressStartsNothing) {
    LinkOpener opener(true, "https://velmora.example/store");
    opener.open("openUrl", "file:///etc/passwd");
    // There is no file to wait for when nothing should start, so this gives a script started by
    // mistake time to write its output.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(opener.requests()[0].outcome, LinkOpener::Outcome::REFUSED);
}

} // namespace
