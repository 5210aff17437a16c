#pragma once
// Qt implementations of the dialog service, the dispatcher, the browser
// and the text measure.
#include "form/DialogService.h"
#include "form/Dispatcher.h"
#include "platform/Browser.h"

#include <functional>

class QFont;
class QString;
class QWidget;

namespace tessarel::ui {

class QtDialogService : public form::DialogService {
public:
    // `messageTitle`: the caption of every message box.
    explicit QtDialogService(std::string messageTitle = {}) : messageTitle_(std::move(messageTitle)) {}
    form::Answer message(form::MessageKind kind, const std::string& text, form::Buttons buttons,
                         form::Answer defaultAnswer) override;
    std::optional<std::string> openFile(const std::string& title, const std::vector<form::FileFilter>& filters,
                                        const std::string& initialFolder) override;
    form::ModalResult showModal(form::Form& form) override;

private:
    std::string messageTitle_;
};

class QtDispatcher : public form::Dispatcher {
public:
    void post(std::function<void()> work) override;
};

// Opens addresses in the user's browser; when none opens, a message box
// shows the address so the user can copy it.
class QtBrowser : public platform::UrlOpener {
public:
    explicit QtBrowser(form::DialogService& dialogs) : dialogs_(dialogs) {}
    void openUrl(const std::string& url) override;
    // Hands the address to the desktop; false when no browser took it.
    std::function<bool(const std::string& url)> open;

private:
    form::DialogService& dialogs_;
};

// A tooltip that shows `text` as it is, never as markup.
QString plainToolTip(const std::string& text);

// A window font: `family` at `pixelSize` (the windows' and the text measure's).
QFont formFont(const std::string& family, int pixelSize);

// Makes form::textWidth measure with the window font.
void installTextMetrics();

} // namespace tessarel::ui
