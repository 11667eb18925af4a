// Bodies under gravity, on edge chains, with mass, impulses and the nodes
// that follow them.

#include <cmath>

#include "physics/PhysicsTestSupport.h"

using namespace eng;
using physics_test::PhysicsTest;

namespace {

// Height of the line through a and b at x.
float lineY(Vec2 a, Vec2 b, float x) { return a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y); }

} // namespace

// --- Sliding on an edge chain ------------------------------------------------------------

TEST_F(PhysicsTest, CircleSlidesDownAnEdgeChainAsOnAFrictionlessSlope) {
    // A ground like the game's: a chain of short segments down a 1:2 slope,
    // friction 1; a frictionless circle of the character's kind (density 0,
    // shape mass 0.1) slides on it without rolling.
    const Vec2 top(0, 400), bottom(1200, -200);
    std::vector<Vec2> points;
    for (int i = 0; i <= 60; ++i) points.push_back(top + (bottom - top) * (i / 60.0f));
    points.push_back(bottom + Vec2(400, 0));
    Node* ground = addBodyNode(PhysicsBody::createEdgeChain(points, PhysicsMaterial(0, 0, 1), 1), {0, 0});
    ground->getPhysicsBody()->setGroup(1);

    const float radius = 10;
    auto* body = PhysicsBody::createCircle(radius, PhysicsMaterial(0, 0, 0));
    body->getFirstShape()->setMass(0.1f);
    const float g = 300;
    world->setGravity({0, -g});
    // Rests on the slope: the centre one radius (plus the edge's half
    // thickness) above the line, measured along the normal.
    const float slope = std::atan(0.5f);
    const float lift = (radius + 0.5f) / std::cos(slope);
    const Vec2 start(100, lineY(top, bottom, 100) + lift);
    Node* ball = addBodyNode(body, start);

    const float seconds = 1.5f;
    run(seconds);

    const Vec2 p = body->getPosition();
    const float travelled = glm::length(p - start);
    const float expected = 0.5f * g * std::sin(slope) * seconds * seconds; // s = ½·g·sinθ·t²
    EXPECT_NEAR(travelled, expected, expected * 0.05f);
    EXPECT_GT(p.x, start.x);
    // Still on the surface, neither sunk in nor bouncing off.
    EXPECT_NEAR(p.y, lineY(top, bottom, p.x) + lift, 1.5f);
    // Moving down the slope.
    const Vec2 v = body->getVelocity();
    EXPECT_NEAR(v.y / v.x, -0.5f, 0.02f);
    EXPECT_NEAR(std::abs(body->getAngularVelocity()), 0, 1e-3f);
    // The node shows where the body is.
    EXPECT_NEAR(ball->getPosition().x, p.x, 1e-3f);
    EXPECT_NEAR(ball->getPosition().y, p.y, 1e-3f);
}

TEST_F(PhysicsTest, ReplacingTheGroundChainKeepsARestingBodyOnIt) {
    // The terrain grows: its chain is rebuilt longer and swapped in between
    // steps while the body lies on it.
    Node* ground = Node::create();
    scene->addChild(ground);
    ground->setPhysicsBody(PhysicsBody::createEdgeChain({{0, 0}, {200, 0}}, PhysicsMaterial(0, 0, 1)));
    Node* ball = addBall({100, 30});
    run(1.0f);
    const float restingY = ball->getPositionY();
    EXPECT_NEAR(restingY, 10.5f, 0.5f);

    PhysicsBody* old = ground->getPhysicsBody();
    ground->setPhysicsBody(PhysicsBody::createEdgeChain({{0, 0}, {200, 0}, {400, 0}}, PhysicsMaterial(0, 0, 1)));
    EXPECT_NE(ground->getPhysicsBody(), old);
    EXPECT_EQ(world->getBodies().size(), 2u);
    run(1.0f);
    EXPECT_NEAR(ball->getPositionY(), restingY, 0.5f);
}

// --- Mass, moment and impulses -------------------------------------------------------------

struct MassCase {
    const char* name;
    PhysicsBody* (*make)();
    float mass;
    float moment;
};

class PhysicsMassTest : public PhysicsTest, public ::testing::WithParamInterface<MassCase> {};

TEST_P(PhysicsMassTest, MassAndMomentComeFromTheShapes) {
    PhysicsBody* body = GetParam().make();
    EXPECT_NEAR(body->getMass(), GetParam().mass, GetParam().mass * 1e-4f);
    EXPECT_NEAR(body->getMoment(), GetParam().moment, GetParam().moment * 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, PhysicsMassTest,
    ::testing::Values(
        // density × π r², moment m r² / 2
        MassCase{"circle", [] { return PhysicsBody::createCircle(10, PhysicsMaterial(2, 0, 0)); },
                 2 * float(M_PI) * 100, 2 * float(M_PI) * 100 * 100 / 2},
        // density × w h, moment m (w² + h²) / 12
        MassCase{"box", [] { return PhysicsBody::createBox(Size(20, 10), PhysicsMaterial(1, 0, 0)); }, 200,
                 200 * (400 + 100) / 12.0f},
        // an offset box: parallel axes add m d²
        MassCase{"offset_box",
                 [] { return PhysicsBody::createBox(Size(20, 10), PhysicsMaterial(1, 0, 0), Vec2(30, 40)); }, 200,
                 200 * (400 + 100) / 12.0f + 200 * 2500},
        // the character's body: density 0, its only shape weighs 0.1
        MassCase{"explicit_shape_mass",
                 [] {
                     auto* body = PhysicsBody::createCircle(8, PhysicsMaterial(0, 0, 0));
                     body->getFirstShape()->setMass(0.1f);
                     return body;
                 },
                 0.1f, 0.1f * 64 / 2},
        // two shapes add up
        MassCase{"two_shapes",
                 [] {
                     auto* body = PhysicsBody::createCircle(10, PhysicsMaterial(1, 0, 0));
                     body->addShape(PhysicsShape::createCircle(10, PhysicsMaterial(1, 0, 0), Vec2(100, 0)));
                     return body;
                 },
                 2 * float(M_PI) * 100, float(M_PI) * 100 * (50 + 50 + 10000)}),
    [](const ::testing::TestParamInfo<MassCase>& p) { return std::string(p.param.name); });

TEST_F(PhysicsTest, ABodyWithoutMassStillMoves) {
    // Density 0 and no explicit mass: a dynamic body must not get mass 0.
    auto* body = PhysicsBody::createCircle(10, PhysicsMaterial(0, 0, 0));
    addBodyNode(body, {0, 100});
    EXPECT_GT(body->getMass(), 0);
    run(0.5f);
    EXPECT_TRUE(std::isfinite(body->getPosition().y));
    EXPECT_LT(body->getPosition().y, 100);
}

TEST_F(PhysicsTest, ImpulseChangesVelocityByImpulseOverMass) {
    world->setGravity({0, 0});
    auto* body = PhysicsBody::createCircle(5, PhysicsMaterial(0, 0, 0));
    body->getFirstShape()->setMass(0.1f);
    addBodyNode(body, {0, 0});
    body->setVelocity({20, 0});
    body->applyImpulse({0, 0.1f * 50});
    EXPECT_NEAR(body->getVelocity().x, 20, 1e-4f);
    EXPECT_NEAR(body->getVelocity().y, 50, 1e-3f);
    run(1.0f);
    EXPECT_NEAR(body->getPosition().x, 20, 0.05f);
    EXPECT_NEAR(body->getPosition().y, 50, 0.05f);
}

TEST_F(PhysicsTest, StaticBodiesIgnoreGravityAndImpulses) {
    Node* box = addStaticBox({0, 0}, Size(10, 10));
    box->getPhysicsBody()->applyImpulse({0, 100});
    run(0.5f);
    EXPECT_EQ(box->getPosition(), Vec2(0, 0));
}

TEST_F(PhysicsTest, DisabledRotationKeepsABodyUprightWhenHitOffCentre) {
    world->setGravity({0, 0});
    auto* body = PhysicsBody::createBox(Size(20, 20));
    addBodyNode(body, {0, 0});
    body->setRotationEnabled(false);
    body->applyImpulse({0, 50}, {10, 0});
    run(0.5f);
    EXPECT_EQ(body->getRotation(), 0);
    EXPECT_GT(body->getPosition().y, 0);
}

// --- Nodes and bodies follow each other --------------------------------------------------------

TEST_F(PhysicsTest, NodeFollowsItsBodyInTheParentsSpace) {
    Node* parent = Node::create();
    parent->setPosition({300, 200});
    parent->setRotation(90); // clockwise: the parent's +x points down in the world
    scene->addChild(parent);
    auto* body = PhysicsBody::createCircle(5);
    Node* node = addBodyNode(body, {10, 0}, parent);

    // The body starts where the node is in the world.
    EXPECT_NEAR(body->getPosition().x, 300, 1e-3f);
    EXPECT_NEAR(body->getPosition().y, 190, 1e-3f);
    EXPECT_NEAR(body->getRotation(), 90, 1e-3f);

    body->setAngularVelocity(45);
    run(1.0f);
    const Vec2 world = parent->convertToWorldSpace(node->getPosition());
    EXPECT_NEAR(world.x, body->getPosition().x, 1e-2f);
    EXPECT_NEAR(world.y, body->getPosition().y, 1e-2f);
    EXPECT_LT(body->getPosition().y, 150); // it fell
    // Node rotation + parent rotation = body rotation (clockwise degrees).
    EXPECT_NEAR(node->getRotation() + 90, body->getRotation(), 1e-2f);
    EXPECT_NEAR(body->getRotation(), 135, 0.5f);
}

TEST_F(PhysicsTest, MovingAStaticBodysNodeMovesWhereItCollides) {
    Node* box = addStaticBox({0, 0}, Size(100, 20));
    box->setPosition({500, 0}); // the ball falls at x = 500, onto the moved box
    Node* ball = addBall({500, 60});
    run(1.0f);
    EXPECT_NEAR(ball->getPositionY(), 20, 0.5f); // box top (10) + radius (10)
}

TEST_F(PhysicsTest, MovingADynamicBodysNodeTeleportsTheBody) {
    Node* ball = addBall({0, 0});
    ball->getPhysicsBody()->setVelocity({7, 0});
    ball->setPosition({250, 40});
    EXPECT_EQ(ball->getPhysicsBody()->getPosition(), Vec2(250, 40));
    EXPECT_EQ(ball->getPhysicsBody()->getVelocity(), Vec2(7, 0)); // keeps moving
}

TEST_F(PhysicsTest, BodiesJoinTheWorldWithTheirNodesAndLeaveWithThem) {
    auto* body = PhysicsBody::createCircle(5);
    Node* node = Node::create();
    node->setPhysicsBody(body);
    EXPECT_EQ(body->getWorld(), nullptr); // not in a running scene yet
    scene->addChild(node);
    EXPECT_EQ(body->getWorld(), world);
    node->removeFromParent();
    EXPECT_EQ(body->getWorld(), nullptr);
    EXPECT_TRUE(world->getBodies().empty());
}

TEST_F(PhysicsTest, AScenesBodiesLeaveWhenTheSceneIsReplaced) {
    Node* ball = addBall({0, 0});
    PhysicsBody* body = ball->getPhysicsBody();
    RefPtr<Node> keep(ball);
    Application& app = Application::getInstance();
    app.replaceScene(Scene::create());
    app.mainLoop(1 / 60.0f);
    EXPECT_EQ(body->getWorld(), nullptr);
}

TEST(PhysicsScene, ASceneWithoutPhysicsHasNoWorldAndItsBodiesStayOut) {
    Scene* scene = Scene::create();
    Application::getInstance().runWithScene(scene);
    EXPECT_EQ(scene->getPhysicsWorld(), nullptr);
    Node* node = Node::create();
    node->setPhysicsBody(PhysicsBody::createCircle(5));
    scene->addChild(node);
    EXPECT_EQ(node->getPhysicsBody()->getWorld(), nullptr);
    Application::destroyInstance();
}

TEST(PhysicsScene, ABodyBelongsToOneNodeAtATime) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Node* a = Node::create();
    Node* b = Node::create();
    auto* body = PhysicsBody::createCircle(5);
    a->setPhysicsBody(body);
    EXPECT_DEBUG_DEATH(b->setPhysicsBody(body), "attached to another node");
    EXPECT_EQ(body->getNode(), a);
    EXPECT_EQ(b->getPhysicsBody(), nullptr);
    Application::destroyInstance();
}
