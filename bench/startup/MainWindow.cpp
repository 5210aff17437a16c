// Start-up of the desktop program up to the first paint of its main window:
// the start of app/main.cpp, ended at that paint.
#include "QuitAtFirstPaint.h"
#include "app/Application.h"
#include "ui/FormView.h"
#include "ui/QtServices.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationDisplayName(QString::fromUtf8(tessarel::shell::Software_Code.data(),
                                                              static_cast<int>(tessarel::shell::Software_Code.size())));
    tessarel::ui::installTextMetrics();

    tessarel::ui::QtDialogService dialogs;
    tessarel::ui::QtBrowser browser{dialogs};
    tessarel::ui::QtDispatcher dispatcher;
    tessarel::shell::Application app(dialogs, &browser, &dispatcher);
    app.start(QCoreApplication::applicationDirPath().toStdString());

    tessarel::ui::FormView mainView(app.FTessareleFirmWare, true);
    QuitAtFirstPaint quit;
    mainView.installEventFilter(&quit);
    mainView.show();
    return qapp.exec();
}
