#pragma once
// The About window: what the tool is, its version and the vendor's address.
// Its texts are fixed, not taken from the language table.
#include "form/Form.h"
#include "platform/Browser.h"
#include "shell/ShellState.h"

namespace tessarel::shell {

class TFAbout : public form::Form {
public:
    TFAbout(const ShellState& state, platform::UrlOpener* browser);

    // Opens the vendor's home page (a click on the logo or on the address).
    void OpenHomePage();

    form::Control& Image2;
    form::Control& Label1;
    form::Control& Label2;
    form::Control& Label6;
    form::Control& Label9;
    form::Control& Label3;
    form::Control& Label10;
    form::Control& Label8;
    form::Control& Label12;
    form::Control& Label4;
    form::Control& LbButton1;

private:
    form::Control& label(const char* name, int left, int top, std::string caption);

    const ShellState& state_;
    platform::UrlOpener* browser_;
};

} // namespace tessarel::shell
