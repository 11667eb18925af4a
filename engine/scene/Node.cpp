/*
 * Builds and draws the scene tree: each node keeps its own placement, shown colour and opacity,
 * and an ordered list of retained children. Setters only mark the transform dirty; the matrices
 * are worked out when they are asked for, or during visit(), which goes down the tree, passes
 * world transforms and flags to the children and calls draw() in z-order. Colour and opacity take
 * the opposite course and are pushed down to the children as soon as they change. Adding a child
 * to a running node enters it, and removing a running child makes it exit, which resumes or pauses
 * its callbacks, actions and listeners.
 */
#include "engine/scene/Node.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/action/Action.h"
#include "engine/action/ActionManager.h"
#include "engine/app/Application.h"
#include "engine/event/EventDispatcher.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/render/GLProgramState.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"
#include "engine/time/Scheduler.h"

namespace eng {

// One counter for all nodes, raised on each insertion and reorder, so siblings with equal z-order
// can be compared by arrival. It starts at 1; 0 is the value of a node that was never added.
std::uint32_t Node::_globalOrderOfArrival = 1;

Node* Node::create() { return createAutoreleased<Node>(); }

// The node holds its own references to the scheduler and the action manager, so the destructor can
// still call both after the application has let go of them.
Node::Node() {
    Application& app = Application::getInstance();
    _scheduler = app.getScheduler();
    _scheduler->retain();
    _actionManager = app.getActionManager();
    _actionManager->retain();
}

// The body is detached first, while the node is still whole. Children only lose their parent
// pointer and the reference held here: no onExit or cleanup runs for them, and a child retained
// elsewhere lives on as a root.
Node::~Node() {
    setPhysicsBody(nullptr);
    for (Node* child : _children) {
        child->_setParent(nullptr);
        child->release();
    }
    _children.clear();
    _actionManager->removeAllActionsFromTarget(this);
    _scheduler->unscheduleAllForTarget(this);
    // The dispatcher is reached through the application, not through a reference of the node's
    // own, so this step is skipped once the application is gone.
    if (Application::hasInstance()) Application::getInstance().getEventDispatcher().removeEventListenersForTarget(this);
    _actionManager->release();
    _scheduler->release();
    if (_glProgramState) _glProgramState->release();
}

bool Node::init() { return true; }

// --- Transform ------------------------------------------------------------------------

void Node::_markTransformDirty() {
    // Two flags, because they are cleared at different times. _transformDirty ends when the local
    // matrix is rebuilt, which any getter may cause between frames; _transformUpdated ends only in
    // visit(), so the world transform is still renewed after such a getter call.
    _transformDirty = true;
    _transformUpdated = true;
}

void Node::setPosition(const Vec2& position) {
    // An unchanged position costs nothing: no matrix is rebuilt and the physics body is not told.
    if (_position == position) return;
    _position = position;
    _markTransformDirty();
    if (_physicsBody) _physicsBody->_onNodeTransformChanged();
}

// The physics body is not notified here; only changes of the 2D position and of rotation reach it.
void Node::setPositionZ(float z) {
    _positionZ = z;
    _markTransformDirty();
}

void Node::setAnchorPoint(const Vec2& anchor) {
    if (_anchorPoint == anchor) return;
    _anchorPoint = anchor;
    _markTransformDirty();
}

// The anchor is stored as a fraction of the size, so a new size moves the anchor in points and
// with it the translation of the matrix.
void Node::setContentSize(const Size& size) {
    if (_contentSize == size) return;
    _contentSize = size;
    _markTransformDirty();
}

void Node::setScale(float scale) { setScale(scale, scale); }

void Node::setScale(float scaleX, float scaleY) {
    _scaleX = scaleX;
    _scaleY = scaleY;
    _markTransformDirty();
}

void Node::setScaleX(float scaleX) {
    _scaleX = scaleX;
    _markTransformDirty();
}

void Node::setScaleY(float scaleY) {
    _scaleY = scaleY;
    _markTransformDirty();
}

void Node::setRotation(float degrees) {
    _rotation = degrees;
    _markTransformDirty();
    if (_physicsBody) _physicsBody->_onNodeTransformChanged();
}

void Node::setRotation3D(const Vec3& degrees) {
    _rotationX = degrees.x;
    _rotationY = degrees.y;
    _rotation = degrees.z;
    _markTransformDirty();
    if (_physicsBody) _physicsBody->_onNodeTransformChanged();
}

namespace {

// Sine and cosine of an angle in degrees: exact at multiples of 90°, and a
// few float operations elsewhere (the angle is reduced to ±45° around the
// nearest multiple of 90°, where short polynomials are accurate to float
// precision). Without branches, library calls or conversions: adding and
// taking away 1.5 × 2²³ rounds the quarter turns to the nearest whole
// number, whose last two bits, read from the sum, are the quadrant; the
// quadrant swaps and negates the two results through bit masks. Every
// rotated node needs this each time it moves. Exact below 2²² quarter turns
// (some 377 million degrees); beyond, float angles have no meaningful
// fraction left.
struct SinCos {
    float s, c;
};

[[gnu::always_inline]] inline SinCos sinCosDegrees(float degrees) {
    // Three times 2²²: added to fewer than 2²² quarter turns it gives a float
    // between 2²³ and 2²⁴, where every float is a whole number.
    constexpr float ROUNDER = 12582912.0f;
    // Worked example for 100°: 1.111 quarter turns plus ROUNDER rounds to 12582913, so quarter is
    // 1 and x is the remaining 10° in radians. k is then 1, which gives sin = cos 10° = 0.985 and
    // cos = −sin 10° = −0.174.
    const float shifted = degrees * (1.0f / 90.0f) + ROUNDER;
    const float quarter = shifted - ROUNDER;
    const float x = (degrees - quarter * 90.0f) * 0.017453292519943295f;
    // The polynomials in x² by pairs of terms, so that their steps overlap.
    const float x2 = x * x, x4 = x2 * x2;
    const float sx =
        x * ((1.0f - 1.6666667e-1f * x2) + x4 * ((8.3333338e-3f - 1.9841270e-4f * x2) + 2.7557319e-6f * x4));
    const float cx = (1.0f - 0.5f * x2) + x4 * ((4.1666668e-2f - 1.3888889e-3f * x2) + 2.4801587e-5f * x4);
    // Quadrant k: (sin, cos) = (sx, cx), (cx, −sx), (−sx, −cx), (−cx, sx).
    const std::uint32_t k = std::bit_cast<std::uint32_t>(shifted) & 3u; // ROUNDER is a multiple of 4
    // All ones for an odd quadrant, all zeros for an even one: the masks below then take either
    // the other polynomial or the same one, without a branch.
    const std::uint32_t swap = 0u - (k & 1u);
    const std::uint32_t sb = std::bit_cast<std::uint32_t>(sx), cb = std::bit_cast<std::uint32_t>(cx);
    // Bit 1 of k, moved up by 30, lands on the float's sign bit, so quadrants 2 and 3 negate the
    // sine. The cosine uses k + 1 and is negated in quadrants 1 and 2.
    const std::uint32_t sinBits = ((sb & ~swap) | (cb & swap)) ^ ((k & 2u) << 30);
    const std::uint32_t cosBits = ((cb & ~swap) | (sb & swap)) ^ (((k + 1u) & 2u) << 30);
    return {std::bit_cast<float>(sinBits), std::bit_cast<float>(cosBits)};
}

// A node's own 2D transform, translate · rotate · scale · −anchor: columns
// (a, b) and (c, d), translation (tx, ty). Rotation is clockwise: the angle
// in the usual sense is −rotation.
struct Affine2D {
    float a, b, c, d, tx, ty;
};

// The anchor is given in points. The translation is chosen so that the anchor lands on position:
// with position (100, 50), anchor (10, 20), scale 2 and no rotation it is (80, 10), and 2 × 10 +
// 80 is 100 again.
inline Affine2D localAffine2D(const Vec2& position, const Vec2& anchor, float scaleX, float scaleY, float rotation) {
    float s = 0, c = 1;
    if (rotation != 0) {
        const SinCos turn = sinCosDegrees(rotation);
        // The negated sine makes the turn clockwise: at 90° the node's x axis becomes (0, −1) and
        // points down.
        s = -turn.s;
        c = turn.c;
    }
    const float a = c * scaleX, b = s * scaleX, cc = -s * scaleY, d = c * scaleY;
    return {a, b, cc, d, position.x - (a * anchor.x + cc * anchor.y), position.y - (b * anchor.x + d * anchor.y)};
}

inline void storeAffine2D(const Affine2D& l, float z, Mat4& m) {
    m[0] = Vec4(l.a, l.b, 0, 0);
    m[1] = Vec4(l.c, l.d, 0, 0);
    m[2] = Vec4(0, 0, 1, 0);
    m[3] = Vec4(l.tx, l.ty, z, 1);
}

// parent × local for transforms of the form [a c 0 tx; b d 0 ty; 0 0 1 tz;
// 0 0 0 1]: what every node without 3D rotation has.
inline void multiplyAffine2D(const Mat4& p, const Affine2D& l, float z, Mat4& r) {
    r[0] = Vec4(p[0][0] * l.a + p[1][0] * l.b, p[0][1] * l.a + p[1][1] * l.b, 0, 0);
    r[1] = Vec4(p[0][0] * l.c + p[1][0] * l.d, p[0][1] * l.c + p[1][1] * l.d, 0, 0);
    r[2] = Vec4(0, 0, 1, 0);
    r[3] = Vec4(p[0][0] * l.tx + p[1][0] * l.ty + p[3][0], p[0][1] * l.tx + p[1][1] * l.ty + p[3][1], z + p[3][2], 1);
}

// Picks the six 2D numbers and the z offset out of a full matrix and drops the rest, so l must
// have the flat form described above.
void multiplyAffine2D(const Mat4& p, const Mat4& l, Mat4& r) {
    multiplyAffine2D(p, Affine2D{l[0][0], l[0][1], l[1][0], l[1][1], l[3][0], l[3][1]}, l[3][2], r);
}

} // namespace

// The result is a reference to the cached matrix and changes with the next rebuild; copy it to
// keep a value. Both branches must agree when the x and y rotations are 0, since visit() may fill
// the same cache through the flat path.
const Mat4& Node::getNodeToParentTransform() const {
    if (!_transformDirty) return _transform;
    const Vec2 anchor = getAnchorPointInPoints();
    Mat4& m = _transform;
    if (_rotationX == 0 && _rotationY == 0) {
        storeAffine2D(localAffine2D(_position, anchor, _scaleX, _scaleY, _rotation), _positionZ, m);
    } else {
        m = glm::translate(Mat4(1.0f), Vec3(_position, _positionZ));
        // 2D rotation is clockwise, about z; then y, then x.
        m = glm::rotate(m, glm::radians(-_rotation), Vec3(0, 0, 1));
        m = glm::rotate(m, glm::radians(_rotationY), Vec3(0, 1, 0));
        m = glm::rotate(m, glm::radians(_rotationX), Vec3(1, 0, 0));
        m = glm::scale(m, Vec3(_scaleX, _scaleY, 1));
        m = glm::translate(m, Vec3(-anchor, 0));
    }
    _transformDirty = false;
    return _transform;
}

// A scale of 0 makes the matrix singular, so this and the conversions into node space need
// non-zero scales on the nodes involved.
Mat4 Node::getParentToNodeTransform() const { return glm::inverse(getNodeToParentTransform()); }

// Multiplies up through the ancestors from their current values, each parent on the left. It does
// not use _worldTransform, which is only as fresh as the last visit, so it is right between frames
// but costs one product per ancestor.
Mat4 Node::getNodeToWorldTransform() const {
    Mat4 m = getNodeToParentTransform();
    for (const Node* p = _parent; p; p = p->_parent) m = p->getNodeToParentTransform() * m;
    return m;
}

Mat4 Node::getWorldToNodeTransform() const { return glm::inverse(getNodeToWorldTransform()); }

// The point is taken on the world's z = 0 plane and the resulting z is dropped.
Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    const Vec4 p = getWorldToNodeTransform() * Vec4(worldPoint, 0, 1);
    return {p.x, p.y};
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    const Vec4 p = getNodeToWorldTransform() * Vec4(nodePoint, 0, 1);
    return {p.x, p.y};
}

// With content 100 × 50 and anchor (0.5, 0.5) the anchor is at (50, 25), so node point (60, 25)
// comes out as (10, 0).
Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const {
    return convertToNodeSpace(worldPoint) - getAnchorPointInPoints();
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const {
    return convertToWorldSpace(nodePoint + getAnchorPointInPoints());
}

// All four corners are transformed, since after a rotation any of them can be the extreme one: 100
// × 50 content turned by 90° has a 50 × 100 box. Children are not counted.
Rect Node::getBoundingBox() const {
    const Mat4& m = getNodeToParentTransform();
    const Vec2 corners[4] = {
        {0, 0}, {_contentSize.width, 0}, {0, _contentSize.height}, {_contentSize.width, _contentSize.height}};
    Vec2 lo(1e30f), hi(-1e30f);
    for (const Vec2& c : corners) {
        const Vec4 p = m * Vec4(c, 0, 1);
        lo = glm::min(lo, Vec2(p.x, p.y));
        hi = glm::max(hi, Vec2(p.x, p.y));
    }
    return Rect(lo.x, lo.y, hi.x - lo.x, hi.y - lo.y);
}

// --- Colour and opacity -------------------------------------------------------------------

void Node::setOpacity(std::uint8_t opacity) {
    _opacity = opacity;
    const std::uint8_t parentOpacity =
        _parent && _parent->isCascadeOpacityEnabled() ? _parent->getDisplayedOpacity() : 255;
    updateDisplayedOpacity(parentOpacity);
}

void Node::updateDisplayedOpacity(std::uint8_t parentOpacity) {
    // The product is computed as int, so it does not overflow eight bits, and the division rounds
    // down: 128 under a parent showing 128 gives 16384 / 255 = 64.
    _displayedOpacity = static_cast<std::uint8_t>(_opacity * parentOpacity / 255);
    // A node that does not cascade passes 255, so its children show their own opacity whatever
    // happens above this node.
    const std::uint8_t passed = _cascadeOpacity ? _displayedOpacity : 255;
    for (Node* child : _children) child->updateDisplayedOpacity(passed);
}

void Node::setColor(const Color3B& color) {
    _color = color;
    const Color3B parentColor =
        _parent && _parent->isCascadeColorEnabled() ? _parent->getDisplayedColor() : Color3B::WHITE;
    updateDisplayedColor(parentColor);
}

void Node::updateDisplayedColor(const Color3B& parentColor) {
    _displayedColor.r = static_cast<std::uint8_t>(_color.r * parentColor.r / 255);
    _displayedColor.g = static_cast<std::uint8_t>(_color.g * parentColor.g / 255);
    _displayedColor.b = static_cast<std::uint8_t>(_color.b * parentColor.b / 255);
    const Color3B passed = _cascadeColor ? _displayedColor : Color3B::WHITE;
    for (Node* child : _children) child->updateDisplayedColor(passed);
}

void Node::setCascadeOpacityEnabled(bool enabled) {
    if (_cascadeOpacity == enabled) return;
    _cascadeOpacity = enabled;
    // The children hold values worked out under the old setting and must be given new ones;
    // passing 255 when cascading ends brings back their own opacity.
    const std::uint8_t passed = _cascadeOpacity ? _displayedOpacity : 255;
    for (Node* child : _children) child->updateDisplayedOpacity(passed);
}

void Node::setCascadeColorEnabled(bool enabled) {
    if (_cascadeColor == enabled) return;
    _cascadeColor = enabled;
    const Color3B passed = _cascadeColor ? _displayedColor : Color3B::WHITE;
    for (Node* child : _children) child->updateDisplayedColor(passed);
}

// Brings a newly added child in line with this node. Removal has no counterpart: a detached child
// keeps the values it last showed until it is added again or set.
void Node::_updateCascadeToChild(Node* child) const {
    child->updateDisplayedOpacity(_cascadeOpacity ? _displayedOpacity : 255);
    child->updateDisplayedColor(_cascadeColor ? _displayedColor : Color3B::WHITE);
}

// --- Ordering ---------------------------------------------------------------------------

void Node::setLocalZOrder(int z) {
    // The arrival number stays as it was, so among siblings of the new z-order the node takes its
    // place by when it was added. The parent sorts later, at its next visit.
    if (_localZOrder == z) return;
    _localZOrder = z;
    if (_parent) _parent->_childrenSorted = false;
}

// The mask is copied to the children present now; a child added later keeps its own mask.
void Node::setCameraMask(std::uint16_t mask, bool applyToChildren) {
    _cameraMask = mask;
    if (applyToChildren) {
        for (Node* child : _children) child->setCameraMask(mask, true);
    }
}

// Sorts the child list itself, so getChildren() and the lookups by tag or name see the new order
// afterwards. The flag makes this free while nothing was added or reordered.
void Node::sortAllChildren() {
    if (_childrenSorted) return;
    std::stable_sort(_children.begin(), _children.end(), [](const Node* a, const Node* b) {
        if (a->_localZOrder != b->_localZOrder) return a->_localZOrder < b->_localZOrder;
        return a->_orderOfArrival < b->_orderOfArrival;
    });
    _childrenSorted = true;
}

// --- Children ---------------------------------------------------------------------------

void Node::addChild(Node* child) { addChild(child, child ? child->_localZOrder : 0); }

void Node::addChild(Node* child, int localZOrder) {
    assert(child && "addChild: child is null");
    assert((!child || !child->_parent) && "addChild: the child already has a parent; remove it first");
    // Repeats the checks for builds in which assert does nothing: the call is then ignored and the
    // child is not retained.
    if (!child || child->_parent || child == this) return;
    _insertChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, int tag) {
    // Set before the insertion, so the child's onEnter already sees its tag.
    if (child) child->setTag(tag);
    addChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
    if (child) child->setName(name);
    addChild(child, localZOrder);
}

void Node::_insertChild(Node* child, int localZOrder) {
    child->retain();
    _children.push_back(child);
    child->_localZOrder = localZOrder;
    child->_orderOfArrival = _globalOrderOfArrival++;
    child->_setParent(this);
    // The child's kept world transform belongs to its former place. Without this mark the next
    // visit could reuse it under the new parent.
    child->_markTransformDirty();
    _childrenSorted = false;
    _updateCascadeToChild(child);
    // Comes last, so onEnter finds the parent, z-order and displayed colours in place. If this
    // node is not running, the child enters later, from this node's own onEnter.
    if (_running) child->onEnter();
}

void Node::_detachChild(Node* child, std::size_t index, bool cleanup) {
    // The child exits and is cleaned up while it still has its parent, so its handlers can reach
    // the scene.
    if (child->_running) child->onExit();
    if (cleanup) child->cleanup();
    child->_setParent(nullptr);
    _children.erase(_children.begin() + static_cast<std::ptrdiff_t>(index));
    // Must be the last step: this may be the final reference, and the child is then deleted.
    child->release();
}

void Node::removeChild(Node* child, bool cleanup) {
    auto it = std::find(_children.begin(), _children.end(), child);
    if (it == _children.end()) return;
    _detachChild(child, static_cast<std::size_t>(it - _children.begin()), cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* child = getChildByTag(tag)) removeChild(child, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    if (Node* child = getChildByName(name)) removeChild(child, cleanup);
}

void Node::removeAllChildren(bool cleanup) {
    // Detach from the back; onExit handlers may not touch the sibling list.
    std::vector<Node*> children;
    // The list is empty before the first handler runs, so a child that a handler adds goes into
    // the new list and is not removed by this loop.
    children.swap(_children);
    for (Node* child : children) {
        if (child->_running) child->onExit();
        if (cleanup) child->cleanup();
        child->_setParent(nullptr);
        child->release();
    }
}

// The parent may hold the last reference, so a caller that goes on using this node needs a
// reference of its own.
void Node::removeFromParentAndCleanup(bool cleanup) {
    if (_parent) _parent->removeChild(this, cleanup);
}

void Node::reorderChild(Node* child, int localZOrder) {
    if (!child || child->_parent != this) return;
    // A fresh arrival number puts the child behind all siblings of the same z-order, even if its
    // z-order does not change. This is how it differs from setLocalZOrder.
    child->_orderOfArrival = _globalOrderOfArrival++;
    child->_localZOrder = localZOrder;
    _childrenSorted = false;
}

// Looks at direct children only and returns the first match in the current list order, so with
// duplicate tags the result can change after a sort.
Node* Node::getChildByTag(int tag) const {
    for (Node* child : _children) {
        if (child->_tag == tag) return child;
    }
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    for (Node* child : _children) {
        if (child->_name == name) return child;
    }
    return nullptr;
}

Scene* Node::getScene() const {
    const Node* node = this;
    while (node->_parent) node = node->_parent;
    // The walk ends at the root; a subtree that is not under a Scene has some other node there,
    // and the cast then gives null.
    return dynamic_cast<Scene*>(const_cast<Node*>(node));
}

// --- Life in a running scene ----------------------------------------------------------------

void Node::onEnter() {
    // Set before anything else: callbacks and actions started from here on are not paused, and a
    // child added during the walk below is entered by _insertChild, since the copy does not
    // contain it.
    _running = true;
    resume();
    if (_physicsBody) _physicsBody->_onNodeEnter();
    // The child list may change while children enter; walk a copy.
    const auto children = _children;
    for (Node* child : children) {
        // A child may have been entered or moved to another parent by an earlier sibling's
        // handler; entering it here again would run its onEnter twice.
        if (child->_parent == this && !child->_running) child->onEnter();
    }
}

void Node::onExit() {
    pause();
    // From here on new callbacks and actions start paused, until the next onEnter resumes them.
    _running = false;
    if (_physicsBody) _physicsBody->_onNodeExit();
    const auto children = _children;
    for (Node* child : children) {
        if (child->_parent == this && child->_running) child->onExit();
    }
}

// Reaches the whole subtree, but leaves event listeners in place; those are only paused by onExit
// and removed by the destructor.
void Node::cleanup() {
    stopAllActions();
    unscheduleAllCallbacks();
    unscheduleUpdate();
    for (Node* child : _children) child->cleanup();
}

// --- Scheduling ------------------------------------------------------------------------------

void Node::scheduleUpdate(int priority) {
    // The callback holds a bare pointer to this node and does not keep it alive; the destructor
    // unschedules it. Outside a running scene it starts paused and waits for onEnter.
    _scheduler->scheduleUpdate(this, priority, !_running, [this](float dt) { update(dt); });
}

void Node::unscheduleUpdate() { _scheduler->unscheduleUpdate(this); }

void Node::schedule(const SchedulerCallback& callback, const std::string& key) {
    schedule(callback, 0, REPEAT_FOREVER, 0, key);
}

void Node::schedule(const SchedulerCallback& callback, float interval, const std::string& key) {
    schedule(callback, interval, REPEAT_FOREVER, 0, key);
}

void Node::schedule(const SchedulerCallback& callback, float interval, unsigned repeat, float delay,
                    const std::string& key) {
    _scheduler->schedule(callback, this, interval, repeat, delay, !_running, key);
}

void Node::scheduleOnce(const SchedulerCallback& callback, float delay, const std::string& key) {
    // A repeat count of 0 means no further calls after the first, so the callback runs once, after
    // the delay.
    schedule(callback, 0, 0, delay, key);
}

void Node::unschedule(const std::string& key) { _scheduler->unschedule(key, this); }

void Node::unscheduleAllCallbacks() { _scheduler->unscheduleTimersForTarget(this); }

bool Node::isScheduled(const std::string& key) const { return _scheduler->isScheduled(key, this); }

void Node::pause() {
    _scheduler->pauseTarget(this);
    _actionManager->pauseTarget(this);
    Application::getInstance().getEventDispatcher().pauseEventListenersForTarget(this);
}

void Node::resume() {
    _scheduler->resumeTarget(this);
    _actionManager->resumeTarget(this);
    Application::getInstance().getEventDispatcher().resumeEventListenersForTarget(this);
}

// Callbacks and the update hook of the old scheduler are dropped, not carried over; schedule them
// again after the change.
void Node::setScheduler(Scheduler* scheduler) {
    if (!scheduler || scheduler == _scheduler) return;
    _scheduler->unscheduleAllForTarget(this);
    scheduler->retain();
    _scheduler->release();
    _scheduler = scheduler;
}

// --- Actions --------------------------------------------------------------------------------

void Node::setActionManager(ActionManager* actionManager) {
    if (!actionManager || actionManager == _actionManager) return;
    // Keep this node alive while its actions move: a running action of the
    // old manager may be what hands the node over.
    RefPtr<Node> keep(this);
    // The actions end here and are not handed to the new manager.
    _actionManager->removeAllActionsFromTarget(this);
    actionManager->retain();
    _actionManager->release();
    _actionManager = actionManager;
}

Action* Node::runAction(Action* action) {
    assert(action && "runAction: action is null");
    if (!action) return nullptr;
    // On a node that is not running the action is added paused, and onEnter sets it going.
    _actionManager->addAction(action, this, !_running);
    return action;
}

void Node::stopAllActions() { _actionManager->removeAllActionsFromTarget(this); }

void Node::stopAction(Action* action) { _actionManager->removeAction(action); }

void Node::stopActionByTag(int tag) { _actionManager->removeActionByTag(tag, this); }

void Node::stopAllActionsByTag(int tag) { _actionManager->removeAllActionsByTag(tag, this); }

Action* Node::getActionByTag(int tag) const { return _actionManager->getActionByTag(tag, this); }

std::size_t Node::getNumberOfRunningActions() const { return _actionManager->getNumberOfRunningActionsInTarget(this); }

// --- Physics -----------------------------------------------------------------------------------

void Node::setPhysicsBody(PhysicsBody* body) {
    if (body == _physicsBody) return;
    assert((!body || !body->getNode()) &&
           "setPhysicsBody: the body is attached to another node; detach it there first");
    if (body && body->getNode()) return;
    if (PhysicsBody* old = _physicsBody) {
        // Cleared before the body is told, so a move or turn of this node during the detaching no
        // longer reaches the old body. The reference is given up only after that.
        _physicsBody = nullptr;
        old->_detachFromNode();
        old->release();
    }
    if (body) {
        body->retain();
        _physicsBody = body;
        body->_attachToNode(this);
    }
}

// --- Drawing -----------------------------------------------------------------------------------

namespace {

// Tests for the form that the short multiplication can handle. The z offset m[3][2] is left out on
// purpose, since that form allows any value there.
bool isAffine2D(const Mat4& m) {
    return m[0][2] == 0 && m[0][3] == 0 && m[1][2] == 0 && m[1][3] == 0 && m[2] == Vec4(0, 0, 1, 0) && m[3][3] == 1;
}

} // namespace

void Node::visit(Renderer& renderer, const Mat4& parentTransform, std::uint32_t parentFlags) {
    if (!_visible) {
        // What moved above this node shows when it is visible again.
        if (parentFlags & FLAGS_TRANSFORM_DIRTY) _transformUpdated = true;
        return;
    }
    std::uint32_t flags = parentFlags | (_transformUpdated ? FLAGS_TRANSFORM_DIRTY : 0);
    // 3D rotation anywhere above rules out the short path for the whole subtree, so the flag is
    // passed on to all descendants.
    const bool flat = !(parentFlags & FLAGS_TRANSFORM_3D) && _rotationX == 0 && _rotationY == 0;
    if (!flat) flags |= FLAGS_TRANSFORM_3D;
    // The world transform is kept: only a node that moved, or whose parent's
    // world transform changed, works it out again.
    if (flags & FLAGS_TRANSFORM_DIRTY) {
        if (flat && _transformDirty) {
            // Worked out here, so that the world transform needs no reading back.
            const Affine2D local = localAffine2D(_position, getAnchorPointInPoints(), _scaleX, _scaleY, _rotation);
            storeAffine2D(local, _positionZ, _transform);
            _transformDirty = false;
            multiplyAffine2D(parentTransform, local, _positionZ, _worldTransform);
        } else if (flat) {
            // The local matrix is already up to date here, either because a getter rebuilt it or
            // because only the parent moved.
            multiplyAffine2D(parentTransform, getNodeToParentTransform(), _worldTransform);
        } else {
            _worldTransform = parentTransform * getNodeToParentTransform();
        }
    }
    const Mat4& transform = _worldTransform;
    _transformUpdated = false;
    if (_children.empty()) {
        // The mask decides about this node's own drawing alone; transforms are updated and
        // children visited whatever it says.
        if (_cameraMask & Camera::getVisitingCameraFlag()) draw(renderer, transform, flags);
        return;
    }

    sortAllChildren();
    // Siblings are separate heap objects: ask for the next ones early, so that
    // a node with many children does not wait on memory for each.
    auto prefetch = [this](std::size_t k) {
        if (k < _children.size()) {
            // The first 512 bytes: a sprite's transform, colour and quad.
            const char* p = reinterpret_cast<const char*>(_children[k]);
            // A prefetch is only a hint and does not fault, so it does no harm when a node is
            // smaller than 512 bytes.
            for (int line = 0; line < 8; ++line) __builtin_prefetch(p + 64 * line);
        }
    };
    std::size_t i = 0;
    // i is shared by both loops: this one stops at the first child with z-order 0 or more, the
    // node draws itself, and the second loop goes on from there.
    for (; i < _children.size() && _children[i]->_localZOrder < 0; ++i) {
        prefetch(i + 4);
        _children[i]->visit(renderer, transform, flags);
    }
    if (_cameraMask & Camera::getVisitingCameraFlag()) draw(renderer, transform, flags);
    for (; i < _children.size(); ++i) {
        prefetch(i + 4);
        _children[i]->visit(renderer, transform, flags);
    }
}

void Node::visit() {
    Renderer* renderer = Application::getInstance().getRenderer();
    if (!renderer) return;
    // Taken from the ancestors' current values, because this call can come outside the regular
    // pass, when the parent's kept world transform may be out of date.
    const Mat4 parent = _parent ? _parent->getNodeToWorldTransform() : Mat4(1.0f);
    // The parent's place may have changed since this node was last visited.
    visit(*renderer, parent, FLAGS_TRANSFORM_DIRTY | (isAffine2D(parent) ? 0 : FLAGS_TRANSFORM_3D));
}

void Node::draw(Renderer&, const Mat4&, std::uint32_t) {}

void Node::setGLProgramState(GLProgramState* state) {
    if (state == _glProgramState) return;
    // The new state is retained before the old one is released, so a state that only the old one
    // kept alive survives the change.
    if (state) state->retain();
    if (_glProgramState) _glProgramState->release();
    _glProgramState = state;
}

} // namespace eng
