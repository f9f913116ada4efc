// The windowed program, a program of its own so that the commands without a window load
// none of the window libraries. orlemis starts it with the program folder:
//
//   orlemis-window --folder DIR

#include "cli.h"
#include "gui.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <csignal>

using namespace orlemis::app;

int main(int argc, char** argv)
{
    // As in orlemis: a write past a file-size limit fails instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc != 3 || QString::fromLocal8Bit(argv[1]) != QLatin1String("--folder")) {
        printErr(QStringLiteral("用法：orlemis-window --folder DIR（通常由 orlemis 啟動）\n"));
        return ExitUsage;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        printErr(QStringLiteral("找不到程式資料夾：%1\n").arg(folder));
        return ExitUsage;
    }
    return runGui(folder, argc, argv);
}
