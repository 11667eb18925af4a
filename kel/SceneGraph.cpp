/*
 * Walks the node tree upward through parents to judge visibility, and downward by recursion to
 * visit or search. The visiting walk runs the caller's code, so it holds references to the nodes;
 * the search only compares and reads child lists directly. The remaining helpers swap a tagged
 * action and derive scales and sizes.
 */
#include "kel/SceneGraph.h"

#include <vector>

#include "engine/action/Action.h"
#include "engine/base/Ref.h"
#include "engine/scene/Node.h"

namespace kel {

eng::Action* replaceAction(eng::Node* node, int tag, eng::Action* action) {
    if (!node || !action) return nullptr;
    // Stopping comes first: once running, the new action would carry the same tag and could be the
    // one stopped.
    node->stopActionByTag(tag);
    action->setTag(tag);
    return node->runAction(action);
}

bool isNodeVisibleInSceneGraph(const eng::Node* node) {
    for (; node; node = node->getParent()) {
        if (!node->isVisible()) return false;
    }
    // A null node also ends here and counts as visible.
    return true;
}

namespace {

// Visits node (when `visitSelf`) and its descendants. The child list is
// copied, and the children kept alive, before anything of this node is
// visited: fn may detach nodes.
void visit(eng::Node* node, const std::function<void(eng::Node*)>& fn, bool preOrder, bool visitSelf) {
    std::vector<eng::RefPtr<eng::Node>> children(node->getChildren().begin(), node->getChildren().end());
    if (visitSelf && preOrder) fn(node);
    for (const auto& child : children) visit(child.get(), fn, preOrder, true);
    if (visitSelf && !preOrder) fn(node);
}

template <typename Match>
eng::Node* findDescendant(eng::Node* node, const Match& match) {
    if (!node) return nullptr;
    for (eng::Node* child : node->getChildren()) {
        if (match(child)) return child;
        if (eng::Node* found = findDescendant(child, match)) return found;
    }
    return nullptr;
}

} // namespace

void traverseNodeDescendants(eng::Node* node, const std::function<void(eng::Node*)>& fn, bool includeRoot,
                             bool preOrder) {
    if (!node || !fn) return;
    // Holds the root through the walk, as fn may drop its last other reference; visit does this
    // for the children.
    eng::RefPtr<eng::Node> keep(node);
    visit(node, fn, preOrder, includeRoot);
}

eng::Node* getDescendantByTag(eng::Node* node, int tag) {
    return findDescendant(node, [tag](const eng::Node* n) { return n->getTag() == tag; });
}

eng::Node* getDescendantByName(eng::Node* node, const std::string& name) {
    return findDescendant(node, [&name](const eng::Node* n) { return n->getName() == name; });
}

float scaleToWidth(const eng::Node* node, float width) {
    const float w = node->getContentSize().width;
    // A 50-wide node asked for 200 gives 4; a zero width gives 1 instead of a division by zero.
    return w > 0 ? width / w : 1.0f;
}

float scaleToHeight(const eng::Node* node, float height) {
    const float h = node->getContentSize().height;
    return h > 0 ? height / h : 1.0f;
}

eng::Size scaledSize(const eng::Node* node) {
    // Only the node's own scale counts, not its ancestors'; a negative scale gives a negative
    // size.
    return {node->getContentSize().width * node->getScaleX(), node->getContentSize().height * node->getScaleY()};
}

} // namespace kel
