// One game frame of physics (15 sub-steps of 1/900 s) on a run-like scene:
// a ground edge chain of 240 segments falling to the right over gentle
// bumps, a frictionless circle sliding down it, and 20 static sensors along
// the way. Measured through the engine's world (nodes, filters, listeners)
// and on bare Chipmunk with the same shapes and a plain handler, in rounds
// that alternate the two; the ratio of the medians is what the wrapper costs.
//
// The circle starts below every crest ahead of it, so it slides all the way
// and never leaves the ground: each frame must report a contact of the
// circle with the ground, and the circle must end on it. A frame without
// one, or a circle off the ground, fails the benchmark (its scene would
// time an empty step). At the ground's far end the circle starts again.

#include <benchmark/benchmark.h>
#include <chipmunk/chipmunk.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/RoundsReporter.h"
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
constexpr float RADIUS = 20;
constexpr int FRAMES = 3000; // per round: a little over two slides down the ground
constexpr int ROUNDS = 9;    // short rounds: more of them, so that a burst of load elsewhere moves the median less
// Past the first bump the ground only falls below the start: the circle
// keeps the speed to pass every crest ahead, and too little to fly off one.
constexpr float START_X = 600;
constexpr float START_SPEED = 120;

float groundY(float x) { return 300 - x * 0.03f + 30 * std::sin(x / 400); }

std::vector<eng::Vec2> groundPoints() {
    std::vector<eng::Vec2> points;
    for (int i = 0; i < POINTS; ++i) {
        const float x = WIDTH * float(i) / float(POINTS - 1);
        points.emplace_back(x, groundY(x));
    }
    return points;
}

// What one round saw of its scene.
struct SceneCheck {
    long groundContacts = 0;    // pre-solves of the circle with the ground, all frames
    long thisFrame = 0;         // the same in the current frame
    int framesWithout = 0;      // frames without one
    float worstHeight = RADIUS; // the circle's centre above the ground, farthest from RADIUS

    void endFrame(float x, float y) {
        if (thisFrame == 0) ++framesWithout;
        groundContacts += thisFrame;
        thisFrame = 0;
        const float height = y - groundY(x);
        if (std::fabs(height - RADIUS) > std::fabs(worstHeight - RADIUS)) worstHeight = height;
    }

    // Fails the benchmark when the circle was not sliding on the ground.
    void report(benchmark::State& state) const {
        state.counters["ground_contacts_per_frame"] = static_cast<double>(groundContacts) / FRAMES;
        state.counters["frames_without_ground"] = framesWithout;
        state.counters["worst_height"] = worstHeight;
        // The segments' joints let it sink or rise by a pixel or two.
        if (framesWithout > 0 || std::fabs(worstHeight - RADIUS) > 5) {
            const std::string why = "the circle left the ground: " + std::to_string(framesWithout) +
                                    " frames without a ground contact, centre " + std::to_string(worstHeight) +
                                    " above it at worst";
            state.SkipWithError(why.c_str());
        }
    }
};

void engineWorldFrame(benchmark::State& state) {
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
    auto* circle = eng::PhysicsBody::createCircle(RADIUS, eng::PhysicsMaterial(0, 0, 0));
    circle->getFirstShape()->setMass(0.1f);
    circle->setContactTestBitmask(1);
    character->setPhysicsBody(circle);
    scene->addChild(character);
    auto restart = [&] {
        character->setPosition({START_X, groundY(START_X) + RADIUS});
        circle->setVelocity({START_SPEED, 0});
    };
    restart();

    SceneCheck check;
    auto* listener = eng::PhysicsContactListener::create();
    listener->onContactBegin = [](eng::PhysicsContact&) { return true; };
    listener->onContactPreSolve = [&check](eng::PhysicsContact& c) {
        const int a = c.getBodyA()->getGroup(), b = c.getBodyB()->getGroup();
        if (a == 1 || b == 1) ++check.thisFrame;
        return a != 3 && b != 3;
    };
    world->addContactListener(listener, 1);

    for (auto _ : state) {
        for (int frame = 0; frame < FRAMES; ++frame) {
            for (int i = 0; i < SUB_STEPS; ++i) world->step(SUB_STEP);
            const eng::Vec2 p = circle->getPosition();
            check.endFrame(p.x, p.y);
            if (p.x > WIDTH - 100) restart();
        }
    }
    check.report(state);
    eng::Application::destroyInstance();
}

cpBool accept(cpArbiter*, cpSpace*, cpDataPointer) { return cpTrue; }

cpBool countAndFilter(cpArbiter* arbiter, cpSpace*, cpDataPointer data) {
    CP_ARBITER_GET_SHAPES(arbiter, a, b);
    const cpGroup ga = cpShapeGetFilter(a).group, gb = cpShapeGetFilter(b).group;
    if (ga == 1 || gb == 1) ++static_cast<SceneCheck*>(data)->thisFrame;
    return ga != 3 && gb != 3;
}

void bareChipmunkFrame(benchmark::State& state) {
    cpSpace* space = cpSpaceNew();
    cpSpaceSetGravity(space, cpv(0, -300));
    SceneCheck check;
    cpCollisionHandler* handler = cpSpaceAddDefaultCollisionHandler(space);
    handler->beginFunc = accept;
    handler->preSolveFunc = countAndFilter;
    handler->userData = &check;

    std::vector<cpShape*> shapes;
    cpBody* groundBody = cpBodyNewStatic();
    cpSpaceAddBody(space, groundBody);
    const auto points = groundPoints();
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        cpShape* s =
            cpSegmentShapeNew(groundBody, cpv(points[i].x, points[i].y), cpv(points[i + 1].x, points[i + 1].y), 0.5);
        // As the engine's edge chain: neighbours let the circle slide across
        // the joints.
        const eng::Vec2& prev = points[i > 0 ? i - 1 : i];
        const eng::Vec2& next = points[i + 2 < points.size() ? i + 2 : i + 1];
        cpSegmentShapeSetNeighbors(s, cpv(prev.x, prev.y), cpv(next.x, next.y));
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
    cpBody* circle = cpSpaceAddBody(space, cpBodyNew(0.1, cpMomentForCircle(0.1, 0, RADIUS, cpvzero)));
    cpShape* circleShape = cpSpaceAddShape(space, cpCircleShapeNew(circle, RADIUS, cpvzero));
    cpShapeSetFriction(circleShape, 0);
    shapes.push_back(circleShape);
    auto restart = [&] {
        cpBodySetPosition(circle, cpv(START_X, groundY(START_X) + RADIUS));
        cpBodySetVelocity(circle, cpv(START_SPEED, 0));
    };
    restart();

    for (auto _ : state) {
        for (int frame = 0; frame < FRAMES; ++frame) {
            for (int i = 0; i < SUB_STEPS; ++i) cpSpaceStep(space, SUB_STEP);
            const cpVect p = cpBodyGetPosition(circle);
            check.endFrame(static_cast<float>(p.x), static_cast<float>(p.y));
            if (p.x > WIDTH - 100) restart();
        }
    }
    check.report(state);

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

int main(int argc, char** argv) {
    for (int round = 0; round < ROUNDS; ++round) {
        const std::string suffix = "/round:" + std::to_string(round);
        benchmark::RegisterBenchmark(("physics/engine_world" + suffix).c_str(), engineWorldFrame)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("physics/bare_chipmunk" + suffix).c_str(), bareChipmunkFrame)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    RoundsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const RoundsReporter::Figures& engine = reporter.families["physics/engine_world"];
    const RoundsReporter::Figures& bare = reporter.families["physics/bare_chipmunk"];
    // A failed round reports no figures.
    const bool complete = engine.cpuPerIteration.size() == ROUNDS && bare.cpuPerIteration.size() == ROUNDS;
    const double engineCpu = RoundsReporter::median(engine.cpuPerIteration) / FRAMES;
    const double bareCpu = RoundsReporter::median(bare.cpuPerIteration) / FRAMES;
    if (!complete || engineCpu <= 0 || bareCpu <= 0) {
        std::printf("physics: not measured (a round's circle left the ground)\n");
        std::printf("summary: physics frame, engine world / bare Chipmunk (CPU time)|not measured|ground contact "
                    "every frame|not met\n");
        return 1;
    }
    std::printf("physics frame (15 sub-steps, the circle on the ground every frame): engine world %.1f us, bare "
                "Chipmunk %.1f us: %.2fx (median of %d rounds, CPU time)\n",
                engineCpu * 1e6, bareCpu * 1e6, engineCpu / bareCpu, ROUNDS);
    std::printf("summary: physics frame, engine world / bare Chipmunk (CPU time)|%.2f|ground contact every "
                "frame|met\n",
                engineCpu / bareCpu);
    return 0;
}
