// The desktop program.
#include "app/Application.h"
#include "platform/Folders.h"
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
    // No application display name: the window system would append it to every
    // caption. Message boxes carry the software code as their caption.
    tessarel::ui::installTextMetrics();

    tessarel::ui::QtDialogService dialogs{std::string(tessarel::shell::Software_Code)};
    tessarel::ui::QtBrowser browser{dialogs};
    tessarel::ui::QtDispatcher dispatcher;
    tessarel::shell::Application app(dialogs, &browser, &dispatcher);
    // Settings and folders beside the program, or in the user's data folder when installed.
    const std::filesystem::path executableFolder = QCoreApplication::applicationDirPath().toStdString();
    app.shell.state.Executable_Folder = executableFolder;
    const std::filesystem::path dataFolder = tessarel::platform::dataFolder(executableFolder);
    // Installed, the shipped language files lie in share/tessarel/LANGUAGE beside bin/.
    tessarel::shell::Install_Shipped_Languages(executableFolder.parent_path() / "share" / "tessarel" / "LANGUAGE",
                                               dataFolder / "LANGUAGE");
    app.start(dataFolder);

    tessarel::ui::FormView mainView(app.FTessareleFirmWare, true);
    mainView.show();
    return qapp.exec();
}
