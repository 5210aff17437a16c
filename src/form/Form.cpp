/*
 * Implements name lookup, cancel handling and radio grouping over the controls the form owns; add
 * records each control in the name index.
 */
#include "form/Form.h"

namespace tessarel::form {

Control* Form::find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

bool Form::cancel() {
    if (onCancel) onCancel();
    else modalResult = ModalResult::Cancel;
    // A cancel handler that keeps the window open leaves modalResult None, so this returns false.
    return modalResult != ModalResult::None;
}

void Form::setCancel(Control& button, std::function<void()> handler) {
    onCancel = std::move(handler);
    button.onClick = [this] { cancel(); };
}

void Form::chooseRadio(Control& radio) {
    for (const auto& other : controls_)
        if (other->kind() == Kind::Radio && other->parent() == radio.parent()) other->checked = false;
    radio.checked = true;
}

Control& Form::add(Kind kind, std::string name, Control* parent) {
    return addOf<Control>(kind, std::move(name), parent);
}

} // namespace tessarel::form
