// Toolkit scene-graph helpers: visibility up the tree, traversal orders and
// descendant search.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/scene/Node.h"
#include "kel/SceneGraph.h"

using namespace eng;

namespace {

// root
// ├── a (tag 1)
// │   ├── a1 (tag 5)
// │   └── a2 (tag 2)
// └── b (tag 2)
//     └── b1 (tag 5)
struct Tree {
    Tree() {
        root = Node::create();
        a = add(root.get(), "a", 1);
        a1 = add(a, "a1", 5);
        a2 = add(a, "a2", 2);
        b = add(root.get(), "b", 2);
        b1 = add(b, "b1", 5);
    }
    static Node* add(Node* parent, const std::string& name, int tag) {
        Node* node = Node::create();
        node->setName(name);
        node->setTag(tag);
        parent->addChild(node);
        return node;
    }
    RefPtr<Node> root;
    Node *a, *a1, *a2, *b, *b1;
};

std::vector<std::string> names(Node* root, bool includeRoot, bool preOrder) {
    std::vector<std::string> out;
    kel::traverseNodeDescendants(
        root, [&](Node* n) { out.push_back(n->getName().empty() ? "root" : n->getName()); }, includeRoot, preOrder);
    return out;
}

} // namespace

TEST(SceneGraphTest, TraversalOrders) {
    Tree t;
    EXPECT_EQ(names(t.root, false, true), (std::vector<std::string>{"a", "a1", "a2", "b", "b1"}));
    EXPECT_EQ(names(t.root, true, true), (std::vector<std::string>{"root", "a", "a1", "a2", "b", "b1"}));
    EXPECT_EQ(names(t.root, false, false), (std::vector<std::string>{"a1", "a2", "a", "b1", "b"}));
    EXPECT_EQ(names(t.root, true, false), (std::vector<std::string>{"a1", "a2", "a", "b1", "b", "root"}));
}

TEST(SceneGraphTest, TraversalTakesEachChildListWhenItsVisitBegins) {
    Tree t;
    std::vector<std::string> seen;
    kel::traverseNodeDescendants(
        t.root,
        [&](Node* n) {
            seen.push_back(n->getName());
            if (n == t.a) {
                t.a->removeChild(t.a2);    // already in a's list: still visited once
                Tree::add(t.b, "late", 0); // b's list is taken later: visited
            }
        },
        false, true);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "a1", "a2", "b", "b1", "late"}));
}

TEST(SceneGraphTest, SearchByTagAndName) {
    Tree t;
    EXPECT_EQ(kel::getDescendantByTag(t.root, 2), t.a2); // depth first: a's subtree before b
    EXPECT_EQ(kel::getDescendantByTag(t.root, 5), t.a1);
    EXPECT_EQ(kel::getDescendantByTag(t.b, 5), t.b1);    // a grandchild when no child has it
    EXPECT_EQ(kel::getDescendantByTag(t.a, 1), nullptr); // the start node is not tested
    EXPECT_EQ(kel::getDescendantByTag(t.root, 9), nullptr);
    EXPECT_EQ(kel::getDescendantByName(t.root, "b1"), t.b1);
    EXPECT_EQ(kel::getDescendantByName(t.root, "nobody"), nullptr);
    Node* twin = Tree::add(t.root, "twin", 1);
    EXPECT_EQ(kel::getDescendantByTag(t.root, 1), t.a); // the first child in order wins
    (void)twin;
    EXPECT_EQ(kel::getDescendantByTag(nullptr, 1), nullptr);
}

TEST(SceneGraphTest, VisibilityNeedsEveryAncestor) {
    Tree t;
    EXPECT_TRUE(kel::isNodeVisibleInSceneGraph(t.a1));
    t.a->setVisible(false);
    EXPECT_FALSE(kel::isNodeVisibleInSceneGraph(t.a1));
    EXPECT_TRUE(kel::isNodeVisibleInSceneGraph(t.b1));
    t.root->setVisible(false);
    EXPECT_FALSE(kel::isNodeVisibleInSceneGraph(t.b1));
}
