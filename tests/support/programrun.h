#pragma once
// Runs the program's command line as a child process and collects what it said.
//   runProgram(ORLEMIS_EXECUTABLE, {"search", "--folder", dir, "發熱"})
//     -> {exit 0, out "甲\ta.htm\n", err "", rawOut the same bytes as out}

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace orlemis::testing {

struct ProgramRun {
    int exit = -1;
    QString out;
    QString err;
    QByteArray rawOut;  // standard output as written (a BOM or bytes that are no UTF-8 kept)
};

inline ProgramRun runProgram(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    const QByteArray out = p.readAllStandardOutput();
    return {p.exitCode(), QString::fromUtf8(out), QString::fromUtf8(p.readAllStandardError()), out};
}

}  // namespace orlemis::testing
