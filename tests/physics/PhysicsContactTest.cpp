// Contact callbacks: which phases are heard, how their results decide, and
// what may change from inside them.

#include "physics/PhysicsTestSupport.h"

using namespace eng;
using physics_test::ContactLog;
using physics_test::makeRecorder;
using physics_test::PhysicsTest;
using Phase = PhysicsContact::Phase;

// --- Phases ------------------------------------------------------------------------------

TEST_F(PhysicsTest, AStaticBoxSensorReportsBeginOnceAndSeparateOnce) {
    ContactLog log;
    world->addContactListener(makeRecorder(log));
    // The box spans y -20 to 20 and the ball's lower edge starts at 50, so both the entry and the
    // exit happen inside the run, and each must be logged exactly once.
    Node* sensor = addStaticBox({0, 0}, Size(100, 40), /*sensor=*/true);
    Node* ball = addBall({0, 60});
    PhysicsBody* seenA = nullptr;
    PhysicsBody* seenB = nullptr;
    auto* who = PhysicsContactListener::create();
    who->onContactBegin = [&](PhysicsContact& c) {
        seenA = c.getBodyA();
        seenB = c.getBodyB();
        return true;
    };
    world->addContactListener(who);

    run(3.0f);

    EXPECT_LT(ball->getPositionY(), -100); // fell straight through
    EXPECT_EQ(log.count(Phase::BEGIN), 1);
    EXPECT_EQ(log.count(Phase::SEPARATE), 1);
    EXPECT_EQ(log.count(Phase::POST_SOLVE), 0); // a sensor is never solved
    ASSERT_FALSE(log.phases.empty());
    EXPECT_EQ(log.phases.front(), Phase::BEGIN);
    EXPECT_EQ(log.phases.back(), Phase::SEPARATE);
    // Which body is A and which is B isn't fixed here, so either order passes as long as the pair
    // is the ball and the sensor.
    EXPECT_TRUE((seenA == ball->getPhysicsBody() && seenB == sensor->getPhysicsBody()) ||
                (seenB == ball->getPhysicsBody() && seenA == sensor->getPhysicsBody()));
}

TEST_F(PhysicsTest, ARestingContactIsSolvedEveryStepAndCarriesItsGeometry) {
    addStaticBox({0, 0}, Size(100, 20));
    addBall({0, 25});
    int preSolves = 0, postSolves = 0;
    Vec2 normal(0, 0), point(0, 0);
    auto* listener = PhysicsContactListener::create();
    // The pre-increment makes the result true on every call, so counting never refuses the
    // contact.
    listener->onContactPreSolve = [&](PhysicsContact&) { return ++preSolves > 0; };
    listener->onContactPostSolve = [&](PhysicsContact& c) {
        ++postSolves;
        normal = c.getNormal();
        // Point 0 is read only when the contact has one. Each call overwrites the last, so the
        // checks below see the geometry of the latest solve.
        if (c.getContactPointCount() > 0) point = c.getContactPoint(0);
        return true;
    };
    world->addContactListener(listener);
    run(1.0f);
    EXPECT_GT(preSolves, 500); // most of the 900 steps
    EXPECT_EQ(postSolves, preSolves);
    EXPECT_NEAR(std::abs(normal.y), 1, 1e-3f); // vertical contact
    EXPECT_NEAR(point.x, 0, 0.5f);
    EXPECT_NEAR(point.y, 10, 0.5f); // the box's top face
}

// --- Results decide ------------------------------------------------------------------------

struct DecisionCase {
    // Becomes the last part of the generated test name, so it must be unique in the list and hold
    // only letters, digits and underscores.
    const char* name;
    Phase refusingPhase; // the phase whose callback returns false
    // When false, refusingPhase has no effect: all_accept names BEGIN merely to fill the field.
    bool refuse;
    bool passesThrough;
};

class PhysicsDecisionTest : public PhysicsTest, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(PhysicsDecisionTest, TheCallbacksResultDecidesWhetherBodiesCollide) {
    const DecisionCase& c = GetParam();
    auto* listener = PhysicsContactListener::create();
    // One lambda serves all four callbacks and tells them apart by the contact's phase. With
    // pre_solve_refuses, begin gives !(true && false), so true, and pre-solve gives !(true &&
    // true), so false.
    auto answer = [&c](PhysicsContact& contact) { return !(c.refuse && contact.getPhase() == c.refusingPhase); };
    listener->onContactBegin = answer;
    listener->onContactPreSolve = answer;
    listener->onContactPostSolve = answer;
    listener->onContactSeparate = answer;
    world->addContactListener(listener);
    addStaticBox({0, 0}, Size(200, 20));
    Node* ball = addBall({0, 40});

    run(2.0f);

    // A ball that passes must end well below the box's underside at -10; one that is held rests at
    // 10 + 10 = 20, half the box height plus the radius.
    if (c.passesThrough) EXPECT_LT(ball->getPositionY(), -50);
    else EXPECT_NEAR(ball->getPositionY(), 20, 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Phases, PhysicsDecisionTest,
                         ::testing::Values(DecisionCase{"all_accept", Phase::BEGIN, false, false},
                                           DecisionCase{"begin_refuses", Phase::BEGIN, true, true},
                                           DecisionCase{"pre_solve_refuses", Phase::PRE_SOLVE, true, true},
                                           DecisionCase{"post_solve_refuses", Phase::POST_SOLVE, true, true},
                                           DecisionCase{"separate_has_no_say", Phase::SEPARATE, true, false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(PhysicsTest, OneRefusingListenerOutvotesTheOthersAndAllAreCalledInPriorityOrder) {
    std::vector<int> order;
    auto make = [&](int id, bool result) {
        auto* l = PhysicsContactListener::create();
        // id and result are copied because they are gone by the time the callback runs; order is
        // shared by reference so that the three listeners write to one list.
        l->onContactBegin = [&order, id, result](PhysicsContact&) {
            order.push_back(id);
            return result;
        };
        return l;
    };
    // Added in the order 3, 1, 2 so that insertion order can't pass for priority order; the ids
    // rise with the priorities -1, 1, 5.
    world->addContactListener(make(3, true), 5);
    // The refusing listener comes first, so finding 2 and 3 in the list shows that a refusal
    // doesn't cut the round short, and the ball's fall shows that their later true doesn't
    // overturn it.
    world->addContactListener(make(1, false), -1);
    world->addContactListener(make(2, true), 1);
    addStaticBox({0, 0}, Size(200, 20));
    Node* ball = addBall({0, 40});
    run(2.0f);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_LT(ball->getPositionY(), -50);
}

TEST_F(PhysicsTest, ContactsAreNotReportedWithoutListenersAndBodiesStillCollide) {
    addStaticBox({0, 0}, Size(200, 20));
    Node* ball = addBall({0, 40});
    run(1.0f);
    EXPECT_NEAR(ball->getPositionY(), 20, 0.5f);
}

// --- Changes from inside callbacks ------------------------------------------------------------

TEST_F(PhysicsTest, RemovingTheOtherBodysNodeInsideBeginIsSafe) {
    addStaticBox({0, 0}, Size(200, 20));
    Node* ball = addBall({0, 40});
    ContactLog log;
    world->addContactListener(makeRecorder(log));
    auto* remover = PhysicsContactListener::create();
    remover->onContactBegin = [&](PhysicsContact& c) {
        PhysicsBody* other = c.getBodyA() == ball->getPhysicsBody() ? c.getBodyB() : c.getBodyA();
        other->getNode()->removeFromParent(); // the only reference: the node dies here
        return true;
    };
    world->addContactListener(remover, -1);

    run(2.0f);

    EXPECT_EQ(world->getBodies().size(), 1u);
    EXPECT_EQ(world->getBodies().front(), ball->getPhysicsBody());
    EXPECT_LT(ball->getPositionY(), -50); // nothing left to land on
    // The removed body is heard of no more: no solve, no separate.
    EXPECT_EQ(log.phases, (std::vector<Phase>{Phase::BEGIN}));
}

TEST_F(PhysicsTest, ReplacingABodyInsideACallbackTakesEffectAfterTheStep) {
    // A sensor whose begin swaps in a solid box: the ball passes into the
    // sensor, and the replacement then holds the next ball.
    Node* gate = addStaticBox({0, 0}, Size(200, 20), /*sensor=*/true);
    Node* ball = addBall({0, 40});
    PhysicsBody* replacement = nullptr;
    auto* swapper = PhysicsContactListener::create();
    swapper->onContactBegin = [&](PhysicsContact&) {
        // Swaps only once, since a later begin, such as one with the replacement, would otherwise
        // install yet another body.
        if (!replacement) {
            replacement = PhysicsBody::createBox(Size(200, 20), PhysicsMaterial(1, 0, 0.5f));
            replacement->setDynamic(false);
            gate->setPhysicsBody(replacement);
            // Still the old body in the world until the step ends.
            EXPECT_TRUE(world->isStepping());
        }
        return true;
    };
    world->addContactListener(swapper);
    run(1.0f);
    ASSERT_NE(replacement, nullptr);
    EXPECT_EQ(gate->getPhysicsBody(), replacement);
    EXPECT_EQ(replacement->getWorld(), world);
    EXPECT_EQ(world->getBodies().size(), 2u);

    // Clears the first ball out of the way, so that only the replacement can hold the second.
    ball->removeFromParent();
    Node* second = addBall({0, 60});
    run(2.0f);
    EXPECT_NEAR(second->getPositionY(), 20, 0.5f);
}

TEST_F(PhysicsTest, AListenerRemovedInsideACallbackHearsNothingMore) {
    addStaticBox({0, 0}, Size(200, 20));
    addBall({0, 40});
    ContactLog log;
    auto* late = makeRecorder(log);
    auto* first = PhysicsContactListener::create();
    first->onContactBegin = [&](PhysicsContact&) {
        world->removeContactListener(late);
        return true;
    };
    world->addContactListener(first, 0);
    // Priority 1 puts late after first, so the removal happens before its turn in the very same
    // begin; even that call must not reach it.
    world->addContactListener(late, 1);
    run(1.0f);
    EXPECT_TRUE(log.phases.empty());
}

TEST_F(PhysicsTest, TearingDownTheSceneDuringContactsCallsNoListener) {
    addStaticBox({0, 0}, Size(200, 20));
    addBall({0, 25});
    // Separates during the run are allowed; clearing the flag just before the teardown leaves only
    // those raised by it to be counted.
    bool active = true;
    int callsAfterTeardown = 0;
    auto* listener = PhysicsContactListener::create();
    listener->onContactSeparate = [&](PhysicsContact&) {
        if (!active) ++callsAfterTeardown;
        return true;
    };
    world->addContactListener(listener);
    run(0.5f);
    active = false;
    // Destroyed here, inside the test body, while the locals captured by the callback still exist,
    // so a call made during the teardown can be counted.
    Application::destroyInstance();
    EXPECT_EQ(callsAfterTeardown, 0);
}

TEST_F(PhysicsTest, RemovingABodyOutsideAStepEndsItsContactsWithoutASeparate) {
    addStaticBox({0, 0}, Size(200, 20));
    Node* ball = addBall({0, 25});
    ContactLog log;
    world->addContactListener(makeRecorder(log));
    run(0.5f);
    // Without a begun contact, the zero separates below would prove nothing, so the test stops
    // here if there was none.
    ASSERT_EQ(log.count(Phase::BEGIN), 1);
    ball->setPhysicsBody(nullptr);
    run(0.5f);
    EXPECT_EQ(log.count(Phase::SEPARATE), 0);
    EXPECT_EQ(world->getBodies().size(), 1u);
}
