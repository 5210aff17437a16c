// Start-up of an empty Qt window holding three short labels in the three
// fonts of the desktop program's main window (11 px, 11 px bold, 32 px), up
// to its first paint: the least any window showing that text can cost.
#include "QuitAtFirstPaint.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    auto* body = new QWidget;
    window.setCentralWidget(body);
    struct Line {
        const char* text;
        int pixelSize;
        bool bold;
        int top;
    };
    for (const Line& line : {Line{"ZQ5280", 32, false, 8}, Line{"M-Bus Master / MQTT - Converter", 11, true, 48},
                             Line{"Opened Configuration of the Converter :", 11, false, 70}}) {
        auto* label = new QLabel(QString::fromLatin1(line.text), body);
        QFont font(QStringLiteral("Verdana"));
        font.setPixelSize(line.pixelSize);
        font.setBold(line.bold);
        label->setFont(font);
        label->move(16, line.top);
    }
    QuitAtFirstPaint quit;
    window.installEventFilter(&quit);
    window.show();
    return app.exec();
}
