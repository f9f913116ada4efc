#include "showcommand.h"

#include "cli.h"

#include "search/results/citation.h"
#include "search/base/codepage.h"
#include "search/store/connstring.h"
#include "search/results/linetext.h"
#include "search/query/marking.h"
#include "search/base/programfolder.h"
#include "search/query/querybuilder.h"
#include "search/engine/searchrun.h"
#include "search/results/viewfile.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace orlemis::app {
namespace {

int usage(QTextStream& err, const QString& why)
{
    err << why << "\n"
        << "用法：orlemis show [--folder 資料夾] [--row 列號] [--bytes] [--cite 引文] [--no-index] [--variants] [--ignore-punct] [--advanced] 查詢文字\n"
        << "--cite 引文：不顯示記錄，而印出這段文字在該記錄的出處：《書名》〈篇名〉第幾段第幾字：引文\n";
    return ExitUsage;
}

}  // namespace

int runShowCommand(const QStringList& args)
{
    QFile out;
    QFile err;
    if (!out.open(stdout, QIODevice::WriteOnly) || !err.open(stderr, QIODevice::WriteOnly))
        return ExitFailure;
    return runShowCommand(args, out, err);
}

int runShowCommand(const QStringList& args, QIODevice& outDevice, QIODevice& errDevice)
{
    using namespace orlemis::search;
    QTextStream err(&errDevice);
    const std::optional<CommandLine> line = parseCommandLine(
        args, QStringList{QStringLiteral("--bytes"), QStringLiteral("--no-index")} + switchFlags(),
        {QStringLiteral("--row"), QStringLiteral("--cite")});
    if (!line)
        return usage(err, QStringLiteral("參數不正確。"));
    const QString& folder = line->folder;
    const QString& query = line->query;
    const bool rawBytes = line->options.contains(QStringLiteral("--bytes"));
    qlonglong row = 1;
    if (const qsizetype at = line->options.indexOf(QStringLiteral("--row")); at >= 0) {
        bool ok = false;
        row = line->options.value(at + 1).toLongLong(&ok);
        if (!ok)
            return usage(err, QStringLiteral("列號必須是整數：%1").arg(line->options.value(at + 1)));
    }

    const QuerySwitches switches = switchesFromOptions(line->options);
    const QueryPlan plan = planQuery(query, switches);
    const BuiltQuery& built = plan.built;
    const SearchOutcome outcome = runSearch(buildConnString(folder), plan, useIndexOption(*line));
    // Messages that may name what the store holds (a column, a document path) are printed
    // as one line without controls, as the search prints its rows (linetext.h).
    if (outcome.kind == SearchOutcome::Kind::NoResult) {
        err << lineText(outcome.message) << "\n";
        return ExitNoResult;
    }
    if (outcome.kind == SearchOutcome::Kind::Failed || !outcome.rows) {
        err << lineText(outcome.message) << "\n";
        return ExitFailure;
    }
    const qlonglong count = qlonglong(outcome.rows->size());
    if (row < 1 || row > count) {
        err << QStringLiteral("列號 %1 不在查詢結果之內（共 %2 筆，列號從 1 到 %2）。").arg(row).arg(count) << "\n";
        return ExitFailure;
    }

    // A citation of a passage of the record instead of the record: its place read from the
    // record's text, as the window's 引文 gives it.
    if (const qsizetype at = line->options.lastIndexOf(QStringLiteral("--cite")); at >= 0) {
        const std::size_t r = std::size_t(row - 1);
        const std::optional<std::string_view> utf8 = outcome.rows->contentUtf8(r);
        const QString content = utf8 ? QString::fromUtf8(utf8->data(), qsizetype(utf8->size())) : QString();
        const QString cited = cite(outcome.rows->subject(r), content, line->options.value(at + 1));
        outDevice.write(withoutTerminalControls(cited).toUtf8() + '\n');
        return ExitSuccess;
    }

    // The window stores the mode key before its record view, and reads the keywords from
    // the query box, which the search has just trimmed.
    const QString keywords = recordKeywords(modeKey(built.mode), built.trimmed);
    const QString documentPath = outcome.rows->htm(std::size_t(row - 1));
    const QString viewFile = chooseViewFile(folder);
    const ViewFileReport report = markToViewFile(folder, viewFile, documentPath, keywords, switches);
    if (!report.ok())
        err << lineText(QStringLiteral("顯示檔 %1：%2").arg(viewFile, report.describe())) << "\n";

    // What this run marked, not the file read back: another run on the same folder may have
    // replaced the view file since, and a view file that could not be written still leaves
    // the record to show.
    const QByteArray& bytes = report.marked;
    err.flush();
    if (rawBytes) {
        outDevice.write(bytes);  // the document's bytes as marked, for a file or a program
    } else {
        // Bytes that decode to no character are printed as U+FFFD, and so are the controls
        // that would act on a terminal (an escape, C1, bidi): the document keeps its lines,
        // tabs and carriage returns.
        QString text = codepage::decode(bytes);
        for (QChar& c : text) {
            if (codepage::escapedByte(c.unicode()) >= 0)
                c = QChar::ReplacementCharacter;
        }
        outDevice.write(withoutTerminalControls(std::move(text)).toUtf8());
    }
    return ExitSuccess;
}

}  // namespace orlemis::app
