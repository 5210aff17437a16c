#include "ui/QtServices.h"

#include "form/TextMetrics.h"
#include "ui/FormView.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QUrl>

namespace tessarel::ui {

namespace {
QWidget* activeWindow() { return QApplication::activeWindow(); }
} // namespace

form::Answer QtDialogService::message(form::MessageKind kind, const std::string& text, form::Buttons buttons,
                                      form::Answer defaultAnswer) {
    QMessageBox box(activeWindow());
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
    QStringList parts;
    for (const auto& f : filters)
        parts << QString::fromStdString(f.description + " (" + f.patterns + ")");
    QString file = QFileDialog::getOpenFileName(activeWindow(), QString::fromStdString(title),
                                                QString::fromStdString(initialFolder), parts.join(";;"));
    if (file.isEmpty()) return std::nullopt;
    return file.toStdString();
}

form::ModalResult QtDialogService::showModal(form::Form& form) {
    form.modalResult = form::ModalResult::None;
    if (form.onShow) form.onShow();
    FormView view(form, false, activeWindow());
    view.exec();
    return form.modalResult;
}

void QtDispatcher::post(std::function<void()> work) {
    QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
}

void QtBrowser::openUrl(const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); }

QFont formFont(const std::string& family, int pixelSize) {
    QFont font(QString::fromStdString(family));
    font.setPixelSize(pixelSize);
    return font;
}

void installTextMetrics() {
    form::setTextWidthMeasure([](std::string_view text) {
        static const QFont font = formFont(form::Form::Default_Font_Family, form::Form::Default_Font_Size_Px);
        return QFontMetrics(font).horizontalAdvance(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    });
}

} // namespace tessarel::ui
