// Groups, category and collision bitmasks decide which bodies touch; the
// contact-test bitmask decides which contacts the listeners hear about.

#include <cstdint>

#include "physics/PhysicsTestSupport.h"

using namespace eng;
using physics_test::ContactLog;
using physics_test::makeRecorder;
using physics_test::PhysicsTest;

namespace {

// The defaults let a body touch everything and ask for no reports. The tables below use designated
// initializers, which must follow this order of members, so moving one breaks them.
struct Filter {
    int group = 0;
    std::uint32_t category = 0xFFFFFFFFu;
    std::uint32_t collision = 0xFFFFFFFFu;
    std::uint32_t contactTest = 0;
};

void apply(PhysicsBody* body, const Filter& f) {
    body->setGroup(f.group);
    body->setCategoryBitmask(f.category);
    body->setCollisionBitmask(f.collision);
    body->setContactTestBitmask(f.contactTest);
}

} // namespace

// --- Touching ----------------------------------------------------------------------------

struct CollideCase {
    const char* name;
    // The ball's filter comes first in each table row, then the box's, although the test creates
    // and filters the box first.
    Filter ball, box;
    bool collide;
};

class PhysicsCollideTest : public PhysicsTest, public ::testing::WithParamInterface<CollideCase> {};

// Two rules are covered. Bodies sharing a non-zero group don't touch, whatever its sign. Otherwise
// each one's category must share a bit with the other's collision mask: in one_way_only the box
// passes the ball's mask (0b10 & 0b10), but the ball fails the box's (0b01 & 0b10 = 0), so the
// ball falls through.
TEST_P(PhysicsCollideTest, GroupsAndBitmasksDecideWhetherBodiesTouch) {
    const CollideCase& c = GetParam();
    Node* box = addStaticBox({0, 0}, Size(200, 20));
    Node* ball = addBall({0, 40});
    // Set before the first step of the run, so no contact can have formed under the default
    // filters.
    apply(box->getPhysicsBody(), c.box);
    apply(ball->getPhysicsBody(), c.ball);
    run(2.0f);
    if (c.collide) EXPECT_NEAR(ball->getPositionY(), 20, 0.5f);
    else EXPECT_LT(ball->getPositionY(), -50);
}

INSTANTIATE_TEST_SUITE_P(
    Filters, PhysicsCollideTest,
    ::testing::Values(
        CollideCase{"defaults", {}, {}, true}, CollideCase{"same_group", {.group = 3}, {.group = 3}, false},
        CollideCase{"same_negative_group", {.group = -2}, {.group = -2}, false},
        CollideCase{"different_groups", {.group = 2}, {.group = 3}, true},
        CollideCase{"group_and_none", {.group = 3}, {.group = 0}, true},
        CollideCase{"ball_category_outside_box_mask", {.category = 0b01}, {.collision = 0b10}, false},
        CollideCase{"box_category_outside_ball_mask", {.collision = 0b10}, {.category = 0b01}, false},
        CollideCase{
            "both_ways_meet", {.category = 0b01, .collision = 0b10}, {.category = 0b10, .collision = 0b01}, true},
        CollideCase{
            "one_way_only", {.category = 0b01, .collision = 0b10}, {.category = 0b10, .collision = 0b10}, false}),
    [](const auto& p) { return std::string(p.param.name); });

// --- Reporting ----------------------------------------------------------------------------

struct ReportCase {
    const char* name;
    Filter ball, box;
    bool reported;
};

class PhysicsReportTest : public PhysicsTest, public ::testing::WithParamInterface<ReportCase> {};

// One side's interest is enough: a contact is heard when either body's contact-test mask shares a
// bit with the other's category. In both_ask, 1 & 0xFFFFFFFF is 1; in asks_for_other_categories,
// 0b100 & 0b10 and 0b1000 & 0b01 are both 0.
TEST_P(PhysicsReportTest, ContactTestBitmasksDecideWhatListenersHear) {
    const ReportCase& c = GetParam();
    ContactLog log;
    world->addContactListener(makeRecorder(log));
    Node* box = addStaticBox({0, 0}, Size(200, 20));
    Node* ball = addBall({0, 40});
    apply(box->getPhysicsBody(), c.box);
    apply(ball->getPhysicsBody(), c.ball);
    run(1.0f);
    EXPECT_EQ(log.count(PhysicsContact::Phase::BEGIN), c.reported ? 1 : 0);
    // An unreported contact must stay silent in every phase, not just at begin.
    if (!c.reported) {
        EXPECT_TRUE(log.phases.empty());
    }
    // Reported or not, the bodies touch.
    EXPECT_NEAR(ball->getPositionY(), 20, 0.5f);
}

INSTANTIATE_TEST_SUITE_P(
    Masks, PhysicsReportTest,
    ::testing::Values(
        ReportCase{"nobody_asks", {}, {}, false},
        // the game's set-up: every body has contact-test bitmask 1
        ReportCase{"both_ask", {.contactTest = 1}, {.contactTest = 1}, true},
        ReportCase{"ball_asks_for_the_box_category", {.category = 0b01, .contactTest = 0b10}, {.category = 0b10}, true},
        ReportCase{"box_asks_for_the_ball_category", {.category = 0b01}, {.category = 0b10, .contactTest = 0b01}, true},
        ReportCase{"asks_for_other_categories",
                   {.category = 0b01, .contactTest = 0b100},
                   {.category = 0b10, .contactTest = 0b1000},
                   false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(PhysicsTest, FiltersChangedAfterTheBodyEnteredTheWorldApply) {
    Node* box = addStaticBox({0, 0}, Size(200, 20));
    Node* ball = addBall({0, 40});
    run(1.0f);
    ASSERT_NEAR(ball->getPositionY(), 20, 0.5f);
    // The groups differ (5 and 0) until the next line, so the bodies stop touching only once both
    // are set.
    ball->getPhysicsBody()->setGroup(5);
    box->getPhysicsBody()->setGroup(5);
    run(1.0f);
    // At -20 the ball's top edge is level with the box's underside at -10, so anything lower has
    // cleared the box.
    EXPECT_LT(ball->getPositionY(), -20);
}
