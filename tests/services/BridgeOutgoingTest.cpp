// What the game sends to the platform shell: function names, parameters and
// the JSON they are written in.

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include "ServicesTestSupport.h"
#include "services/PlatformBridge.h"

namespace {

using services_test::Message;
using services_test::OutgoingCase;
using services_test::ScoreCase;
using services_test::ServicesTest;

// gtest builds a new fixture for each row of the table, so the messages of one case cannot show up
// in the next one's sent.
class Outgoing : public ServicesTest, public ::testing::WithParamInterface<OutgoingCase> {};

TEST_P(Outgoing, SendsTheMessageOfTheTable) {
    GetParam().call();
    // The whole list is compared, so an extra, missing or reordered message fails as well as a
    // wrong parameter.
    EXPECT_EQ(sent, GetParam().expected) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Facade, Outgoing, ::testing::ValuesIn(services_test::outgoingCases()),
                         [](const ::testing::TestParamInfo<OutgoingCase>& param) {
                             // gtest wants unique names of letters, digits and underscores, which
                             // the index gives whatever the case contains.
                             return "case" + std::to_string(param.index);
                         });

class ScoreSplitting : public ServicesTest, public ::testing::WithParamInterface<ScoreCase> {};

TEST_P(ScoreSplitting, SplitsAtTheFirstSemicolonAndSendsTheScoreAsANumber) {
    PlatformBridge::controlGameServices("uploadScore", GetParam().argument);
    EXPECT_EQ(sent, GetParam().expected) << GetParam().argument;
}

INSTANTIATE_TEST_SUITE_P(UploadScore, ScoreSplitting, ::testing::ValuesIn(services_test::scoreCases()),
                         [](const ::testing::TestParamInfo<ScoreCase>& param) {
                             return "case" + std::to_string(param.index);
                         });

TEST_F(ServicesTest, BusyFollowsTheLastSetBusy) {
    EXPECT_FALSE(PlatformBridge::isBusy());
    PlatformBridge::setBusy(true);
    EXPECT_TRUE(PlatformBridge::isBusy());
    PlatformBridge::setBusy(false);
    EXPECT_FALSE(PlatformBridge::isBusy());
    // setBusy(true) has sent a message too, so the last one is checked.
    EXPECT_EQ(sent.back(), (Message{"setBusyAnimation", R"({"visible":false})"}));
}

// Every text the game sends must come back unchanged from a JSON parser.
TEST_F(ServicesTest, TextsWithQuotesBackslashesAndControlCharactersStayValidJson) {
    // The text with the zero byte is joined from std::string parts, since a plain literal would
    // end at the zero.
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
        // Needed for the count of three below, which covers the messages of this text alone.
        sent.clear();
        PlatformBridge::showMessage(text);
        PlatformBridge::openUrl(text);
        // The list ends at the first semicolon, so no text in the table may contain one; otherwise
        // the list would come back shorter than the text.
        PlatformBridge::controlGameServices("uploadScore", text + ";5");
        ASSERT_EQ(sent.size(), 3u);
        // The keys stand in the order of the three calls above, because sent[i] is read with
        // keys[i].
        const char* keys[] = {"message", "url", "list"};
        for (std::size_t i = 0; i < 3; ++i) {
            rapidjson::Document document;
            document.Parse(sent[i].parameter.data(), sent[i].parameter.size());
            ASSERT_FALSE(document.HasParseError()) << sent[i].parameter;
            ASSERT_TRUE(document.IsObject());
            ASSERT_TRUE(document[keys[i]].IsString());
            // The length is passed along because the decoded text may hold a zero byte, where a C
            // string would stop.
            EXPECT_EQ(std::string(document[keys[i]].GetString(), document[keys[i]].GetStringLength()), text);
        }
    }
}

} // namespace
