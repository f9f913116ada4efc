#include "showcommand.h"

#include <search/codepage.h>
#include <search/connstring.h>
#include <search/marking.h>
#include <search/programfolder.h>
#include <search/querybuilder.h>
#include <search/searchrun.h>
#include <search/viewfile.h>

#include <QFile>
#include <QFileInfo>
#include <QTextStream>


namespace {

int usage(QTextStream& err, const QString& why)
{
    err << why << "\n"
        << "用法：orlemis show [--folder 資料夾] [--row 列號] [--bytes] 查詢文字\n";
    return 64;
}

}  // namespace

int runShowCommand(const QStringList& args)
{
    QFile out;
    QFile err;
    if (!out.open(stdout, QIODevice::WriteOnly) || !err.open(stderr, QIODevice::WriteOnly))
        return 2;
    return runShowCommand(args, out, err);
}

int runShowCommand(const QStringList& args, QIODevice& outDevice, QIODevice& errDevice)
{
    using namespace orlemis::search;
    QTextStream err(&errDevice);
    QString folder;
    qlonglong row = 1;
    bool rawBytes = false;
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--folder") || a == QLatin1String("--row")) {
            if (i + 1 >= args.size())
                return usage(err, QStringLiteral("%1 後面缺少值。").arg(a));
            const QString value = args[++i];
            if (a == QLatin1String("--folder")) {
                folder = value;
            } else {
                bool ok = false;
                row = value.toLongLong(&ok);
                if (!ok)
                    return usage(err, QStringLiteral("列號必須是整數：%1").arg(value));
            }
        } else if (a == QLatin1String("--bytes")) {
            rawBytes = true;
        } else if (a == QLatin1String("--")) {
            rest += args.mid(i + 1);
            break;
        } else {
            rest << a;
        }
    }
    if (rest.size() > 1)
        return usage(err, QStringLiteral("只能給一個查詢文字（含空白時請加引號）。"));
    const QString query = rest.value(0);
    if (folder.isEmpty())
        folder = executableFolder();
    folder = QFileInfo(folder).absoluteFilePath();

    const BuiltQuery built = buildQuery(query);
    const SearchOutcome outcome = runSearch(buildConnString(folder), built);
    if (outcome.kind == SearchOutcome::Kind::NoResult) {
        err << outcome.message << "\n";
        return 1;
    }
    if (outcome.kind == SearchOutcome::Kind::Failed || !outcome.rows) {
        err << outcome.message << "\n";
        return 2;
    }
    const qlonglong count = qlonglong(outcome.rows->size());
    if (row < 1 || row > count) {
        err << QStringLiteral("列號 %1 不在查詢結果之內（共 %2 筆，列號從 1 到 %2）。").arg(row).arg(count) << "\n";
        return 2;
    }

    // The window stores the mode key before its record view, and reads the keywords from
    // the query box, which the search has just trimmed.
    const QString keywords = recordKeywords(built.modeKey, built.trimmed);
    const QString documentPath = outcome.rows->htm(std::size_t(row - 1));
    const QString viewFile = chooseViewFile(folder);
    const ViewFileReport report = markToViewFile(folder, viewFile, documentPath, keywords);
    if (!report.ok())
        err << "view file " << viewFile << ": " << report.describe() << "\n";

    QFile file(viewFile);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    else
        err << QStringLiteral("無法讀取顯示檔：%1").arg(viewFile) << "\n";
    err.flush();
    if (rawBytes) {
        outDevice.write(bytes);
    } else {
        // Bytes that decode to no character are printed as U+FFFD.
        QString text = codepage::decode(bytes);
        for (QChar& c : text) {
            if (codepage::escapedByte(c.unicode()) >= 0)
                c = QChar::ReplacementCharacter;
        }
        outDevice.write(text.toUtf8());
    }
    return 0;
}
