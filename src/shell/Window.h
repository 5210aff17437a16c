#pragma once
// Base of the tool's windows: a form model bound to the shell, with the
// title panel ("ZQ5280" over a subtitle) that every window carries.
#include "form/Form.h"
#include "shell/Shell.h"

#include <span>
#include <string_view>

namespace tessarel::shell {

// Texts of one control from the language table: caption and hint entry
// numbers, -1 for none. The control "" stands for the window itself.
struct ControlText {
    std::string_view control;
    int caption = -1;
    int hint = -1;
};

class Window : public form::Form, public Localizable {
public:
    Window(std::string name, Shell& shell) : form::Form(std::move(name)), shell_(shell) {}

protected:
    Shell& shell() const { return shell_; }
    const std::string& text(int n) const { return shell_.text(n); }

    // Adds L_SW_Code (the software code, 32-pixel grey) and L_SW_Desc (bold grey subtitle).
    void addTitlePanel(int left, int codeTop, int descTop);
    form::Control* L_SW_Code = nullptr;
    form::Control* L_SW_Desc = nullptr;

    // Applies a table of control texts (the usual body of Set_Lang).
    void applyTexts(std::span<const ControlText> table);

    form::Control& label(std::string name, int left, int top, form::Control* parent = nullptr);
    form::Control& button(std::string name, int left, int top, int width, int height, form::Control* parent = nullptr);

private:
    Shell& shell_;
};

} // namespace tessarel::shell
