#include "form/Form.h"

namespace tessarel::form {

Control* Form::find(std::string_view name) const {
    for (const auto& c : controls_)
        if (c->name() == name) return c.get();
    return nullptr;
}

Control& Form::add(Kind kind, std::string name, Control* parent) {
    return addOf<Control>(kind, std::move(name), parent);
}

} // namespace tessarel::form
