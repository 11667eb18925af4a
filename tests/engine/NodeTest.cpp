// Nodes: transforms and space conversion, cascading opacity and colour,
// children and their order, entering and leaving a running scene.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

using namespace eng;

namespace {

// Tests nodes without a main loop: small trees are built by hand, changed through their setters,
// and read back as coordinates, displayed opacity and colour, child order or logged enter and exit
// calls. The top of a tree is held in a RefPtr and parents hold their children, so the raw child
// pointers stay good while the tree stands. Tests call onEnter, onExit and sortAllChildren
// themselves where they need them. Converted points are compared with a small tolerance because
// rotation in floating point is not exact.
void expectNear(Vec2 actual, Vec2 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3) << "x";
    EXPECT_NEAR(actual.y, expected.y, 1e-3) << "y";
}

// Records when it enters and leaves a running tree. The log is borrowed from the test and is null
// until create sets it, so it must outlive the last enter or exit; destroying the node does not
// touch it.
struct LifecycleNode : Node {
    static LifecycleNode* create(std::vector<std::string>* log, std::string name) {
        auto* node = createAutoreleased<LifecycleNode>();
        node->log = log;
        node->name = std::move(name);
        return node;
    }
    void onEnter() override {
        // The base class enters the children, so calling it first makes them log before their
        // parent.
        Node::onEnter();
        log->push_back("enter " + name);
    }
    void onExit() override {
        // Logged before the base class takes the children out, so here the parent comes before its
        // children.
        log->push_back("exit " + name);
        Node::onExit();
    }
    std::vector<std::string>* log = nullptr;
    std::string name;
};

} // namespace

TEST(NodeTransformTest, ConversionsWithAnchorScaleRotationAndParents) {
    struct Case {
        const char* name;
        Vec2 position, anchor;
        Size size;
        float scaleX, scaleY, rotation;
        Vec2 local, world;
    };
    // World = (local - anchor * size) turned and scaled, + position. Scaled case: (10, 20) - (5,
    // 10) = (5, 10), times (2, 3) = (10, 30), plus (100, 50) = (110, 80). Last case: (10, 5) - (5,
    // 5) = (5, 0), turned clockwise to (0, -5), plus (50, 50) = (50, 45).
    const Case cases[] = {
        {"identity", {0, 0}, {0, 0}, {10, 10}, 1, 1, 0, {3, 4}, {3, 4}},
        {"moved", {100, 50}, {0, 0}, {10, 10}, 1, 1, 0, {3, 4}, {103, 54}},
        {"anchored", {100, 50}, {0.5f, 0.5f}, {10, 20}, 1, 1, 0, {5, 10}, {100, 50}},
        {"scaled about the anchor", {100, 50}, {0.5f, 0.5f}, {10, 20}, 2, 3, 0, {10, 20}, {110, 80}},
        // Clockwise: the node's +x axis points down after 90°.
        {"rotated clockwise", {0, 0}, {0, 0}, {10, 10}, 1, 1, 90, {1, 0}, {0, -1}},
        {"rotated about the anchor", {50, 50}, {0.5f, 0.5f}, {10, 10}, 1, 1, 90, {10, 5}, {50, 45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefPtr<Node> node = Node::create();
        node->setContentSize(c.size);
        node->setAnchorPoint(c.anchor);
        node->setPosition(c.position);
        node->setScale(c.scaleX, c.scaleY);
        node->setRotation(c.rotation);
        expectNear(node->convertToWorldSpace(c.local), c.world);
        // The way back must undo the way out, which needs scales other than zero, as all cases
        // here have.
        expectNear(node->convertToNodeSpace(c.world), c.local);
    }
}

TEST(NodeTransformTest, ParentsCompose) {
    RefPtr<Node> root = Node::create();
    root->setPosition(100, 100);
    root->setScale(2);
    Node* child = Node::create();
    child->setPosition(10, 0);
    child->setRotation(90);
    root->addChild(child);
    Node* grandchild = Node::create();
    grandchild->setPosition(5, 0);
    child->addChild(grandchild);
    // (5, 0) in the child's space is (0, -5) after the turn, + (10, 0), × 2, + (100, 100).
    expectNear(grandchild->convertToWorldSpace({0, 0}), {120, 90});
    expectNear(grandchild->convertToNodeSpace({120, 90}), {0, 0});
    // Backwards through the tree: (120, 90) - (100, 100) = (20, -10), halved (10, -5), minus (10,
    // 0) = (0, -5), turned back (5, 0).
    expectNear(child->convertToNodeSpaceAR({120, 90}), {5, 0});
    const Rect box = child->getBoundingBox();
    // The box is given in the parent's space, so the root's own position and scale leave no trace
    // in it.
    EXPECT_EQ(box.origin, Vec2(10, 0));
}

TEST(NodeTransformTest, BoundingBoxOfAScaledAnchoredNode) {
    RefPtr<Node> node = Node::create();
    node->setContentSize({10, 4});
    node->setAnchorPoint({0.5f, 0});
    node->setPosition(20, 30);
    node->setScale(2);
    // The scaled size is 20 by 8. The anchor takes half the width off x, 20 - 10 = 10, and nothing
    // off y, which stays 30.
    const Rect box = node->getBoundingBox();
    EXPECT_FLOAT_EQ(box.origin.x, 10);
    EXPECT_FLOAT_EQ(box.origin.y, 30);
    EXPECT_FLOAT_EQ(box.size.width, 20);
    EXPECT_FLOAT_EQ(box.size.height, 8);
}

TEST(NodeColorTest, OpacityCascadesOnlyWhereEnabled) {
    RefPtr<Node> root = Node::create();
    Node* cascading = Node::create();
    Node* plain = Node::create();
    Node* leafA = Node::create();
    Node* leafB = Node::create();
    root->addChild(cascading);
    root->addChild(plain);
    cascading->addChild(leafA);
    plain->addChild(leafB);
    cascading->setCascadeOpacityEnabled(true);
    cascading->setOpacity(128);
    plain->setOpacity(128);
    leafA->setOpacity(128);
    leafB->setOpacity(128);
    // Integer arithmetic cuts off the fraction: 16384 / 255 gives 64. Under the plain parent the
    // leaf shows its own 128.
    EXPECT_EQ(leafA->getDisplayedOpacity(), 128 * 128 / 255);
    EXPECT_EQ(leafB->getDisplayedOpacity(), 128);
    // Changing the parent later reaches the children; so does adding a child.
    cascading->setOpacity(0);
    EXPECT_EQ(leafA->getDisplayedOpacity(), 0);
    Node* late = Node::create();
    cascading->addChild(late);
    EXPECT_EQ(late->getDisplayedOpacity(), 0);
    cascading->setCascadeOpacityEnabled(false);
    // Switching the cascade off has to update the children at once. The leaf returns to its own
    // 128 although its parent is at 0, so its own value must be kept apart from the displayed one.
    EXPECT_EQ(leafA->getDisplayedOpacity(), 128);
}

TEST(NodeColorTest, ColourCascadesMultiplying) {
    RefPtr<Node> parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    parent->setCascadeColorEnabled(true);
    parent->setColor({255, 128, 0});
    child->setColor({128, 255, 255});
    // Each channel is parent * child / 255: 255 * 128 / 255 = 128 for red, 128 * 255 / 255 = 128
    // for green, and 0 for blue.
    EXPECT_EQ(child->getDisplayedColor(), (Color3B{128, 128, 0}));
    parent->setCascadeColorEnabled(false);
    EXPECT_EQ(child->getDisplayedColor(), (Color3B{128, 255, 255}));
}

TEST(NodeChildrenTest, DrawOrderByLocalZThenArrival) {
    RefPtr<Node> parent = Node::create();
    Node* a = Node::create();
    Node* b = Node::create();
    Node* c = Node::create();
    parent->addChild(a, 1);
    parent->addChild(b, 0);
    parent->addChild(c, 1);
    // The order of the children is read only after this call; adding a child or changing its z
    // does not promise a sorted list by itself.
    parent->sortAllChildren();
    EXPECT_EQ(parent->getChildren(), (std::vector<Node*>{b, a, c}));
    a->setLocalZOrder(2);
    parent->sortAllChildren();
    EXPECT_EQ(parent->getChildren(), (std::vector<Node*>{b, c, a}));
    // Sorting the current list b, c, a by z alone would leave b ahead of c. The move has to count
    // as a new arrival to put b behind it.
    parent->reorderChild(b, 1); // same z as c, but arrives later
    parent->sortAllChildren();
    EXPECT_EQ(parent->getChildren(), (std::vector<Node*>{c, b, a}));
}

TEST(NodeChildrenTest, LookupAndRemovalByTagAndName) {
    RefPtr<Node> parent = Node::create();
    Node* tagged = Node::create();
    Node* named = Node::create();
    parent->addChild(tagged, 0, 7);
    parent->addChild(named, 0, std::string("label"));
    EXPECT_EQ(parent->getChildByTag(7), tagged);
    EXPECT_EQ(parent->getChildByName("label"), named);
    EXPECT_EQ(parent->getChildByTag(8), nullptr);
    // The removal drops the parent's reference; this one makes sure the node can still be read
    // afterwards.
    RefPtr<Node> keep(tagged);
    parent->removeChildByTag(7);
    EXPECT_EQ(tagged->getParent(), nullptr);
    EXPECT_EQ(parent->getChildrenCount(), 1u);
    parent->removeChildByName("label");
    EXPECT_EQ(parent->getChildrenCount(), 0u);
}

TEST(NodeChildrenTest, ParentKeepsChildrenAlive) {
    RefPtr<Node> parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    // Before the drain the child has two references, one from its creation, which the pool gives
    // back, and one from the parent. The parent itself survives through its RefPtr.
    AutoreleasePool::getInstance().drain();
    EXPECT_EQ(child->getReferenceCount(), 1u); // only the parent holds it
    EXPECT_EQ(child->getParent(), parent.get());
}

TEST(NodeLifecycleTest, EnterAndExitFollowTheRunningTree) {
    std::vector<std::string> log;
    RefPtr<Scene> scene = Scene::create();
    auto* a = LifecycleNode::create(&log, "a");
    auto* b = LifecycleNode::create(&log, "b");
    a->addChild(b);
    scene->addChild(a);
    // The scene is not running yet, so adding nodes to it enters nothing.
    EXPECT_TRUE(log.empty());
    scene->onEnter();
    EXPECT_EQ(log, (std::vector<std::string>{"enter b", "enter a"}));
    EXPECT_TRUE(b->isRunning());
    log.clear();
    auto* c = LifecycleNode::create(&log, "c");
    b->addChild(c); // joining a running tree enters at once
    EXPECT_EQ(log, std::vector<std::string>{"enter c"});
    log.clear();
    // Taking a out makes its whole subtree leave. The three nodes can still be read below because
    // the pool has not been drained.
    a->removeFromParent();
    EXPECT_EQ(log, (std::vector<std::string>{"exit a", "exit b", "exit c"}));
    EXPECT_FALSE(c->isRunning());
    scene->onExit();
}

TEST(NodeLifecycleTest, SceneKnowsItsNodes) {
    RefPtr<Scene> scene = Scene::create();
    Node* child = Node::create();
    Node* grandchild = Node::create();
    scene->addChild(child);
    child->addChild(grandchild);
    // The scene is found through the parents, and it need not be running for that.
    EXPECT_EQ(grandchild->getScene(), scene.get());
    RefPtr<Node> loose = Node::create();
    EXPECT_EQ(loose->getScene(), nullptr);
}
