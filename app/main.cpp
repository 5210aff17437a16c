// The desktop program.
#include "platform/Folders.h"
#include "shell/Application.h"
#include "ui/FormView.h"
#include "ui/QtServices.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const bool hasDisplay = (std::getenv("DISPLAY") && *std::getenv("DISPLAY")) ||
                            (std::getenv("WAYLAND_DISPLAY") && *std::getenv("WAYLAND_DISPLAY")) ||
                            (platform && *platform);
    if (!hasDisplay) {
        std::fprintf(stderr, "tessarel: no display available (DISPLAY is not set); cannot open the main window\n");
        return 1;
    }
    QApplication qapp(argc, argv);
    QApplication::setApplicationDisplayName(QString::fromUtf8(tessarel::shell::Software_Code.data(),
                                                              static_cast<int>(tessarel::shell::Software_Code.size())));
    tessarel::ui::installTextMetrics();

    tessarel::ui::QtDialogService dialogs;
    tessarel::ui::QtBrowser browser;
    tessarel::ui::QtDispatcher dispatcher;
    tessarel::shell::Application app(dialogs, &browser, &dispatcher);
    // Settings and folders beside the program, or in the user's data folder when installed.
    app.start(tessarel::platform::dataFolder(QCoreApplication::applicationDirPath().toStdString()));

    tessarel::ui::FormView mainView(app.FTessareleFirmWare, true);
    mainView.show();
    return qapp.exec();
}
