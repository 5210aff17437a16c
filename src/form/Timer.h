#pragma once
#include "form/Control.h"

namespace tessarel::form {

// Non-visual timer. The user-interface layer fires onTimer every
// `intervalMs` while `enabled`; a change of interval or enabled restarts it.
class Timer : public Control {
public:
    Timer(Form& owner, std::string name) : Control(owner, Kind::Timer, std::move(name), nullptr) {
        visible = false;
        enabled = false;
    }
    int intervalMs = 1000;
    std::function<void()> onTimer;
};

} // namespace tessarel::form
