// Wrong use of the JNI entry points: calls in the wrong order, null strings
// and text that is no valid Unicode. Each is one line on stderr, never a
// crash, and the game goes on as if the call had not been made.

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "JniFixture.h"
#include "engine/app/Application.h"
#include "engine/base/Ref.h"
#include "kel/PlatformBridge.h"

namespace {

using jni_test::JniGame;
using jni_test::NativeCalls;

// Gives back what the calls wrote to stderr. gtest allows one capture at a time, so this must not
// be nested in another. Where a report comes from handling queued input, the calls have to draw
// the frame themselves, or the text would be missed.
std::string loggedBy(const std::function<void()>& calls) {
    ::testing::internal::CaptureStderr();
    calls();
    return ::testing::internal::GetCapturedStderr();
}

// The library reports a kind of call once until the next create. drawFrame and touchDown are
// expected in both halves of this test, which works because the game created in between lets them
// be reported again.
TEST(JniMisuse, CallsBeforeCreateAndAfterDestroyAreReportedAndIgnored) {
    jni_test::JavaHost loader; // loads the library
    const std::string before = loggedBy([] {
        NativeCalls::drawFrame(1 / 60.0f);
        NativeCalls::surfaceCreated();
        NativeCalls::touch(0, 0, 10, 10);
        NativeCalls::destroy();
    });
    EXPECT_NE(before.find("drawFrame: the game is not created"), std::string::npos) << before;
    EXPECT_NE(before.find("surfaceCreated: the game is not created"), std::string::npos) << before;
    EXPECT_NE(before.find("touchDown: the game is not created"), std::string::npos) << before;
    EXPECT_NE(before.find("destroy: the game is not created"), std::string::npos) << before;
    EXPECT_FALSE(eng::Application::hasInstance());

    {
        // The game lives in this scope only, so the calls below come after its destroy.
        JniGame game("order");
        ASSERT_TRUE(game.start());
        game.frames(5);
        game.stop();
    }
    // Kept as a lambda because the same calls are made twice: first they must be reported, then
    // stay silent.
    const auto dropped = [] {
        NativeCalls::touch(0, 1, 10, 10);
        NativeCalls::touch(1, 1, 12, 12);
        NativeCalls::backKey();
        NativeCalls::pause();
        const std::u16string name = u"onInitedAds", parameter = u"{\"width\":1}";
        NativeCalls::callToGame(&name, &parameter);
        NativeCalls::drawFrame(1 / 60.0f);
    };
    const std::string after = loggedBy(dropped);
    // Counted after the first round, since remembering which kinds were reported may itself
    // allocate; the second round must add nothing to it.
    const std::size_t afterFirst = jni_test::liveLibraryAllocations();
    // Touch phases are reported under their own names, phase 0 as touchDown and phase 1 as
    // touchMove.
    for (const char* call : {"touchDown", "touchMove", "backKey", "pause", "callToGame", "drawFrame"}) {
        EXPECT_NE(after.find(std::string(call) + ": the game is not created"), std::string::npos) << call << after;
    }
    EXPECT_FALSE(eng::Application::hasInstance());
    // Each kind is reported once until the next create; again, the same
    // calls say nothing and keep nothing.
    EXPECT_EQ(loggedBy(dropped), "");
    EXPECT_EQ(jni_test::liveLibraryAllocations(), afterFirst) << "nothing was kept of the dropped calls";
}

TEST(JniMisuse, ASecondCreateIsRefusedAndTheRunningGameIsKept) {
    JniGame game("twice");
    ASSERT_TRUE(game.start());
    game.frames(3);
    std::string log;
    const bool second = [&] {
        ::testing::internal::CaptureStderr();
        const bool created = NativeCalls::create("/nowhere", "/nowhere");
        log = ::testing::internal::GetCapturedStderr();
        return created;
    }();
    EXPECT_FALSE(second);
    EXPECT_NE(log.find("create: the game is created already"), std::string::npos) << log;
    const auto frames = eng::Application::getInstance().getTotalFrames();
    game.frames(3);
    // Three frames drawn add exactly three to the count of the instance, so the first game is
    // still the one being driven.
    EXPECT_EQ(eng::Application::getInstance().getTotalFrames(), frames + 3);
}

TEST(JniMisuse, NullStringsAreReportedAndUnpairedSurrogatesReplaced) {
    JniGame game("strings");
    ASSERT_TRUE(game.start());
    game.frames(2);
    std::vector<std::string> received;
    kel::PlatformBridge::registerToGameCallback("onTest", [&](const std::string& p) { received.push_back(p); });

    const std::u16string name = u"onTest";
    // 0xD800 is the first half of a surrogate pair and b is no second half, so it stands alone and
    // becomes U+FFFD, the bytes ef bf bd.
    const std::u16string lone = std::u16string(u"a") + char16_t(0xD800) + u"b";
    // U+1F43B takes two UTF-16 units, a valid pair, and must arrive as the four UTF-8 bytes f0 9f
    // 90 bb.
    const std::u16string bear = u"\U0001F43B";
    const std::string log = loggedBy([&] {
        NativeCalls::callToGame(nullptr, &name);
        NativeCalls::callToGame(&name, nullptr);
        NativeCalls::callToGame(&name, &lone);
        NativeCalls::callToGame(&name, &bear);
        NativeCalls::setLanguage(nullptr);
        // Messages wait for a frame, so it is drawn before the capture ends and before received is
        // compared.
        game.frames(1);
    });
    EXPECT_NE(log.find("callToGame: the function name is null; ignored"), std::string::npos) << log;
    EXPECT_NE(log.find("the parameter of onTest is null; it is sent empty"), std::string::npos) << log;
    EXPECT_NE(log.find("unpaired surrogate"), std::string::npos) << log;
    EXPECT_NE(log.find("setLanguage: the language code is null"), std::string::npos) << log;
    // Four calls give three entries: the null function name is dropped, the null parameter arrives
    // as an empty text. The second literal is split because in "\xbdb" the b would be read as one
    // more hex digit.
    EXPECT_EQ(received, (std::vector<std::string>{"",
                                                  "a\xef\xbf\xbd"
                                                  "b",
                                                  "\xf0\x9f\x90\xbb"}));
    // The callback refers to received, which is destroyed before game, so it must be gone by the
    // end of the test.
    kel::PlatformBridge::unregisterToGameCallback("onTest");
}

// Pointer 9 was never put down, so both its move and its lift have no touch to belong to.
TEST(JniMisuse, MovesAndLiftsOfFingersThatAreNotDownAreReported) {
    JniGame game("fingers");
    ASSERT_TRUE(game.start());
    game.frames(2);
    const std::string log = loggedBy([&] {
        NativeCalls::touch(1, 9, 10, 10);
        NativeCalls::touch(2, 9, 10, 10);
        game.frames(1);
    });
    EXPECT_NE(log.find("touchMove: the pointer is not down"), std::string::npos) << log;
    EXPECT_NE(log.find("touchUp: the pointer is not down"), std::string::npos) << log;
}

} // namespace
