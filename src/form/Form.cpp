#include "form/Form.h"

namespace tessarel::form {

Control* Form::find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

Control& Form::add(Kind kind, std::string name, Control* parent) {
    return addOf<Control>(kind, std::move(name), parent);
}

} // namespace tessarel::form
