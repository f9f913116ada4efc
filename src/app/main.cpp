// The program's entry: a command word runs the search without a window; otherwise the
// windows start.

#include "cli.h"
#include "showcommand.h"

#include <QCoreApplication>
#include <QStringList>

using namespace orlemis::app;

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    const QString command = args.isEmpty() ? QString() : args.first();
    if (command == QLatin1String("statement") || command == QLatin1String("search")) {
        QCoreApplication app(argc, argv);
        const QStringList rest = args.mid(1);
        return command == QLatin1String("statement") ? runStatementCommand(rest) : runSearchCommand(rest);
    }
    if (command == QLatin1String("show")) {
        QCoreApplication app(argc, argv);
        return runShowCommand(args.mid(1));
    }
    printErr(QStringLiteral("用法：orlemis statement QUERY | orlemis search [--folder DIR] QUERY | "
                            "orlemis show [--folder DIR] [--row N] [--bytes] QUERY\n"));
    return ExitUsage;
}
