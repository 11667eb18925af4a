#pragma once
// Steps the running actions of its targets. The application owns one that it
// steps every frame; a scene may own more and step them with its own time.
//
// Targets are retained while they have actions. Actions may be added, stopped
// or replaced from inside a running action (a call action, a tween's target),
// including the action being stepped. Main thread only.

#include <unordered_map>
#include <vector>

#include "engine/base/Ref.h"

namespace eng {

class Action;
class Node;

class ActionManager : public Ref {
public:
    static ActionManager* create();

    void update(float dt);

    // Starts the action on the target (the action starts at its next step).
    void addAction(Action* action, Node* target, bool paused);
    void removeAllActions();
    void removeAllActionsFromTarget(Node* target);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsByTag(int tag, Node* target);
    Action* getActionByTag(int tag, const Node* target) const;
    std::size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    std::size_t getNumberOfTargets() const { return _targets.size(); }

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);

private:
    ActionManager() = default;
    ~ActionManager() override;

    struct Entry {
        Node* target = nullptr;       // retained while the entry exists
        std::vector<Action*> actions; // retained
        bool paused = false;
    };

    void _removeAt(Entry& entry, std::size_t index);
    void _dropEntryIfEmpty(Node* target);

    std::unordered_map<const Node*, Entry> _targets;
    std::vector<Node*> _order; // targets in order of their first action
    bool _updating = false;
};

} // namespace eng
