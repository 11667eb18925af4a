// The end of the application lets go of every node, also one that runs an
// action without ever having entered a scene.

#include <gtest/gtest.h>

#include "engine/action/ActionInterval.h"
#include "engine/app/Application.h"
#include "engine/base/Ref.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

using namespace eng;

namespace {

struct GoneNode : Node {
    static GoneNode* create(bool* gone) {
        auto* node = createAutoreleased<GoneNode>();
        node->gone = gone;
        return node;
    }
    ~GoneNode() override { *gone = true; }
    bool* gone = nullptr;
};

class ApplicationEndTest : public ::testing::Test {
protected:
    void SetUp() override { Application::destroyInstance(); }
    void TearDown() override { Application::destroyInstance(); }
};

TEST_F(ApplicationEndTest, ANodeThatOnlyRanAnActionIsFreed) {
    Application& app = Application::getInstance();
    bool actionNodeGone = false, sceneNodeGone = false;
    // Made and started, but never added to a scene: the default action
    // manager is all that holds it.
    GoneNode::create(&actionNodeGone)->runAction(RepeatForever::create(RotateBy::create(1, 90)));
    Scene* scene = Scene::create();
    scene->addChild(GoneNode::create(&sceneNodeGone));
    app.runWithScene(scene);
    for (int i = 0; i < 3; ++i) app.mainLoop(1.0f / 60);
    EXPECT_FALSE(actionNodeGone);

    app.end();
    app.mainLoop(1.0f / 60);
    EXPECT_TRUE(sceneNodeGone);
    EXPECT_TRUE(actionNodeGone);
}

} // namespace
