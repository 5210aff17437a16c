#pragma once
// The updater's window: the step, a progress bar, the outcome and a Close
// button. The outcome is shown whole: wrapped, the window grows to show it,
// and a message longer than the screen allows scrolls in its own area.
#include <QDialog>

#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;

namespace tessarel::updater {

class UpdaterWindow : public QDialog {
public:
    explicit UpdaterWindow(const QString& title);

    // Progress: `permille` of the whole, and the step under way.
    void showStep(int permille, const QString& step);
    // The operation file or a file it names is not usable: nothing was sent.
    void showNotStarted(const std::string& why);
    // The run has ended: `error` empty when every operation succeeded.
    void showOutcome(const std::string& error);

private:
    void showMessage(const QString& text, bool failed);

    QLabel* step_;
    QProgressBar* bar_;
    QScrollArea* outcomeArea_;
    QLabel* outcome_;
    QPushButton* close_;
};

} // namespace tessarel::updater
