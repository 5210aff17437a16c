// The updater's window: the step, a progress bar, the outcome and a Close
// button. The transfer runs on a worker thread; its progress reaches the
// window as queued calls.
#include "updater/Terminal.h"

#include "update/Updater.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <atomic>
#include <iostream>
#include <thread>

namespace tessarel::updater {

int runInWindow(int argc, char** argv, const update::PlanRead& read) {
    QApplication app(argc, argv);
    QDialog window;
    window.setWindowTitle(read.plan ? QString::fromStdString(read.plan->title) : QStringLiteral("Ethernet_Update"));
    window.setMinimumWidth(460);
    auto* layout = new QVBoxLayout(&window);
    auto* step = new QLabel(&window);
    step->setObjectName("L_Step");
    step->setTextFormat(Qt::PlainText); // texts from the operation file and the converter, shown as they are
    auto* bar = new QProgressBar(&window);
    bar->setObjectName("PB_Progress");
    bar->setRange(0, 1000);
    auto* outcome = new QLabel(&window);
    outcome->setObjectName("L_Outcome");
    outcome->setTextFormat(Qt::PlainText);
    outcome->setWordWrap(true);
    auto* close = new QPushButton(QStringLiteral("Close"), &window);
    close->setObjectName("Btn_Close");
    close->setDefault(true);
    layout->addWidget(step);
    layout->addWidget(bar);
    layout->addWidget(outcome);
    layout->addWidget(close, 0, Qt::AlignRight);
    QObject::connect(close, &QPushButton::clicked, &window, &QDialog::close);

    if (!read.plan) {
        std::cerr << "Ethernet_Update: " << read.error << "\nNothing was sent.\n";
        step->setText(QStringLiteral("Nothing was sent."));
        outcome->setText(QString::fromStdString(read.error));
        window.show();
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
            QMetaObject::invokeMethod(bar, [bar, step, value, text] {
                bar->setValue(value);
                step->setText(text);
            }, Qt::QueuedConnection);
        });
        finished = true;
        QMetaObject::invokeMethod(&window, [&] {
            if (error.empty()) {
                bar->setValue(1000);
                outcome->setText(QStringLiteral("Update completed."));
            } else {
                outcome->setStyleSheet(QStringLiteral("color: #B00000"));
                outcome->setText(QString::fromStdString(error));
            }
            close->setFocus();
        }, Qt::QueuedConnection);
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
