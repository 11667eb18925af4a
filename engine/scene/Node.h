#pragma once
// The scene-graph node: a transform, colour and opacity, visibility, ordering
// and identification, children, and its own scheduler and action manager.
//
// Ownership: a node's parent retains it; `create()` returns an autoreleased
// node. Transform: a node's position is where its anchor point lands in the
// parent; the node is scaled, then rotated (2D rotation in degrees clockwise,
// plus optional 3D rotation in degrees about x, y and z), then placed. Main
// thread only.

#include <functional>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace eng {

class Action;
class ActionManager;
class GLProgramState;
class Renderer;
class Scene;
class Scheduler;
class PhysicsBody;

// Camera flags: a node is drawn by the cameras whose flag is in its mask.
enum class CameraFlag : std::uint16_t {
    DEFAULT = 1,
    USER1 = 1 << 1,
    USER2 = 1 << 2,
    USER3 = 1 << 3,
    USER4 = 1 << 4,
};

class Node : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    static Node* create();
    virtual bool init();

    // --- Transform ------------------------------------------------------------
    virtual void setPosition(const Vec2& position);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return _position; }
    void setPositionX(float x) { setPosition(Vec2(x, _position.y)); }
    void setPositionY(float y) { setPosition(Vec2(_position.x, y)); }
    float getPositionX() const { return _position.x; }
    float getPositionY() const { return _position.y; }
    void setPositionZ(float z);
    float getPositionZ() const { return _positionZ; }

    // Normalised anchor: (0, 0) lower left, (1, 1) upper right of the content.
    virtual void setAnchorPoint(const Vec2& anchor);
    const Vec2& getAnchorPoint() const { return _anchorPoint; }
    Vec2 getAnchorPointInPoints() const {
        return {_anchorPoint.x * _contentSize.width, _anchorPoint.y * _contentSize.height};
    }

    virtual void setContentSize(const Size& size);
    const Size& getContentSize() const { return _contentSize; }

    virtual void setScale(float scale);
    void setScale(float scaleX, float scaleY);
    virtual void setScaleX(float scaleX);
    virtual void setScaleY(float scaleY);
    // The horizontal scale (the common scale when both are equal).
    float getScale() const { return _scaleX; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }

    // 2D rotation in degrees, clockwise.
    virtual void setRotation(float degrees);
    float getRotation() const { return _rotation; }
    // Rotation in degrees about the x, y and z axes; z is the 2D rotation.
    virtual void setRotation3D(const Vec3& degrees);
    Vec3 getRotation3D() const { return {_rotationX, _rotationY, _rotation}; }

    // Bounding box of the content in parent space.
    Rect getBoundingBox() const;

    const Mat4& getNodeToParentTransform() const;
    Mat4 getParentToNodeTransform() const;
    Mat4 getNodeToWorldTransform() const;
    Mat4 getWorldToNodeTransform() const;
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    // The same, measured from the anchor point instead of the lower-left corner.
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;

    // --- Colour and opacity ---------------------------------------------------
    virtual void setOpacity(std::uint8_t opacity);
    std::uint8_t getOpacity() const { return _opacity; }
    std::uint8_t getDisplayedOpacity() const { return _displayedOpacity; }
    virtual void setColor(const Color3B& color);
    const Color3B& getColor() const { return _color; }
    const Color3B& getDisplayedColor() const { return _displayedColor; }
    // With cascading on, children show their own value multiplied by this
    // node's displayed value.
    void setCascadeOpacityEnabled(bool enabled);
    bool isCascadeOpacityEnabled() const { return _cascadeOpacity; }
    void setCascadeColorEnabled(bool enabled);
    bool isCascadeColorEnabled() const { return _cascadeColor; }
    virtual void updateDisplayedOpacity(std::uint8_t parentOpacity);
    virtual void updateDisplayedColor(const Color3B& parentColor);

    virtual void setVisible(bool visible) { _visible = visible; }
    bool isVisible() const { return _visible; }

    // --- Ordering and identification -------------------------------------------
    // Draw order among siblings: lower first, equal values in order of arrival.
    virtual void setLocalZOrder(int z);
    int getLocalZOrder() const { return _localZOrder; }
    // Draw order across the whole scene; beats tree order. Default 0.
    void setGlobalZOrder(float z) { _globalZOrder = z; }
    float getGlobalZOrder() const { return _globalZOrder; }

    void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }
    void setName(const std::string& name) { _name = name; }
    const std::string& getName() const { return _name; }

    void setCameraMask(std::uint16_t mask, bool applyToChildren = true);
    std::uint16_t getCameraMask() const { return _cameraMask; }

    // --- Children ---------------------------------------------------------------
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);
    // Removing with cleanup stops the child's actions and scheduled callbacks.
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeChildByName(const std::string& name, bool cleanup = true);
    virtual void removeAllChildren(bool cleanup = true);
    void removeFromParent() { removeFromParentAndCleanup(true); }
    void removeFromParentAndCleanup(bool cleanup);
    void reorderChild(Node* child, int localZOrder);

    Node* getChildByTag(int tag) const;
    Node* getChildByName(const std::string& name) const;
    // Children in the order they were added (draw order sorts a copy).
    const std::vector<Node*>& getChildren() const { return _children; }
    std::size_t getChildrenCount() const { return _children.size(); }
    Node* getParent() const { return _parent; }
    // The scene this node is in, or null.
    Scene* getScene() const;

    // --- Life in a running scene -----------------------------------------------
    // Called when the node enters or leaves a running scene; overrides must call
    // the base. Entering resumes the node's callbacks, actions and listeners.
    virtual void onEnter();
    virtual void onExit();
    bool isRunning() const { return _running; }
    // Stops actions and scheduled callbacks of this node and its descendants.
    virtual void cleanup();

    // --- Scheduling ---------------------------------------------------------------
    // The per-frame hook: `update(dt)` once per frame of the node's scheduler.
    void scheduleUpdate(int priority = 0);
    void unscheduleUpdate();
    virtual void update(float dt) { (void)dt; }

    using SchedulerCallback = std::function<void(float)>;
    // Callbacks under a key, unique per node: every `interval` seconds (0: every
    // frame), `repeat` more times after the first (REPEAT_FOREVER by default),
    // first after `delay` seconds. Scheduling a key again replaces the callback.
    void schedule(const SchedulerCallback& callback, const std::string& key);
    void schedule(const SchedulerCallback& callback, float interval, const std::string& key);
    void schedule(const SchedulerCallback& callback, float interval, unsigned repeat, float delay,
                  const std::string& key);
    void scheduleOnce(const SchedulerCallback& callback, float delay, const std::string& key);
    void unschedule(const std::string& key);
    void unscheduleAllCallbacks();
    bool isScheduled(const std::string& key) const;

    // Pauses or resumes this node's callbacks, actions and event listeners.
    void pause();
    void resume();

    void setScheduler(Scheduler* scheduler);
    Scheduler* getScheduler() const { return _scheduler; }

    // --- Actions ----------------------------------------------------------------
    void setActionManager(ActionManager* actionManager);
    ActionManager* getActionManager() const { return _actionManager; }
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    void stopAllActionsByTag(int tag);
    Action* getActionByTag(int tag) const;
    std::size_t getNumberOfRunningActions() const;

    // --- Drawing ----------------------------------------------------------------
    // Visits the subtree: children with negative local z first, then this node,
    // then the others. Invisible nodes skip their whole subtree. A node whose
    // camera mask lacks the flag of the camera being drawn (Camera::
    // getVisitingCameraFlag) does not draw itself; its children decide alone.
    virtual void visit(Renderer& renderer, const Mat4& parentTransform, std::uint32_t parentFlags);
    // Visits with the application's renderer, placed by the parent's world
    // transform (identity without a parent): what drawing a node into a render
    // texture between begin() and end() calls.
    void visit();
    // Queues this node's own drawing; the base draws nothing.
    virtual void draw(Renderer& renderer, const Mat4& transform, std::uint32_t flags);

    // Sorts the children by local z-order and arrival, if needed.
    void sortAllChildren();

    // The program state this node draws with (null: the renderer's default).
    // Retained.
    virtual void setGLProgramState(GLProgramState* state);
    GLProgramState* getGLProgramState() const { return _glProgramState; }

    // Flags passed down by visit(). DIRTY: the world transform passed differs
    // from the one of the last visit (a node keeps its own world transform
    // and works it out again only then, or when it moved itself).
    static constexpr std::uint32_t FLAGS_TRANSFORM_DIRTY = 1;
    // The parent transform has 3D rotation in it (else it is a 2D affine
    // transform with a z offset, which visit multiplies in fewer steps).
    static constexpr std::uint32_t FLAGS_TRANSFORM_3D = 2;

    // --- Physics ------------------------------------------------------------------
    // Attaches a body (retained) in place of the current one; null detaches.
    // A body belongs to one node at a time. While this node is in a running
    // scene with a physics world its body is in that world: after each step
    // the world moves this node to the body (position and rotation, in the
    // parent's space), and moving or turning this node moves the body. Safe
    // inside contact callbacks (the world applies it after the step).
    void setPhysicsBody(PhysicsBody* body);
    PhysicsBody* getPhysicsBody() const { return _physicsBody; }

    // Use create(); nodes are reference counted and deleted by release().
    Node();

protected:
    ~Node() override;

    Vec2 _position{0, 0};
    float _positionZ = 0;
    Vec2 _anchorPoint{0, 0};
    Size _contentSize;
    float _scaleX = 1, _scaleY = 1;
    float _rotation = 0, _rotationX = 0, _rotationY = 0;

    std::uint8_t _opacity = 255, _displayedOpacity = 255;
    Color3B _color, _displayedColor;
    bool _cascadeOpacity = false, _cascadeColor = false;
    bool _visible = true;

    int _localZOrder = 0;
    std::uint32_t _orderOfArrival = 0;
    float _globalZOrder = 0;
    int _tag = INVALID_TAG;
    std::string _name;
    std::uint16_t _cameraMask = static_cast<std::uint16_t>(CameraFlag::DEFAULT);

    std::vector<Node*> _children;
    Node* _parent = nullptr;
    bool _childrenSorted = true;
    bool _running = false;

    Scheduler* _scheduler = nullptr;
    ActionManager* _actionManager = nullptr;
    PhysicsBody* _physicsBody = nullptr;
    GLProgramState* _glProgramState = nullptr; // retained

    mutable Mat4 _transform{1.0f};
    mutable bool _transformDirty = true;
    bool _transformUpdated = true; // since the last visit
    Mat4 _worldTransform{1.0f};    // node to world as of the last visit

private:
    void _markTransformDirty();
    void _setParent(Node* parent) { _parent = parent; }
    void _insertChild(Node* child, int localZOrder);
    void _detachChild(Node* child, std::size_t index, bool cleanup);
    void _updateCascadeToChild(Node* child) const;

    static std::uint32_t _globalOrderOfArrival;
};

} // namespace eng
