#pragma once
// A running scene with a physics world, and builders for the bodies the
// physics tests drop, slide and stack.

#include <gtest/gtest.h>

#include <vector>

#include "engine/app/Application.h"
#include "engine/base/Ref.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsContact.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

namespace physics_test {

// The game's sub-step: 15 steps per frame of 1/60 s.
inline constexpr float SUB_STEP = 1.0f / 900.0f;

class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = eng::Scene::createWithPhysics();
        eng::Application::getInstance().runWithScene(scene);
        world = scene->getPhysicsWorld();
    }

    void TearDown() override { eng::Application::destroyInstance(); }

    // A node at `position` carrying `body`, added to the scene.
    eng::Node* addBodyNode(eng::PhysicsBody* body, eng::Vec2 position, eng::Node* parent = nullptr) {
        eng::Node* node = eng::Node::create();
        node->setPosition(position);
        node->setPhysicsBody(body);
        (parent ? parent : scene)->addChild(node);
        return node;
    }

    // A dynamic circle that reports contacts with everything.
    eng::Node* addBall(eng::Vec2 position, float radius = 10) {
        auto* body = eng::PhysicsBody::createCircle(radius, eng::PhysicsMaterial(1, 0, 0.5f));
        body->setContactTestBitmask(1);
        return addBodyNode(body, position);
    }

    // A static box that reports contacts with everything.
    eng::Node* addStaticBox(eng::Vec2 centre, eng::Size size, bool sensor = false) {
        auto* body = eng::PhysicsBody::createBox(size, eng::PhysicsMaterial(1, 0, 0.5f));
        body->setDynamic(false);
        body->setSensor(sensor);
        body->setContactTestBitmask(1);
        return addBodyNode(body, centre);
    }

    // Steps the world for `seconds` of game time. The autorelease pool is
    // drained first, as at the end of a frame, so that parents and the world
    // are the only owners left.
    void run(float seconds) {
        eng::AutoreleasePool::getInstance().drain();
        const int steps = static_cast<int>(seconds / SUB_STEP + 0.5f);
        for (int i = 0; i < steps; ++i) world->step(SUB_STEP);
    }

    eng::Scene* scene = nullptr;
    eng::PhysicsWorld* world = nullptr;
};

// Records the phases a listener hears, and answers with a chosen result.
struct ContactLog {
    std::vector<eng::PhysicsContact::Phase> phases;
    int count(eng::PhysicsContact::Phase phase) const {
        int n = 0;
        for (auto p : phases) n += p == phase ? 1 : 0;
        return n;
    }
};

inline eng::PhysicsContactListener* makeRecorder(ContactLog& log, bool result = true) {
    auto* listener = eng::PhysicsContactListener::create();
    auto record = [&log, result](eng::PhysicsContact& contact) {
        log.phases.push_back(contact.getPhase());
        return result;
    };
    listener->onContactBegin = record;
    listener->onContactPreSolve = record;
    listener->onContactPostSolve = record;
    listener->onContactSeparate = record;
    return listener;
}

} // namespace physics_test
