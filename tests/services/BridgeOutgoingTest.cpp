// What the game sends to the platform shell: function names, parameters and
// the JSON they are written in.

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include "ServicesTestSupport.h"
#include "services/PlatformBridge.h"

namespace {

using services_test::Message;
using services_test::ServicesTest;

using Call = void (*)();
struct OutgoingCase {
    const char* what;
    Call call;
    std::vector<Message> expected;
};

class Outgoing : public ServicesTest, public ::testing::WithParamInterface<OutgoingCase> {};

TEST_P(Outgoing, SendsTheMessageOfTheTable) {
    GetParam().call();
    EXPECT_EQ(sent, GetParam().expected) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Facade, Outgoing,
    ::testing::Values(
        OutgoingCase{"store page", [] { PlatformBridge::openAppInStore(); }, {{"openAppInStore", ""}}},
        OutgoingCase{"link",
                     [] { PlatformBridge::openUrl("https://velmora.example/apps"); },
                     {{"openUrl", R"({"url":"https://velmora.example/apps"})"}}},
        OutgoingCase{
            "message", [] { PlatformBridge::showMessage("Hello"); }, {{"showMessage", R"({"message":"Hello"})"}}},
        OutgoingCase{"ads init", [] { PlatformBridge::controlAds("init", ""); }, {{"initAds", ""}}},
        OutgoingCase{"ads shown",
                     [] { PlatformBridge::controlAds("setVisible", "true"); },
                     {{"setAdsVisible", R"({"visible":true})"}}},
        OutgoingCase{"ads hidden",
                     [] { PlatformBridge::controlAds("setVisible", "false"); },
                     {{"setAdsVisible", R"({"visible":false})"}}},
        OutgoingCase{"other ads commands send nothing", [] { PlatformBridge::controlAds("show", "true"); }, {}},
        OutgoingCase{"busy", [] { PlatformBridge::setBusy(true); }, {{"setBusyAnimation", R"({"visible":true})"}}},
        OutgoingCase{"video ad without sound",
                     [] { PlatformBridge::playVideoAd(false); },
                     {{"playVideoAd", R"({"sound":false})"}}},
        OutgoingCase{"login", [] { PlatformBridge::controlGameServices("login", "x"); }, {{"loginToGameServices", ""}}},
        OutgoingCase{"login state",
                     [] { PlatformBridge::controlGameServices("requestLoginState", ""); },
                     {{"requestGameServicesLoginState", ""}}},
        OutgoingCase{"achievements screen",
                     [] { PlatformBridge::controlGameServices("requestAchievements", ""); },
                     {{"requestGameServicesAchievements", ""}}},
        OutgoingCase{"leaderboards",
                     [] { PlatformBridge::controlGameServices("requestHighscores", ""); },
                     {{"requestGameServicesHighscores", R"({"list":""})"}}},
        OutgoingCase{"friends",
                     [] { PlatformBridge::controlGameServices("requestFriendsDistanceHighscores", "a;b"); },
                     {{"requestGameServicesFriendsDistanceHighscores", R"({"cachedImagesList":"a;b"})"}}},
        OutgoingCase{"achievement",
                     [] { PlatformBridge::controlGameServices("uploadAchievement", "berries_50"); },
                     {{"uploadGameServicesAchievement", R"({"type":"berries_50"})"}}},
        OutgoingCase{"other game-services commands send nothing",
                     [] { PlatformBridge::controlGameServices("logout", ""); },
                     {}}),
    [](const ::testing::TestParamInfo<OutgoingCase>& param) { return "case" + std::to_string(param.index); });

struct ScoreCase {
    const char* argument;
    std::vector<Message> expected;
};

class ScoreSplitting : public ServicesTest, public ::testing::WithParamInterface<ScoreCase> {};

TEST_P(ScoreSplitting, SplitsAtTheFirstSemicolonAndSendsTheScoreAsANumber) {
    PlatformBridge::controlGameServices("uploadScore", GetParam().argument);
    EXPECT_EQ(sent, GetParam().expected) << GetParam().argument;
}

INSTANTIATE_TEST_SUITE_P(
    UploadScore, ScoreSplitting,
    ::testing::Values(ScoreCase{"distance;1520", {{"uploadGameServicesScore", R"({"list":"distance","score":1520})"}}},
                      ScoreCase{"scores;-7", {{"uploadGameServicesScore", R"({"list":"scores","score":-7})"}}},
                      ScoreCase{"1520", {{"uploadGameServicesScore", R"({"list":"1520","score":1520})"}}},
                      // Parts that are no number would make the parameter
                      // invalid JSON: nothing goes out.
                      ScoreCase{"scores;12;3", {}}, ScoreCase{"scores;", {}}, ScoreCase{"distance", {}},
                      ScoreCase{"scores;1e3", {}}, ScoreCase{"scores;99999999999999999999", {}}),
    [](const ::testing::TestParamInfo<ScoreCase>& param) { return "case" + std::to_string(param.index); });

TEST_F(ServicesTest, BusyFollowsTheLastSetBusy) {
    EXPECT_FALSE(PlatformBridge::isBusy());
    PlatformBridge::setBusy(true);
    EXPECT_TRUE(PlatformBridge::isBusy());
    PlatformBridge::setBusy(false);
    EXPECT_FALSE(PlatformBridge::isBusy());
    EXPECT_EQ(sent.back(), (Message{"setBusyAnimation", R"({"visible":false})"}));
}

// Every text the game sends must come back unchanged from a JSON parser.
TEST_F(ServicesTest, TextsWithQuotesBackslashesAndControlCharactersStayValidJson) {
    const std::string texts[] = {
        "say \"hi\"",
        "C:\\path\\to\\",
        "line one\nline two\r\n\ttabbed",
        std::string("bell \x07, escape \x1b, unit \x1f and zero ") + '\0' + " inside",
        "\"\\\"\\\\\"",
        "gr\xc3\xbc\xc3\x9f dich \xe2\x9c\x93", // UTF-8 passes unchanged
        "</script>{\"url\":1}",
    };
    for (const std::string& text : texts) {
        sent.clear();
        PlatformBridge::showMessage(text);
        PlatformBridge::openUrl(text);
        PlatformBridge::controlGameServices("uploadScore", text + ";5");
        ASSERT_EQ(sent.size(), 3u);
        const char* keys[] = {"message", "url", "list"};
        for (std::size_t i = 0; i < 3; ++i) {
            rapidjson::Document document;
            document.Parse(sent[i].parameter.data(), sent[i].parameter.size());
            ASSERT_FALSE(document.HasParseError()) << sent[i].parameter;
            ASSERT_TRUE(document.IsObject());
            ASSERT_TRUE(document[keys[i]].IsString());
            EXPECT_EQ(std::string(document[keys[i]].GetString(), document[keys[i]].GetStringLength()), text);
        }
    }
}

} // namespace
