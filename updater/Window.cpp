// The updater's window. The transfer runs on a worker thread; its progress
// reaches the window as queued calls.
#include "updater/Window.h"
#include "updater/Terminal.h"

#include "update/Updater.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <thread>

namespace tessarel::updater {

UpdaterWindow::UpdaterWindow(const QString& title) {
    setWindowTitle(title);
    setMinimumWidth(460);
    auto* layout = new QVBoxLayout(this);
    step_ = new QLabel(this);
    step_->setObjectName("L_Step");
    step_->setTextFormat(Qt::PlainText); // texts from the operation file and the converter, shown as they are
    step_->setWordWrap(true);
    bar_ = new QProgressBar(this);
    bar_->setObjectName("PB_Progress");
    bar_->setRange(0, 1000);
    outcome_ = new QLabel;
    outcome_->setObjectName("L_Outcome");
    outcome_->setTextFormat(Qt::PlainText);
    outcome_->setWordWrap(true);
    outcome_->setTextInteractionFlags(Qt::TextSelectableByMouse); // the user can copy it into a report
    outcomeArea_ = new QScrollArea(this);
    outcomeArea_->setObjectName("SB_Outcome");
    outcomeArea_->setWidget(outcome_);
    outcomeArea_->setWidgetResizable(true);
    outcomeArea_->setFrameShape(QFrame::NoFrame);
    outcomeArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outcomeArea_->setVisible(false);
    close_ = new QPushButton(QStringLiteral("Close"), this);
    close_->setObjectName("Btn_Close");
    close_->setDefault(true);
    layout->addWidget(step_);
    layout->addWidget(bar_);
    layout->addWidget(outcomeArea_);
    layout->addStretch();
    layout->addWidget(close_, 0, Qt::AlignRight);
    connect(close_, &QPushButton::clicked, this, &QDialog::close);
}

void UpdaterWindow::showStep(int permille, const QString& step) {
    bar_->setValue(permille);
    step_->setText(step);
}

void UpdaterWindow::showNotStarted(const std::string& why) {
    step_->setText(QStringLiteral("Nothing was sent."));
    showMessage(QString::fromStdString(why), true);
}

void UpdaterWindow::showOutcome(const std::string& error) {
    if (error.empty()) {
        bar_->setValue(1000);
        showMessage(QStringLiteral("Update completed."), false);
    } else {
        step_->setText(QStringLiteral("The update failed."));
        showMessage(QString::fromStdString(error), true);
    }
    close_->setFocus();
}

void UpdaterWindow::showMessage(const QString& text, bool failed) {
    outcome_->setStyleSheet(failed ? QStringLiteral("color: #B00000") : QString());
    outcome_->setText(text);
    outcomeArea_->setVisible(true);
    // The area is as tall as the wrapped message, as far as the screen has
    // room; the window grows to hold it, and a longer message scrolls.
    layout()->activate();
    // The area has no frame; the width is reckoned without a scroll bar's, so
    // that a message that fits brings none.
    const int width = outcomeArea_->width() - outcomeArea_->verticalScrollBar()->sizeHint().width();
    const int room = screen() ? screen()->availableGeometry().height() / 2 : 400;
    outcomeArea_->setFixedHeight(std::clamp(outcome_->heightForWidth(width), fontMetrics().height(), room));
    layout()->activate();
    const int needed = layout()->totalMinimumSize().height();
    setMinimumHeight(needed);
    if (height() < needed) resize(this->width(), needed);
}

int runInWindow(int argc, char** argv, const update::PlanRead& read) {
    QApplication app(argc, argv);
    UpdaterWindow window(read.plan ? QString::fromStdString(read.plan->title) : QStringLiteral("Ethernet_Update"));

    if (!read.plan) {
        std::cerr << "Ethernet_Update: " << read.error << "\nNothing was sent.\n";
        window.show();
        window.showNotStarted(read.error);
        app.exec();
        return Exit_Not_Started;
    }

    update::Updater updater(*read.plan);
    std::atomic<bool> finished{false};
    std::string error; // written by the worker before `finished`, read after it
    std::thread worker([&] {
        error = updater.run([&](const update::UpdateProgress& p) {
            const int value = p.total == 0 ? 1000 : static_cast<int>(p.done * 1000 / p.total);
            const QString text = QStringLiteral("Operation %1 of %2: %3")
                                     .arg(p.operation)
                                     .arg(p.operations)
                                     .arg(QString::fromStdString(p.step));
            QMetaObject::invokeMethod(&window, [&window, value, text] { window.showStep(value, text); },
                                      Qt::QueuedConnection);
        });
        finished = true;
        QMetaObject::invokeMethod(&window, [&] { window.showOutcome(error); }, Qt::QueuedConnection);
    });
    window.show();
    app.exec();
    // Closed while the transfer runs: it stops at its next request.
    if (!finished) updater.cancel();
    worker.join();
    if (!error.empty()) {
        std::cerr << "Ethernet_Update: " << error << "\n";
        return Exit_Failed;
    }
    return Exit_Ok;
}

} // namespace tessarel::updater
