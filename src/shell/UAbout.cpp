/*
 * Builds the About dialog as a form. The constructor adds the image, labels and OK button in
 * member-initializer order, then sets the window properties and click handlers. label() places
 * each text at a column and top with zero size. The logo and the web-address label both call
 * OpenHomePage, which builds the home-page address from the state's Vendor_Site, and the OK button
 * closes the dialog with the OK result.
 */
#include "shell/UAbout.h"

namespace tessarel::shell {

namespace {
constexpr std::string_view Document_Code = "ZU5280";
constexpr form::Rgb kLinkBlue{0, 0, 255};
// Captions start at kTextLeft and values at kValueLeft; a caption and its value share a top (54,
// 72, 90).
constexpr int kTextLeft = 108, kValueLeft = 232;
} // namespace

TFAbout::TFAbout(const ShellState& state, platform::UrlOpener* browser)
    : form::Form("TFAbout"),
      Image2(add(form::Kind::Image, "Image2")),
      Label1(label("Label1", kTextLeft, 10, "Software Tessarel ")),
      Label2(label("Label2", kTextLeft, 32, std::string(Software_Description))),
      Label6(label("Label6", kTextLeft, 54, "Software Code : ")),
      Label9(label("Label9", kValueLeft, 54, std::string(Software_Code))),
      Label3(label("Label3", kTextLeft, 72, "Version :")),
      Label10(label("Label10", kValueLeft, 72, std::string(Software_Version))),
      Label8(label("Label8", kTextLeft, 90, "Document Code :")),
      Label12(label("Label12", kValueLeft, 90, std::string(Document_Code))),
      Label4(label("Label4", 12, 120, vendorWebAddress(state.Vendor_Site))),
      LbButton1(add(form::Kind::Button, "LbButton1")),
      state_(state),
      browser_(browser) {
    caption = "About...";
    clientWidth = 425;
    clientHeight = 148;
    border = form::Border::Fixed;
    centered = true;

    Image2.bounds = {12, 12, 81, 81};
    Image2.picture = "logo";
    Image2.clickable = true;
    Image2.onClick = [this] { OpenHomePage(); };
    Label1.font = {13, true, std::nullopt};
    Label4.font.color = kLinkBlue;
    Label4.clickable = true; // underlined, hand cursor
    Label4.onClick = [this] { OpenHomePage(); };
    LbButton1.caption = "OK";
    LbButton1.bounds = {333, 112, 80, 28};
    LbButton1.onClick = [this] { modalResult = form::ModalResult::OK; };
    // Both Enter and the initial focus go to the OK button.
    defaultButton = LbButton1.name();
    focusControl = LbButton1.name();
}

form::Control& TFAbout::label(const char* name, int left, int top, std::string text) {
    form::Control& c = add(form::Kind::Label, name);
    c.bounds = {left, top, 0, 0};
    c.caption = std::move(text);
    c.showAccelChar = false;
    return c;
}

void TFAbout::OpenHomePage() {
    // Without a URL opener a click does nothing.
    if (browser_) browser_->openUrl(vendorHomePageUrl(state_.Vendor_Site));
}

} // namespace tessarel::shell
