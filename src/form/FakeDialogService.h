#pragma once
// Scripted dialog service for tests: records every message and answers
// each question, file dialog and modal window from queues the test fills.
#include "form/DialogService.h"

#include <deque>
#include <functional>
#include <stdexcept>

namespace tessarel::form {

struct RecordedMessage {
    MessageKind kind;
    std::string text;
    Buttons buttons;
    Answer defaultAnswer = Answer::OK; // the button Enter presses
};

class FakeDialogService : public DialogService {
public:
    // A modal window is "shown" by running onShow, then this script on the
    // window, then onClose; the result is the window's modalResult
    // (Cancel when the script left it None).
    using ModalScript = std::function<void(Form&)>;

    std::vector<RecordedMessage> messages;
    std::vector<std::string> shownForms; // names of the windows shown modally
    std::deque<Answer> answers;          // for questions (not for OK boxes)
    std::deque<std::optional<std::string>> files;
    std::deque<ModalScript> modalScripts;

    Answer message(MessageKind kind, const std::string& text, Buttons buttons, Answer defaultAnswer) override;
    std::optional<std::string> openFile(const std::string& title, const std::vector<FileFilter>& filters,
                                        const std::string& initialFolder) override;
    ModalResult showModal(Form& form) override;

    // Texts of the recorded messages, in order.
    std::vector<std::string> texts() const;
};

} // namespace tessarel::form
