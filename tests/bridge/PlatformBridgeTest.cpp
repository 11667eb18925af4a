// The platform channel: outgoing calls reach the shell; incoming messages
// from any thread are handled on the main thread, in order, after the
// scheduler's run.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/Application.h"
#include "engine/platform/PlatformChannel.h"
#include "engine/time/Scheduler.h"
#include "kel/PlatformBridge.h"
#include "shell/DesktopPlatform.h"

namespace {

// One thing that ran: a message as "name:parameter" or a mark made by the test itself, with the
// thread it ran on.
struct Handled {
    std::string what;
    std::thread::id thread;
};

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override { eng::Application::getInstance(); }

    // Handlers capture the fixture or a test's locals, so none may outlive the test. Any new name
    // a test registers has to be added to this list.
    void TearDown() override {
        for (const char* name : {"onNumber", "onEcho", "onFirst", "onSecond", "onText"}) {
            kel::PlatformBridge::unregisterToGameCallback(name);
        }
        // An implementation set by a test may refer to its locals, as the one filling `sent` does,
        // so it is removed too.
        eng::PlatformChannel::setPlatformImplementation(nullptr);
        eng::Application::destroyInstance();
    }

    // Runs one application frame on the test's thread; queued messages are handled only in here.
    void frame() { eng::Application::getInstance().mainLoop(1 / 60.0f); }

    // Records the messages of a name with the thread that handled them.
    void record(const std::string& function) {
        // The name is captured by value because the handler is called long after record() has
        // returned.
        kel::PlatformBridge::registerToGameCallback(function, [this, function](const std::string& parameter) {
            handled.push_back({function + ":" + parameter, std::this_thread::get_id()});
        });
    }

    // Needs no lock: other threads only queue messages, and the handlers that fill this run inside
    // frame() on the test's thread.
    std::vector<Handled> handled;
    const std::thread::id mainThread = std::this_thread::get_id();
};

// --- Incoming ------------------------------------------------------------------------------

TEST_F(BridgeTest, MessagesFromAnotherThreadRunOnTheMainThreadInOrderAfterTheSchedulerRun) {
    // Sends from a second thread before any frame runs, then checks a single frame for three
    // things: the scheduler's mark comes first, the messages follow in order, and they run on the
    // main thread.
    record("onNumber");
    int tag = 0;
    eng::Application::getInstance().getScheduler()->schedule(
        [this](float) {
            handled.push_back({"scheduler", std::this_thread::get_id()});
        },
        &tag, 0, 0, 0, false, "mark");

    constexpr int COUNT = 200;
    std::thread sender([] {
        for (int i = 0; i < COUNT; ++i) eng::PlatformChannel::nativeCallToGame("onNumber", std::to_string(i));
    });
    // Joining first puts all 200 messages in the queue, so one frame must handle the lot.
    sender.join();
    EXPECT_TRUE(handled.empty()); // queued, not handled on the sender's thread

    frame();

    // 200 messages and one scheduler mark. The mark takes index 0, so message i is found at i + 1.
    ASSERT_EQ(handled.size(), COUNT + 1u);
    EXPECT_EQ(handled[0].what, "scheduler");
    for (int i = 0; i < COUNT; ++i) {
        EXPECT_EQ(handled[i + 1].what, "onNumber:" + std::to_string(i));
        EXPECT_EQ(handled[i + 1].thread, mainThread);
    }
}

// Sending and handling overlap here, unlike in the test before, so a message lost or swapped while
// the queue is being emptied would show up.
TEST_F(BridgeTest, MessagesSentWhileFramesRunAllArriveInTheOrderSent) {
    record("onNumber");
    constexpr int COUNT = 2000;
    std::atomic<bool> done{false};
    std::thread sender([&done] {
        for (int i = 0; i < COUNT; ++i) {
            eng::PlatformChannel::nativeCallToGame("onNumber", std::to_string(i));
            // Gives way now and then, so that frames get a chance to run between the messages.
            if (i % 100 == 0) std::this_thread::yield();
        }
        // Set after the last send, so once the loop sees it every message has at least been
        // queued.
        done = true;
    });
    while (!done) frame();
    sender.join();
    // Picks up messages that were queued after the last frame in the loop had emptied the queue.
    frame();

    // An ASSERT, since the loop below indexes up to COUNT.
    ASSERT_EQ(handled.size(), static_cast<std::size_t>(COUNT));
    for (int i = 0; i < COUNT; ++i) {
        ASSERT_EQ(handled[i].what, "onNumber:" + std::to_string(i));
        ASSERT_EQ(handled[i].thread, mainThread);
    }
}

TEST_F(BridgeTest, TheNativeEntryCopiesItsStrings) {
    record("onText");
    char buffer[32];
    std::strcpy(buffer, "{\"state\":\"started\"}");
    eng::PlatformChannel::nativeCallToGame("onText", buffer);
    // Overwritten before the frame runs: had the queue kept only the pointer, the handler would
    // get a row of x.
    std::memset(buffer, 'x', sizeof(buffer) - 1); // the platform frees its copy at once
    frame();
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].what, "onText:{\"state\":\"started\"}");
}

TEST_F(BridgeTest, UnknownNamesAreIgnoredAndRegisteringAgainReplacesTheHandler) {
    // No handler has this name, so the frame below must drop the message and still deliver the
    // next one.
    kel::PlatformBridge::callToGame("nobodyListens", "{}");
    record("onFirst");
    kel::PlatformBridge::registerToGameCallback("onFirst", [this](const std::string& parameter) {
        handled.push_back({"replacement:" + parameter, std::this_thread::get_id()});
    });
    kel::PlatformBridge::callToGame("onFirst", "1");
    frame();
    // A single entry shows that the second registration replaced the first and was not added
    // beside it.
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].what, "replacement:1");
}

TEST_F(BridgeTest, AMessageSentWhileHandlingWaitsForTheNextFrame) {
    record("onSecond");
    kel::PlatformBridge::registerToGameCallback("onFirst", [this](const std::string&) {
        handled.push_back({"first", std::this_thread::get_id()});
        // If a frame went on until the queue was empty, two handlers answering each other could
        // keep it from ever ending. Messages sent while handling therefore wait.
        kel::PlatformBridge::callToGame("onSecond", "later");
    });
    kel::PlatformBridge::callToGame("onFirst", "");
    frame();
    // Only "first" has run; "onSecond" is queued and comes with the second frame.
    ASSERT_EQ(handled.size(), 1u);
    frame();
    ASSERT_EQ(handled.size(), 2u);
    EXPECT_EQ(handled[1].what, "onSecond:later");
}

TEST_F(BridgeTest, AHandlerMayRemoveItselfWhileRunning) {
    int calls = 0;
    kel::PlatformBridge::registerToGameCallback("onFirst", [&calls](const std::string&) {
        ++calls;
        // Removes the handler in the middle of its own call, so the dispatch must not depend on
        // the registered entry still being there when the call returns.
        kel::PlatformBridge::unregisterToGameCallback("onFirst");
    });
    kel::PlatformBridge::callToGame("onFirst", "");
    // Already queued when the first call removes the handler. The count of 1 shows that the
    // handler is looked up when a message is handled, not when it is sent.
    kel::PlatformBridge::callToGame("onFirst", "");
    frame();
    EXPECT_EQ(calls, 1);
}

// --- Outgoing ------------------------------------------------------------------------------

TEST_F(BridgeTest, OutgoingCallsReachTheShellsImplementation) {
    std::vector<std::string> sent;
    // Called directly within callToPlatform: the result is checked without running a frame.
    eng::PlatformChannel::setPlatformImplementation([&sent](const std::string& function, const std::string& parameter) {
        sent.push_back(function + "|" + parameter);
    });
    kel::PlatformBridge::callToPlatform("openUrl", "{\"url\":\"https://example.org\"}");
    kel::PlatformBridge::callToPlatform("initAds", "");
    EXPECT_EQ(sent, (std::vector<std::string>{"openUrl|{\"url\":\"https://example.org\"}", "initAds|"}));
}

// The channel reports through its return value that nobody took the call; the bridge on top of it
// is only required to survive it.
TEST_F(BridgeTest, WithoutAShellImplementationNothingIsSent) {
    EXPECT_FALSE(eng::PlatformChannel::hasPlatformImplementation());
    EXPECT_FALSE(eng::PlatformChannel::callToPlatform("initAds", ""));
    kel::PlatformBridge::callToPlatform("initAds", ""); // must not crash
}

// --- Round trip through the desktop shell ------------------------------------------------------

TEST_F(BridgeTest, TheDesktopShellAnswersFromItsOwnThreadAndTheGameHandlesItOnTheMainThread) {
    shell::DesktopPlatform platform;
    platform.install();
    std::atomic<bool> ranOnPlatformThread{false};
    // One call may be answered more than once; each reply becomes a message of its own, in the
    // order given.
    platform.registerHandler("echo", [&](const std::string& parameter, const shell::DesktopPlatform::Reply& reply) {
        ranOnPlatformThread = std::this_thread::get_id() == platform.getThreadId();
        reply("onEcho", parameter);
        reply("onEcho", parameter + "!");
    });
    record("onEcho");

    kel::PlatformBridge::callToPlatform("echo", "{\"n\":1}");
    // A name without a handler must neither produce a reply nor keep the platform from becoming
    // idle.
    kel::PlatformBridge::callToPlatform("notHandledOnTheDesktop", "");
    // Waits for the platform's thread, so both replies are queued before the one frame that has to
    // handle them.
    platform.waitUntilIdle();
    frame();

    EXPECT_TRUE(ranOnPlatformThread);
    ASSERT_EQ(handled.size(), 2u);
    EXPECT_EQ(handled[0].what, "onEcho:{\"n\":1}");
    EXPECT_EQ(handled[1].what, "onEcho:{\"n\":1}!");
    EXPECT_EQ(handled[0].thread, mainThread);
}

// The inner block destroys the platform while calls are probably still waiting; the 1 ms sleep in
// the handler makes that likely. Each of the 20 calls must still be answered.
TEST_F(BridgeTest, TheDesktopShellFinishesQueuedCallsBeforeItStops) {
    record("onEcho");
    {
        shell::DesktopPlatform platform;
        platform.install();
        platform.registerHandler("echo", [](const std::string& parameter, const shell::DesktopPlatform::Reply& reply) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            reply("onEcho", parameter);
        });
        for (int i = 0; i < 20; ++i) kel::PlatformBridge::callToPlatform("echo", std::to_string(i));
    }
    // Destroying the platform also takes its implementation out of the channel, so later calls
    // cannot reach a dead object.
    EXPECT_FALSE(eng::PlatformChannel::hasPlatformImplementation());
    frame();
    // The replies outlive the platform that sent them: they wait in the game's queue until this
    // frame.
    EXPECT_EQ(handled.size(), 20u);
}

} // namespace
