#pragma once
// Tree model: nodes with column texts, an image index and a three-state
// check box.
#include "form/Control.h"

#include <memory>
#include <string>
#include <vector>

namespace tessarel::form {

class TreeNode {
public:
    explicit TreeNode(TreeNode* parent = nullptr) : parent_(parent) {}
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;

    std::vector<std::string> texts; // one per tree column
    int imageIndex = -1;            // -1: no image
    bool hasCheckBox = false;
    CheckState check = CheckState::Unchecked;
    bool expanded = false;
    long long tag = 0;              // owner's data (an index, an id)

    TreeNode* parent() const { return parent_; }
    TreeNode& addChild();
    const std::vector<std::unique_ptr<TreeNode>>& children() const { return children_; }
    void clear() { children_.clear(); }
    // Keeps the first `count` children and drops the others.
    void truncate(std::size_t count) {
        if (count < children_.size()) children_.resize(count);
    }
    std::string text(std::size_t column = 0) const {
        return column < texts.size() ? texts[column] : std::string();
    }

private:
    TreeNode* parent_;
    std::vector<std::unique_ptr<TreeNode>> children_;
};

class Tree : public Control {
public:
    Tree(Form& owner, std::string name, Control* parent = nullptr)
        : Control(owner, Kind::Tree, std::move(name), parent) {}

    TreeNode& root() { return root_; } // invisible root; its children are the top nodes
    const TreeNode& root() const { return root_; }
    void clear() { root_.clear(); selected = nullptr; }

    std::vector<std::string> columnHeaders; // empty: no header
    // Ticking a node ticks its subtree, and every parent shows whether all,
    // none or some of its children are ticked.
    bool autoTristate = false;
    // The user ticked or unticked `node`: sets its state and, with
    // autoTristate, those of its subtree and its ancestors; then onChecked.
    void userCheck(TreeNode& node, CheckState state);
    // The state a node with children shows from its children's.
    static CheckState stateOfChildren(const TreeNode& node);
    TreeNode* selected = nullptr;
    // The user ticked or unticked a node (its state already changed).
    std::function<void(TreeNode&)> onChecked;
    // The user selected a node (`selected` already set); onClick runs too.
    std::function<void(TreeNode&)> onSelect;

private:
    TreeNode root_;
};

} // namespace tessarel::form
