#include "gui.h"

#include <ui/artwork.h>
#include <ui/fonts.h>
#include <ui/frmcorvanemain.h>
#include <ui/programstate.h>
#include <ui/windowmanager.h>

#include <QApplication>

#include <unistd.h>

using namespace orlemis::ui;

int runGui(const QString& programFolder, int argc, char** argv)
{
    // The web view needs both before the application object exists. Chromium's sandbox
    // refuses to start as root, so only then is it turned off.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Talvene Orlemis"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.talvene.Orlemis"));
    program::folder() = programFolder;
    installFontSubstitutes();
    QApplication::setWindowIcon(programIcon());

    WindowManager windows;
    windows.setSearchWindowFactory([](StartScreenHost* host) {
        auto* window = new FrmCorvaneMain(host);
        return WindowManager::SearchWindow{window, [window] { window->load(); }};
    });
    windows.start();
    return app.exec();
}
