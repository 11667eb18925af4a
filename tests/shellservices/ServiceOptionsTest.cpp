// The shell's options for its platform services.

#include <gtest/gtest.h>

#include "shell/Options.h"

namespace {

std::optional<shell::Options> parse(const std::vector<std::string>& args, std::string& error) {
    return shell::parseOptions(args, error);
}

TEST(ServiceOptions, ReadTheVideoAdsTheSignInAndTheStorePage) {
    std::string error;
    auto defaults = parse({}, error);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->videoAds, "complete");
    EXPECT_FALSE(defaults->refuseSignIn);
    EXPECT_EQ(defaults->storeUrl, "");

    // Both ways of writing a value are covered, after an equals sign and as the next argument.
    auto o = parse({"--video-ads=unavailable", "--sign-in", "refuse", "--store-url", "https://shop.example/v"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->videoAds, "unavailable");
    EXPECT_TRUE(o->refuseSignIn);
    EXPECT_EQ(o->storeUrl, "https://shop.example/v");
}

// Besides unknown words, this covers a store address that is not a web link and an option that
// ends the line without its value.
TEST(ServiceOptions, RefuseValuesTheyDoNotKnow) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--video-ads", "maybe"},
                                               {"--sign-in=yes"},
                                               {"--store-url", "file:///etc/passwd"},
                                               {"--store-url", "javascript:alert(1)"},
                                               {"--video-ads"}}) {
        // The text is new for each round, so a message left by an earlier one cannot pass for this
        // one's. A refusal has to come with a reason for the user.
        std::string error;
        EXPECT_FALSE(parse(args, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}

TEST(ServiceOptions, AreListedInTheUsage) {
    const std::string usage = shell::usageText();
    for (const char* option : {"--video-ads", "--sign-in", "--store-url"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

} // namespace
