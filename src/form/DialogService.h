#pragma once
// Message boxes, file dialogs and modal showing of another window, behind
// one interface: the desktop program implements it with the toolkit, tests
// with a scripted fake.
#include "form/Form.h"

#include <optional>
#include <string>
#include <vector>

namespace tessarel::form {

enum class MessageKind { Error, Warning, Information, Confirmation };

enum class Buttons { OK, YesNo, YesNoCancel };

enum class Answer { OK, Yes, No, Cancel };

struct FileFilter {
    std::string description; // "Certificate files"
    std::string patterns;    // "*.crt *.pem"
};

class DialogService {
public:
    virtual ~DialogService() = default;

    // Shows a message box and returns the button pressed; `defaultAnswer`
    // names the button that Enter presses.
    virtual Answer message(MessageKind kind, const std::string& text, Buttons buttons, Answer defaultAnswer) = 0;
    // Open-file dialog; empty when cancelled.
    virtual std::optional<std::string> openFile(const std::string& title,
                                                const std::vector<FileFilter>& filters,
                                                const std::string& initialFolder) = 0;
    // Shows another window modally: runs its onShow, lets the user work
    // until a handler sets its modalResult (or the window is closed, which
    // is Cancel), runs its onClose and returns the result.
    virtual ModalResult showModal(Form& form) = 0;

    // Convenience forms.
    void error(const std::string& text) { message(MessageKind::Error, text, Buttons::OK, Answer::OK); }
    void warning(const std::string& text) { message(MessageKind::Warning, text, Buttons::OK, Answer::OK); }
    void information(const std::string& text) { message(MessageKind::Information, text, Buttons::OK, Answer::OK); }
    bool askYesNo(MessageKind kind, const std::string& text) {
        return message(kind, text, Buttons::YesNo, Answer::Yes) == Answer::Yes;
    }
    // A question whose Yes throws work away (deletes, overwrites, discards
    // edits): No is the default, so Enter keeps the work.
    bool askDiscard(MessageKind kind, const std::string& text) {
        return message(kind, text, Buttons::YesNo, Answer::No) == Answer::Yes;
    }
    Answer askYesNoCancel(MessageKind kind, const std::string& text, Answer defaultAnswer = Answer::Yes) {
        return message(kind, text, Buttons::YesNoCancel, defaultAnswer);
    }
};

} // namespace tessarel::form
