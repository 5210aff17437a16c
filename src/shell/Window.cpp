/*
 * Helpers shared by the tool's windows: they build the title panel, labels and buttons, and apply
 * language-table texts to named controls.
 */
#include "shell/Window.h"

namespace tessarel::shell {

void Window::addTitlePanel(int left, int codeTop, int descTop) {
    L_SW_Code = &label("L_SW_Code", left, codeTop);
    L_SW_Code->caption = std::string(Software_Code);
    L_SW_Code->font = {32, false, form::kGrey};
    L_SW_Desc = &label("L_SW_Desc", left, descTop);
    L_SW_Desc->font = {0, true, form::kGrey};
}

void Window::applyTexts(std::span<const ControlText> table) {
    for (const ControlText& t : table) {
        // An empty control name targets the window's own caption, and the row's hint entry is
        // ignored.
        if (t.control.empty()) {
            if (t.caption >= 0) caption = text(t.caption);
            continue;
        }
        form::Control* c = find(t.control);
        // A control name that is not found in this window is skipped, so one table may list
        // controls the window lacks.
        if (!c) continue;
        if (t.caption >= 0) c->caption = text(t.caption);
        if (t.hint >= 0) c->hint = text(t.hint);
    }
}

form::Control& Window::label(std::string name, int left, int top, form::Control* parent) {
    form::Control& c = add(form::Kind::Label, std::move(name), parent);
    // A label gets only a position; its width and height stay zero.
    c.bounds = {left, top, 0, 0};
    return c;
}

form::Control& Window::button(std::string name, int left, int top, int width, int height, form::Control* parent) {
    form::Control& c = add(form::Kind::Button, std::move(name), parent);
    c.bounds = {left, top, width, height};
    return c;
}

} // namespace tessarel::shell
