/*
 * Builds tree nodes and keeps three-state check boxes consistent when the user ticks a node.
 * userCheck sets the node itself, pushes the new state into its whole subtree, then recomputes
 * each ancestor from its children, stopping before the invisible root.
 */
#include "form/Tree.h"

namespace tessarel::form {

TreeNode& TreeNode::addChild() {
    children_.push_back(std::make_unique<TreeNode>(this));
    return *children_.back();
}

namespace {
void setSubtree(TreeNode& node, CheckState state) {
    for (const auto& child : node.children()) {
        // The recursion also passes through children without a check box, so their checkable
        // descendants still get the state.
        if (child->hasCheckBox) child->check = state;
        setSubtree(*child, state);
    }
}
} // namespace

CheckState Tree::stateOfChildren(const TreeNode& node) {
    bool any = false, all = true, seen = false;
    for (const auto& child : node.children()) {
        if (!child->hasCheckBox) continue;
        seen = true;
        any = any || child->check != CheckState::Unchecked;
        all = all && child->check == CheckState::Checked;
    }
    // A node with no checkable children keeps its own state.
    if (!seen) return node.check;
    // For example, one Checked child and one Unchecked child give Mixed.
    return all ? CheckState::Checked : any ? CheckState::Mixed : CheckState::Unchecked;
}

void Tree::userCheck(TreeNode& node, CheckState state) {
    node.check = state;
    if (autoTristate) {
        setSubtree(node, state);
        // Ancestors are recomputed from the bottom up, so each parent reads children that are
        // already updated.
        for (TreeNode* p = node.parent(); p && p != &root(); p = p->parent())
            if (p->hasCheckBox) p->check = stateOfChildren(*p);
    }
    if (onChecked) onChecked(node);
}

} // namespace tessarel::form
