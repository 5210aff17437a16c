/*
 * Implements the shared control record: construction with a fixed owner, kind, name and parent,
 * the selected-item text, and pop-up menu lookup by name.
 */
#include "form/Control.h"

#include <utility>

namespace tessarel::form {

Control::Control(Form& owner, Kind kind, std::string name, Control* parent)
    : owner_(&owner), kind_(kind), name_(std::move(name)), parent_(parent) {}

std::string Control::selectedItem() const {
    // An index of -1 or one past the items yields empty text.
    if (itemIndex < 0 || static_cast<std::size_t>(itemIndex) >= items.size()) return {};
    return items[static_cast<std::size_t>(itemIndex)];
}

} // namespace tessarel::form

namespace tessarel::form {

MenuItem* Control::menuItem(std::string_view itemName) {
    for (MenuItem& m : popupMenu)
        if (m.name == itemName) return &m;
    return nullptr;
}

} // namespace tessarel::form
