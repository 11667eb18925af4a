/*
 * Keeps a list of running actions for each target node and steps them with the time passed to
 * update. Adding an action creates the target's entry if needed, and the entry holds one reference
 * on the node and one on each action. Steps and stops may call back into the manager, so the code
 * works on copies and looks entries up again after such calls. While update runs, empty entries
 * stay in the table, and the outermost update drops them at its end.
 */
#include "engine/action/ActionManager.h"

#include <algorithm>

#include "engine/action/Action.h"
#include "engine/scene/Node.h"

namespace eng {

ActionManager* ActionManager::create() {
    auto* manager = new ActionManager();
    manager->autorelease();
    return manager;
}

ActionManager::~ActionManager() { removeAllActions(); }

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    // The paused argument counts only when this call creates the entry; a target that already has
    // one keeps its current state.
    if (!action || !target) return;
    auto it = _targets.find(target);
    if (it == _targets.end()) {
        target->retain();
        Entry entry;
        entry.target = target;
        entry.paused = paused;
        it = _targets.emplace(target, std::move(entry)).first;
        _order.push_back(target);
    }
    action->retain();
    it->second.actions.push_back(action);
    // Started last, when the action is already listed and retained, so code run by the start can
    // find or remove it.
    action->startWithTarget(target);
}

void ActionManager::_removeAt(Entry& entry, std::size_t index) {
    Action* action = entry.actions[index];
    entry.actions.erase(entry.actions.begin() + static_cast<std::ptrdiff_t>(index));
    action->release();
}

void ActionManager::_dropEntryIfEmpty(Node* target) {
    if (_updating) return; // the update loop drops empty entries when it ends
    auto it = _targets.find(target);
    if (it == _targets.end() || !it->second.actions.empty()) return;
    _targets.erase(it);
    _order.erase(std::find(_order.begin(), _order.end(), target));
    // Released after the table and the order list have forgotten the node, because this may
    // destroy it.
    target->release();
}

void ActionManager::removeAllActions() {
    // Iterates over a copy, since dropping an entry erases from _order.
    const auto order = _order;
    for (Node* target : order) removeAllActionsFromTarget(target);
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    auto it = _targets.find(target);
    if (it == _targets.end()) return;
    // Take the list first: stopping an action may run code that adds actions.
    std::vector<Action*> actions;
    actions.swap(it->second.actions);
    for (Action* action : actions) {
        if (action->getTarget()) action->stop();
        action->release();
    }
    _dropEntryIfEmpty(target);
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    Node* target = action->getOriginalTarget();
    auto it = _targets.find(target);
    if (it == _targets.end()) return;
    auto& actions = it->second.actions;
    auto pos = std::find(actions.begin(), actions.end(), action);
    if (pos == actions.end()) return;
    // The extra reference keeps the action alive for stop() after _removeAt has released the
    // manager's own. It leaves the list before it is stopped, so a nested removal no longer finds
    // it.
    action->retain();
    _removeAt(it->second, static_cast<std::size_t>(pos - actions.begin()));
    if (action->getTarget()) action->stop();
    action->release();
    _dropEntryIfEmpty(target);
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    auto it = _targets.find(target);
    if (it == _targets.end()) return;
    for (Action* action : it->second.actions) {
        if (action->getTag() == tag) {
            removeAction(action);
            // Must return here: the removal changed the vector that this loop walks.
            return;
        }
    }
}

// Searches from the front again after each removal, so no iterator outlives a change to the list.
void ActionManager::removeAllActionsByTag(int tag, Node* target) {
    while (Action* action = getActionByTag(tag, target)) removeAction(action);
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    auto it = _targets.find(target);
    if (it == _targets.end()) return nullptr;
    for (Action* action : it->second.actions) {
        if (action->getTag() == tag) return action;
    }
    return nullptr;
}

std::size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    auto it = _targets.find(target);
    return it == _targets.end() ? 0 : it->second.actions.size();
}

void ActionManager::pauseTarget(Node* target) {
    auto it = _targets.find(target);
    if (it != _targets.end()) it->second.paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    auto it = _targets.find(target);
    if (it != _targets.end()) it->second.paused = false;
}

void ActionManager::update(float dt) {
    // Remembers the outer state so that a nested update doesn't drop entries the outer loop still
    // uses.
    const bool wasUpdating = _updating;
    _updating = true;
    // Targets and actions added during the loop are stepped from the next update.
    const std::vector<Node*> order = _order;
    for (Node* target : order) {
        auto it = _targets.find(target);
        if (it == _targets.end() || it->second.paused) continue;
        const std::vector<Action*> actions = it->second.actions;
        // These references keep each action of the copy valid even if an earlier step removes it.
        for (Action* action : actions) action->retain();
        for (Action* action : actions) {
            // Skip actions stopped by an earlier one of this frame.
            auto entry = _targets.find(target);
            if (entry == _targets.end()) break;
            auto& current = entry->second.actions;
            if (std::find(current.begin(), current.end(), action) == current.end()) continue;
            // A step that pauses its own target also holds back the target's remaining actions in
            // this frame.
            if (entry->second.paused) break;
            action->step(dt);
            if (action->isDone()) {
                // Looked up again because a step may add targets, and a rehash invalidates map
                // iterators. The entry itself still exists, as nothing is dropped during an
                // update.
                auto& now = _targets.find(target)->second.actions;
                auto pos = std::find(now.begin(), now.end(), action);
                // An action that removed itself during its step was already stopped and released
                // by that removal.
                if (pos != now.end()) {
                    now.erase(pos);
                    if (action->getTarget()) action->stop();
                    action->release();
                }
            }
        }
        for (Action* action : actions) action->release();
    }
    _updating = wasUpdating;
    if (!_updating) {
        // Drop targets left without actions.
        std::vector<Node*> empty;
        // Collected first, because dropping an entry erases from the map being walked.
        for (auto& [key, entry] : _targets) {
            if (entry.actions.empty()) empty.push_back(entry.target);
        }
        for (Node* target : empty) _dropEntryIfEmpty(target);
    }
}

} // namespace eng
