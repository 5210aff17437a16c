#include "form/Tree.h"

namespace tessarel::form {

TreeNode& TreeNode::addChild() {
    children_.push_back(std::make_unique<TreeNode>(this));
    return *children_.back();
}

} // namespace tessarel::form
