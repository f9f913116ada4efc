// The program's entry: a command word runs the search without a window; otherwise the
// windows start, beginning with the start screen.
//
//   orlemis [--folder DIR]                          the windows
//   orlemis statement [SWITCHES] QUERY
//   orlemis search [--folder DIR] [--no-index] [SWITCHES] [--hits] [--context N] [--scope PREFIX]...
//                  [--sort hits] [--format csv] QUERY
//   orlemis books [--folder DIR] [--no-index] [SWITCHES] [--scope PREFIX]... [--format csv] QUERY
//   orlemis toc [--folder DIR] [--no-index] BOOK
//   orlemis show [--folder DIR] [--row N] [--bytes] [--no-index] [SWITCHES] QUERY
//   orlemis variants [--folder DIR] [--no-index] [--ignore-punct] [--advanced] QUERY
//   orlemis kwic [--folder DIR] [--no-index] [SWITCHES] [--context N] [--scope PREFIX]...
//                [--sort result|left|form|right|book] [--format csv|text] QUERY
//   orlemis index [--folder DIR]
//   orlemis parallels [--folder DIR] [--no-index] [--min L] [--similarity S] [--variants] TEXT
//   orlemis parallels [--folder DIR] [--no-index] [--min L] [--similarity S] [--variants] --record PATH
// SWITCHES: --variants, --ignore-punct, --advanced (all off by default).

#include "cli.h"
#include "indexcommand.h"
#include "kwiccommand.h"
#include "parallelscommand.h"
#include "showcommand.h"
#include "toccommand.h"
#include "variantscommand.h"

#include "search/base/programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <unistd.h>

using namespace orlemis::app;

namespace {

const char* const Usage = "用法：orlemis [--folder DIR]\n"
                          "      orlemis statement [SWITCHES] QUERY\n"
                          "      orlemis search [--folder DIR] [--no-index] [SWITCHES] [--hits] [--context N]\n"
                          "                     [--scope PREFIX]... [--sort hits|date] [--format csv|text] QUERY\n"
                          "      orlemis books [--folder DIR] [--no-index] [SWITCHES] [--scope PREFIX]...\n"
                          "                    [--format csv|text] QUERY\n"
                          "      orlemis toc [--folder DIR] [--no-index] BOOK\n"
                          "      orlemis show [--folder DIR] [--row N] [--bytes] [--no-index] [SWITCHES] QUERY\n"
                          "      orlemis variants [--folder DIR] [--no-index] [--ignore-punct] [--advanced] QUERY\n"
                          "      orlemis kwic [--folder DIR] [--no-index] [SWITCHES] [--context N] [--scope PREFIX]...\n"
                          "                   [--sort result|left|form|right|book] [--format csv|text] QUERY\n"
                          "      orlemis index [--folder DIR]\n"
                          "      orlemis parallels [--folder DIR] [--no-index] [--min L] [--similarity S] [--variants]\n"
                          "                        TEXT | --record PATH\n"
                          "SWITCHES: --variants（異體通檢）--ignore-punct（忽略標點）--advanced（進階語法）\n"
                          "--context N: 摘錄在第一個命中處前後各取 N 字，0 到 1000，預設 12\n";

#ifdef ORLEMIS_WITH_WINDOWS
// Replaces this process with the windowed program beside this one, on `folder`. The
// windows live in a program of their own so that the commands above load none of their
// libraries (and start in a few milliseconds instead of tens). Returns only on failure.
int startWindows(const QString& folder)
{
    QByteArray window = QFile::encodeName(orlemis::search::executableFolder() + QStringLiteral("/orlemis-window"));
    QByteArray folderArg = QFile::encodeName(folder);
    QByteArray option("--folder");
    char* const argv[] = {window.data(), option.data(), folderArg.data(), nullptr};
    ::execv(window.constData(), argv);
    printErr(QStringLiteral("無法啟動視窗程式 %1：%2\n")
                 .arg(QFile::decodeName(window), QString::fromLocal8Bit(std::strerror(errno))));
    return ExitUnavailable;
}
#endif

}  // namespace

int main(int argc, char** argv)
{
    // Under a file-size limit a write past it would end the program with SIGXFSZ; ignored,
    // the write fails with EFBIG instead and is reported like any failed write.
    std::signal(SIGXFSZ, SIG_IGN);

    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    const QString command = args.isEmpty() ? QString() : args.first();
    if (command == QLatin1String("statement") || command == QLatin1String("search")
        || command == QLatin1String("show") || command == QLatin1String("index")
        || command == QLatin1String("books") || command == QLatin1String("variants")
        || command == QLatin1String("toc") || command == QLatin1String("kwic")
        || command == QLatin1String("parallels")) {
        QCoreApplication app(argc, argv);
        const QStringList rest = args.mid(1);
        if (command == QLatin1String("index"))
            return runIndexCommand(rest);
        if (command == QLatin1String("statement"))
            return runStatementCommand(rest);
        if (command == QLatin1String("search"))
            return runSearchCommand(rest);
        if (command == QLatin1String("books"))
            return runBooksCommand(rest);
        if (command == QLatin1String("variants"))
            return runVariantsCommand(rest);
        if (command == QLatin1String("toc"))
            return runTocCommand(rest);
        if (command == QLatin1String("kwic"))
            return runKwicCommand(rest);
        if (command == QLatin1String("parallels"))
            return runParallelsCommand(rest);
        return runShowCommand(rest);
    }
    if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
        printOut(QString::fromUtf8(Usage));
        return 0;
    }

#ifdef ORLEMIS_WITH_WINDOWS
    // The windows: no arguments, or only --folder DIR.
    if (args.isEmpty() || (args.size() == 2 && command == QLatin1String("--folder"))) {
        // An application object is needed to ask for the executable's folder.
        QCoreApplication probe(argc, argv);
        QString folder;
        if (args.size() == 2) {
            folder = QDir(args[1]).absolutePath();
            if (!QFileInfo(folder).isDir()) {
                printErr(QStringLiteral("找不到程式資料夾：%1\n").arg(folder));
                return ExitUsage;
            }
        } else {
            folder = orlemis::search::executableFolder();
        }
        return startWindows(folder);
    }
#endif
    printErr(QString::fromUtf8(Usage));
    return ExitUsage;
}
