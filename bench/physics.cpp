// One game frame of physics (15 sub-steps of 1/900 s) on a run-like scene:
// a ground edge chain of 240 segments, a sliding circle that reports its
// contacts, and 20 static sensors along the way. Measured once through the
// engine's world (nodes, filters, listeners) and once on bare Chipmunk with
// the same shapes and a plain handler: the ratio is what the wrapper costs.

#include <benchmark/benchmark.h>
#include <chipmunk/chipmunk.h>

#include <cmath>
#include <vector>

#include "engine/app/Application.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsContact.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

namespace {

constexpr int SUB_STEPS = 15;
constexpr float SUB_STEP = 1.0f / 900.0f;
constexpr int POINTS = 241;
constexpr float WIDTH = 6000;

std::vector<eng::Vec2> groundPoints() {
    std::vector<eng::Vec2> points;
    for (int i = 0; i < POINTS; ++i) {
        const float x = WIDTH * float(i) / float(POINTS - 1);
        points.emplace_back(x, 300 - x * 0.05f + 60 * std::sin(x / 400));
    }
    return points;
}

float groundY(float x) { return 300 - x * 0.05f + 60 * std::sin(x / 400); }

void BM_EngineWorldFrame(benchmark::State& state) {
    eng::Scene* scene = eng::Scene::createWithPhysics();
    eng::Application::getInstance().runWithScene(scene);
    eng::PhysicsWorld* world = scene->getPhysicsWorld();
    world->setGravity({0, -300});

    eng::Node* ground = eng::Node::create();
    auto* chain = eng::PhysicsBody::createEdgeChain(groundPoints(), eng::PhysicsMaterial(0, 0, 1), 1);
    chain->setGroup(1);
    chain->setContactTestBitmask(1);
    ground->setPhysicsBody(chain);
    scene->addChild(ground);

    for (int i = 0; i < 20; ++i) {
        eng::Node* item = eng::Node::create();
        const float x = 200 + i * 280.0f;
        item->setPosition({x, groundY(x) + 20});
        auto* box = eng::PhysicsBody::createBox(eng::Size(30, 120));
        box->setDynamic(false);
        box->setGroup(3);
        box->setContactTestBitmask(1);
        item->setPhysicsBody(box);
        scene->addChild(item);
    }

    eng::Node* character = eng::Node::create();
    auto* circle = eng::PhysicsBody::createCircle(20, eng::PhysicsMaterial(0, 0, 0));
    circle->getFirstShape()->setMass(0.1f);
    circle->setContactTestBitmask(1);
    character->setPhysicsBody(circle);
    character->setPosition({50, groundY(50) + 25});
    scene->addChild(character);

    long contacts = 0;
    auto* listener = eng::PhysicsContactListener::create();
    listener->onContactBegin = [&contacts](eng::PhysicsContact&) { return ++contacts > 0; };
    listener->onContactPreSolve = [&contacts](eng::PhysicsContact& c) {
        ++contacts;
        return c.getBodyA()->getGroup() != 3 && c.getBodyB()->getGroup() != 3;
    };
    world->addContactListener(listener, 1);

    for (auto _ : state) {
        for (int i = 0; i < SUB_STEPS; ++i) world->step(SUB_STEP);
        if (circle->getPosition().x > WIDTH - 100) {
            character->setPosition({50, groundY(50) + 25});
            circle->setVelocity({0, 0});
        }
    }
    benchmark::DoNotOptimize(contacts);
    eng::Application::destroyInstance();
}

cpBool acceptAndCount(cpArbiter*, cpSpace*, cpDataPointer data) {
    ++*static_cast<long*>(data);
    return cpTrue;
}

cpBool sensorFilter(cpArbiter* arbiter, cpSpace*, cpDataPointer data) {
    ++*static_cast<long*>(data);
    CP_ARBITER_GET_SHAPES(arbiter, a, b);
    return cpShapeGetFilter(a).group != 3 && cpShapeGetFilter(b).group != 3;
}

void BM_BareChipmunkFrame(benchmark::State& state) {
    cpSpace* space = cpSpaceNew();
    cpSpaceSetGravity(space, cpv(0, -300));
    long contacts = 0;
    cpCollisionHandler* handler = cpSpaceAddDefaultCollisionHandler(space);
    handler->beginFunc = acceptAndCount;
    handler->preSolveFunc = sensorFilter;
    handler->userData = &contacts;

    std::vector<cpShape*> shapes;
    cpBody* groundBody = cpBodyNewStatic();
    cpSpaceAddBody(space, groundBody);
    const auto points = groundPoints();
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        cpShape* s =
            cpSegmentShapeNew(groundBody, cpv(points[i].x, points[i].y), cpv(points[i + 1].x, points[i + 1].y), 0.5);
        cpShapeSetFriction(s, 1);
        cpShapeSetFilter(s, cpShapeFilterNew(1, CP_ALL_CATEGORIES, CP_ALL_CATEGORIES));
        cpSpaceAddShape(space, s);
        shapes.push_back(s);
    }
    std::vector<cpBody*> items;
    for (int i = 0; i < 20; ++i) {
        cpBody* body = cpBodyNewStatic();
        const float x = 200 + i * 280.0f;
        cpBodySetPosition(body, cpv(x, groundY(x) + 20));
        cpSpaceAddBody(space, body);
        cpShape* s = cpBoxShapeNew(body, 30, 120, 0);
        cpShapeSetFilter(s, cpShapeFilterNew(3, CP_ALL_CATEGORIES, CP_ALL_CATEGORIES));
        cpSpaceAddShape(space, s);
        shapes.push_back(s);
        items.push_back(body);
    }
    cpBody* circle = cpSpaceAddBody(space, cpBodyNew(0.1, cpMomentForCircle(0.1, 0, 20, cpvzero)));
    cpBodySetPosition(circle, cpv(50, groundY(50) + 25));
    cpShape* circleShape = cpSpaceAddShape(space, cpCircleShapeNew(circle, 20, cpvzero));
    cpShapeSetFriction(circleShape, 0);
    shapes.push_back(circleShape);

    for (auto _ : state) {
        for (int i = 0; i < SUB_STEPS; ++i) cpSpaceStep(space, SUB_STEP);
        if (cpBodyGetPosition(circle).x > WIDTH - 100) {
            cpBodySetPosition(circle, cpv(50, groundY(50) + 25));
            cpBodySetVelocity(circle, cpvzero);
        }
    }
    benchmark::DoNotOptimize(contacts);

    for (cpShape* s : shapes) {
        cpSpaceRemoveShape(space, s);
        cpShapeFree(s);
    }
    for (cpBody* b : items) {
        cpSpaceRemoveBody(space, b);
        cpBodyFree(b);
    }
    cpSpaceRemoveBody(space, circle);
    cpBodyFree(circle);
    cpSpaceRemoveBody(space, groundBody);
    cpBodyFree(groundBody);
    cpSpaceFree(space);
}

} // namespace

BENCHMARK(BM_EngineWorldFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareChipmunkFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
