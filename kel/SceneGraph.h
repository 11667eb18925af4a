#pragma once
// Scene-graph helpers of the toolkit: replacing a tagged animation, visibility
// up to the root, finding or walking descendants, and sizing nodes.

#include <functional>
#include <string>

#include "engine/base/Types.h"

namespace eng {
class Action;
class Node;
} // namespace eng

namespace kel {

// Stops the node's action with this tag, gives the action the tag, runs it on
// the node and returns it.
eng::Action* replaceAction(eng::Node* node, int tag, eng::Action* action);

// True when the node and every ancestor up to the root are visible.
bool isNodeVisibleInSceneGraph(const eng::Node* node);

// Calls fn on every descendant of node once, depth first in child order; with
// preOrder a node comes before its children, otherwise after them; with
// includeRoot the node itself is visited too (first in pre-order, last in
// post-order). A node's child list is taken when its visit begins, so fn may
// add or remove children of nodes already visited.
void traverseNodeDescendants(eng::Node* node, const std::function<void(eng::Node*)>& fn, bool includeRoot,
                             bool preOrder);

// The first descendant with the tag (or name), searching depth first in child
// order and testing each child before its own descendants; the node itself is
// not tested. Null when none matches.
eng::Node* getDescendantByTag(eng::Node* node, int tag);
eng::Node* getDescendantByName(eng::Node* node, const std::string& name);

// The scale that makes the node's content as wide (or as high) as asked; 1
// for an empty content size.
float scaleToWidth(const eng::Node* node, float width);
float scaleToHeight(const eng::Node* node, float height);

// The node's content size times its scale.
eng::Size scaledSize(const eng::Node* node);

} // namespace kel
