// Start-up of an empty Qt window up to its first paint: the yardstick of the
// desktop program's start-up (MainWindow.cpp).
#include "QuitAtFirstPaint.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    QuitAtFirstPaint quit;
    window.installEventFilter(&quit);
    window.show();
    return app.exec();
}
