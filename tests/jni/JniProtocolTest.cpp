// The platform bridge's protocol through libvelmora.so: the services' tables
// of cases, each call made by the game's facade and received by the Java
// half of the bridge, each incoming message sent by a Java thread through
// the native entry. One game for the whole suite, on a listening scene.

#include <gtest/gtest.h>

#include "JniFixture.h"
#include "core/GameState.h"
#include "engine/app/Application.h"
#include "engine/base/Ref.h"
#include "services/AdsPopup.h"
#include "services/PlatformBridge.h"

namespace {

using jni_test::JniGame;
using jni_test::ListeningScene;
using services_test::Message;

// The game, its scene and the simulated services are shared by the tests of a suite, so whatever a
// test changes in them stays for the next one. SetUp clears the records only; a test that alters a
// choice or a flag sets it back itself.
class JniProtocol : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        _game = new JniGame("protocol");
        ASSERT_TRUE(_game->start());
        _game->untilLoaded();
        _scene = _game->listen();
        // The scene was made autoreleased; this reference keeps the pointer valid even if the game
        // should replace the scene. TearDownTestSuite gives it back before the game is deleted.
        _scene->retain();
    }
    static void TearDownTestSuite() {
        if (_scene) _scene->release();
        _scene = nullptr;
        delete _game;
        _game = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(_game, nullptr);
        // Settling comes first: answers still under way from the previous test are handled now,
        // and the lines below then throw away what they left. In the other order they would show
        // up in this test's records.
        _game->settle();
        _game->takeSent();
        _game->host->takeJournal();
        _scene->calls.clear();
    }
    JniGame& game() { return *_game; }
    ListeningScene& scene() { return *_scene; }

    static JniGame* _game;
    static ListeningScene* _scene;
};

JniGame* JniProtocol::_game = nullptr;
ListeningScene* JniProtocol::_scene = nullptr;

// --- Outgoing ------------------------------------------------------------------------------------

class JniOutgoing : public JniProtocol, public ::testing::WithParamInterface<services_test::OutgoingCase> {};

TEST_P(JniOutgoing, ReachesTheJavaHalfAsTheTableSays) {
    GetParam().call();
    // No frame is drawn in between, so the message must have reached the Java half by the time the
    // facade's call returns.
    EXPECT_EQ(game().takeSent(), GetParam().expected) << GetParam().what;
}

// Cases are named by index, case0, case1 and so on, because gtest names may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Facade, JniOutgoing, ::testing::ValuesIn(services_test::outgoingCases()),
                         [](const auto& param) { return "case" + std::to_string(param.index); });

class JniScoreSplitting : public JniProtocol, public ::testing::WithParamInterface<services_test::ScoreCase> {};

TEST_P(JniScoreSplitting, ReachesTheJavaHalfAsTheTableSays) {
    PlatformBridge::controlGameServices("uploadScore", GetParam().argument);
    // The whole list is compared, so the number and order of the messages matter as well as their
    // texts.
    EXPECT_EQ(game().takeSent(), GetParam().expected) << GetParam().argument;
}

INSTANTIATE_TEST_SUITE_P(UploadScore, JniScoreSplitting, ::testing::ValuesIn(services_test::scoreCases()),
                         [](const auto& param) { return "case" + std::to_string(param.index); });

// Modified UTF-8 would write the bear as two surrogates of three bytes each, and NUL as the two
// bytes c0 80. The NUL is added as a std::string of length one, since inside a literal it would
// end the text there.
TEST_F(JniProtocol, TextsCrossToJavaUnchangedWhateverCharactersTheyHold) {
    // Beyond U+FFFF, NUL and quotes: what "modified UTF-8" would change.
    const std::string text = "say \"hi\" \xf0\x9f\x90\xbb gr\xc3\xbc\xc3\x9f \\ zero " + std::string(1, '\0') + " end";
    PlatformBridge::showMessage(text);
    game().settle();
    const std::vector<std::string> journal = game().host->takeJournal();
    // SetUp emptied the journal, so the toast must be its one entry.
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0], "toast " + text);
}

TEST_F(JniProtocol, TheJavaServicesAnswerThroughTheNativeEntryAndTheSceneHearsIt) {
    PlatformBridge::controlGameServices("login", "");
    game().settle();
    EXPECT_EQ(scene().calls, (std::vector<std::string>{"login:true"}));
    PlatformBridge::playVideoAd(false);
    game().settle();
    // The calls pile up within a test, so the login from the first step still stands in front.
    EXPECT_EQ(scene().calls,
              (std::vector<std::string>{"login:true", "video:started", "video:completed", "video:ended"}));
    PlatformBridge::openUrl("ftp://velmora.example/file");
    PlatformBridge::openUrl("https://velmora.example/apps");
    game().settle();
    const std::vector<std::string> journal = game().host->takeJournal();
    // Searched for rather than compared whole, as the journal also covers the login and the video
    // ad above. The ftp address is refused while the https one is opened.
    EXPECT_NE(std::find(journal.begin(), journal.end(), "refused ftp://velmora.example/file"), journal.end());
    EXPECT_NE(std::find(journal.begin(), journal.end(), "open https://velmora.example/apps"), journal.end());
}

// --- Video ads, as the desktop shell's services report them --------------------------------------

struct AdCase {
    const char* choice;
    std::vector<std::string> states;
};

class JniVideoAd : public JniProtocol, public ::testing::WithParamInterface<AdCase> {};

TEST_P(JniVideoAd, ReportsItsStatesInOrder) {
    game().host->setVideoAds(GetParam().choice);
    PlatformBridge::playVideoAd(true);
    game().settle();
    EXPECT_EQ(scene().calls, GetParam().states);
    // The services keep the choice after this test, so it is set back for those that follow. The
    // check above is an EXPECT, which lets a failing case get here too.
    game().host->setVideoAds("COMPLETE");
}

// Only COMPLETE reports completed between started and ended; SKIP goes from one to the other, and
// UNAVAILABLE never starts.
INSTANTIATE_TEST_SUITE_P(Choices, JniVideoAd,
                         ::testing::Values(AdCase{"COMPLETE", {"video:started", "video:completed", "video:ended"}},
                                           AdCase{"SKIP", {"video:started", "video:ended"}},
                                           AdCase{"UNAVAILABLE", {"video:unavailable"}}));

// --- Incoming ------------------------------------------------------------------------------------

TEST_F(JniProtocol, MessagesFromAJavaThreadAreHandledInOrderOnTheRenderThreadAfterItEnded) {
    // Each sending thread has ended before the next one starts, so the order of the queue is
    // certain. The pieces join into {"state":"started"} and so on.
    for (const char* state : {"started", "completed", "ended"}) {
        game().host->sendFromThread("onReceivedVideoAdState", std::string(R"({"state":")") + state + "\"}");
    }
    EXPECT_TRUE(scene().calls.empty()) << "queued, not handled on the senders' threads";
    game().frames(1);
    EXPECT_EQ(scene().calls, (std::vector<std::string>{"video:started", "video:completed", "video:ended"}));
}

TEST_F(JniProtocol, AFriendsBestDistanceReachesTheSceneWithItsSixValues) {
    // In the raw literal \" stays a JSON escape, so the name arrives as Ann "A". The image is
    // passed on as its base64 text, undecoded.
    game().host->sendFromThread("onReceivedGameServicesFriendDistanceHighscore",
                                R"({"playerId":"p7","playerName":"Ann \"A\"","base64ImageData":"AAAA/w==",)"
                                R"("imageWidth":1,"imageHeight":1,"distance":1234})");
    game().frames(1);
    EXPECT_EQ(scene().calls, (std::vector<std::string>{"friend:p7|Ann \"A\"|AAAA/w==|1x1|1234"}));
}

class JniMalformed : public JniProtocol, public ::testing::WithParamInterface<services_test::Malformed> {};

// Sets values that a handler acting on the message could change, then checks that they all still
// stand.
TEST_P(JniMalformed, IsDroppedWithoutAnyEffect) {
    AdsPopup::setExternalBannerWidth(7);
    AdsPopup::setExternalBannerLoaded(true);
    PlatformBridge::setBusy(true);
    // Drops whatever the setters above may have sent, so that the check below sees only messages
    // caused by the malformed one.
    game().takeSent();
    const int highscore = GameState::getHighscore();
    game().host->sendFromThread(GetParam().function, GetParam().parameter);
    // The message is only queued until a frame handles it; without this frame the checks would
    // pass without testing anything.
    game().frames(1);
    EXPECT_EQ(AdsPopup::getExternalBannerWidth(), 7);
    EXPECT_TRUE(AdsPopup::isExternalBannerLoaded());
    EXPECT_TRUE(PlatformBridge::isBusy());
    EXPECT_EQ(GameState::getHighscore(), highscore);
    EXPECT_TRUE(game().takeSent().empty());
    EXPECT_TRUE(scene().calls.empty());
    // The busy flag is static and would otherwise stay set for the next test.
    PlatformBridge::setBusy(false);
}

INSTANTIATE_TEST_SUITE_P(Parameters, JniMalformed, ::testing::ValuesIn(services_test::malformedCases()),
                         [](const auto& param) { return "case" + std::to_string(param.index); });

} // namespace
