/*
 * Fakes the dialog service for tests. Every message and modal showing is recorded. Questions, file
 * dialogs and modal windows take their result from the front of the matching queue, and throw
 * logic_error when that queue is empty.
 */
#include "form/FakeDialogService.h"

namespace tessarel::form {

Answer FakeDialogService::message(MessageKind kind, const std::string& text, Buttons buttons, Answer defaultAnswer) {
    messages.push_back({kind, text, buttons, defaultAnswer});
    // OK boxes are answered at once without taking an answer from the queue.
    if (buttons == Buttons::OK) return Answer::OK;
    if (answers.empty()) throw std::logic_error("unexpected question: " + text);
    Answer a = answers.front();
    answers.pop_front();
    return a;
}

std::optional<std::string> FakeDialogService::openFile(const std::string& title, const std::vector<FileFilter>&,
                                                       const std::string&) {
    if (files.empty()) throw std::logic_error("unexpected file dialog: " + title);
    auto f = files.front();
    files.pop_front();
    return f;
}

ModalResult FakeDialogService::showModal(Form& form) {
    shownForms.push_back(form.name());
    if (modalScripts.empty()) throw std::logic_error("unexpected modal window: " + form.name());
    auto script = std::move(modalScripts.front());
    modalScripts.pop_front();
    // Reset so that a result left over from an earlier showing is not returned for this one.
    form.modalResult = ModalResult::None;
    if (form.onShow) form.onShow();
    script(form);
    // As with a window that is closed, no result counts as Cancel.
    if (form.modalResult == ModalResult::None) form.modalResult = ModalResult::Cancel;
    if (form.onClose) form.onClose();
    return form.modalResult;
}

std::vector<std::string> FakeDialogService::texts() const {
    std::vector<std::string> out;
    for (const auto& m : messages) out.push_back(m.text);
    return out;
}

} // namespace tessarel::form
