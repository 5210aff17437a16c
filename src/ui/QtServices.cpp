/*
 * Supplies the Qt side of the form layer's services: message boxes, the open-file dialog, modal
 * forms, posting work to the event loop, opening addresses, tooltips, fonts and text measurement.
 * Dialogs and modal forms take as their parent the window that activeWindow picks, so they open
 * over the window in use. A modal form is shown by building a FormView over the model and running
 * it; the result is read from the model's modalResult, not from the dialog's return value.
 */
#include "ui/QtServices.h"

#include "form/TextMetrics.h"
#include "ui/FormView.h"

#include <algorithm>

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QScreen>
#include <QTextDocument>
#include <QUrl>

namespace tessarel::ui {

namespace {
// The window that raised a message or opens another one: the modal window
// on top, else the active window, else the last window shown.
QWidget* activeWindow() {
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    if (QWidget* w = QApplication::activeWindow()) return w;
    QWidget* shown = nullptr;
    // topLevelWidgets is walked to its end, so the last visible FormView in that order wins; with
    // none, null is returned and the dialog has no parent.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<FormView*>(w)) shown = w;
    return shown;
}

// A message box centred on the window that raised it, inside that window's
// screen; its text is shown as it is, never as markup.
class MessageBox : public QMessageBox {
public:
    explicit MessageBox(QWidget* owner) : QMessageBox(owner) {
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::TextSelectableByMouse); // a message can be copied into a report
    }

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        // The owner is the top-level window of the parent, so the box centres on the whole window.
        QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
        if (!owner) return;
        // move() places the frame: the box's middle on the window's middle.
        QPoint at = owner->geometry().center() - rect().center() - (geometry().topLeft() - pos());
        if (const QScreen* screen = owner->screen()) {
            const QRect room = screen->availableGeometry();
            // The position is clamped into the screen's free area; the max keeps the range valid
            // when the box is wider than the area: left 0, right 1919 and width 2000 give
            // max(0,-81) = 0, so the box is pinned to the left.
            at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width())));
            at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - height())));
        }
        move(at);
    }
};
} // namespace

form::Answer QtDialogService::message(form::MessageKind kind, const std::string& text, form::Buttons buttons,
                                      form::Answer defaultAnswer) {
    MessageBox box(activeWindow());
    box.setWindowTitle(QString::fromStdString(messageTitle_));
    box.setText(QString::fromStdString(text));
    switch (kind) {
    case form::MessageKind::Error: box.setIcon(QMessageBox::Critical); break;
    case form::MessageKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case form::MessageKind::Information: box.setIcon(QMessageBox::Information); break;
    case form::MessageKind::Confirmation: box.setIcon(QMessageBox::Question); break;
    }
    switch (buttons) {
    case form::Buttons::OK: box.setStandardButtons(QMessageBox::Ok); break;
    case form::Buttons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case form::Buttons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    switch (defaultAnswer) {
    case form::Answer::OK: box.setDefaultButton(QMessageBox::Ok); break;
    case form::Answer::Yes: box.setDefaultButton(QMessageBox::Yes); break;
    case form::Answer::No: box.setDefaultButton(QMessageBox::No); break;
    case form::Answer::Cancel: box.setDefaultButton(QMessageBox::Cancel); break;
    }
    // Ok, and any result other than Yes, No or Cancel, maps to OK for an OK-only box and to Cancel
    // for the others.
    switch (box.exec()) {
    case QMessageBox::Yes: return form::Answer::Yes;
    case QMessageBox::No: return form::Answer::No;
    case QMessageBox::Cancel: return form::Answer::Cancel;
    default: return buttons == form::Buttons::OK ? form::Answer::OK : form::Answer::Cancel;
    }
}

std::optional<std::string> QtDialogService::openFile(const std::string& title,
                                                     const std::vector<form::FileFilter>& filters,
                                                     const std::string& initialFolder) {
    // Each filter becomes "description (patterns)", and the filters are joined by ";;" as
    // QFileDialog expects.
    QStringList parts;
    for (const auto& f : filters)
        parts << QString::fromStdString(f.description + " (" + f.patterns + ")");
    QString file = QFileDialog::getOpenFileName(activeWindow(), QString::fromStdString(title),
                                                QString::fromStdString(initialFolder), parts.join(";;"));
    // A cancelled dialog returns an empty name, reported as no file.
    if (file.isEmpty()) return std::nullopt;
    return file.toStdString();
}

form::ModalResult QtDialogService::showModal(form::Form& form) {
    // The result is reset before onShow so a value left by an earlier showing does not leak;
    // onShow runs before any widget is built.
    form.modalResult = form::ModalResult::None;
    if (form.onShow) form.onShow();
    FormView view(form, false, activeWindow());
    // exec blocks until the window closes; the form's handlers set modalResult meanwhile.
    view.exec();
    return form.modalResult;
}

void QtDispatcher::post(std::function<void()> work) {
    // Queued on qApp, the work runs in a later pass of the event loop, on the application's
    // thread, never inside this call.
    QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
}

void QtBrowser::openUrl(const std::string& url) {
    // A set `open` hook replaces the desktop services; when nothing opens, the address is shown so
    // it can be copied.
    const bool opened = open ? open(url) : QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    if (!opened)
        dialogs_.information("No web browser could be opened. The address, to copy into one:\n" + url);
}

QString plainToolTip(const std::string& text) {
    const QString plain = QString::fromStdString(text);
    // Text that Qt would not take for markup is shown as it is.
    if (!Qt::mightBeRichText(plain)) return plain;
    // Text that would be taken for markup: as markup whose content is the
    // escaped text, so it shows as typed, a link as its letters.
    return "<p style='white-space:pre-wrap'>" + plain.toHtmlEscaped() + "</p>";
}

QFont formFont(const std::string& family, int pixelSize) {
    QFont font(QString::fromStdString(family));
    font.setPixelSize(pixelSize);
    return font;
}

void installTextMetrics() {
    form::setTextWidthMeasure([](std::string_view text) {
        // The font is built once, on the first measurement, and then reused for every text.
        static const QFont font = formFont(form::Form::Default_Font_Family, form::Form::Default_Font_Size_Px);
        // The UTF-8 bytes of the view are decoded by their length, so the text needs no
        // terminating zero.
        return QFontMetrics(font).horizontalAdvance(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    });
}

} // namespace tessarel::ui
