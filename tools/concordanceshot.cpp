// Shows the concordance widget on a search of a content store and saves a picture of it
// (run it under xvfb-run, or with QT_QPA_PLATFORM=offscreen):
//   xvfb-run -a build/tools/concordanceshot --folder sample "桂枝" shot.png
// --sort N picks the N-th order of the selector (0 原序 … 4 書); --context N the characters
// either side; --length N the collocations' length; --cap N the most lines made; --select N
// makes line N the current one.

#include "search/store/connstring.h"
#include "search/results/hits.h"
#include "search/query/queryswitches.h"
#include "search/engine/searchrun.h"
#include <ui/concordanceview.h>
#include <ui/fonts.h>

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QSpinBox>
#include <QTableView>
#include <QTextStream>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    orlemis::ui::installFontSubstitutes();

    QStringList args = app.arguments().mid(1);
    QString folder = QStringLiteral(".");
    int sort = 0, context = -1, length = 1, select = -1;
    long cap = -1;
    while (!args.isEmpty() && args[0].startsWith(QLatin1String("--")) && args.size() > 1) {
        const QString option = args.takeFirst();
        const QString value = args.takeFirst();
        if (option == QLatin1String("--folder"))
            folder = value;
        else if (option == QLatin1String("--sort"))
            sort = value.toInt();
        else if (option == QLatin1String("--context"))
            context = value.toInt();
        else if (option == QLatin1String("--length"))
            length = value.toInt();
        else if (option == QLatin1String("--select"))
            select = value.toInt();
        else if (option == QLatin1String("--cap"))
            cap = value.toLong();
        else
            return 64;
    }
    if (args.size() != 2) {
        QTextStream(stderr)
            << "usage: concordanceshot [--folder DIR] [--sort N] [--context N] [--length N] [--cap N] [--select N] "
               "QUERY OUT.png\n";
        return 64;
    }
    const orlemis::search::QueryPlan plan = orlemis::search::planQuery(args[0], {});
    const orlemis::search::SearchOutcome outcome =
        orlemis::search::runSearch(orlemis::search::buildConnString(QFileInfo(folder).absoluteFilePath()), plan);
    if (outcome.kind != orlemis::search::SearchOutcome::Kind::Rows) {
        QTextStream(stderr) << outcome.message << "\n";
        return 1;
    }

    orlemis::ui::ConcordanceView view;
    view.resize(1280, 760);
    if (cap > 0)
        view.setLineCap(std::size_t(cap));
    view.findChild<QComboBox*>(QStringLiteral("sortOrder"))->setCurrentIndex(sort);
    if (context >= 0)
        view.findChild<QSpinBox*>(QStringLiteral("contextWidth"))->setValue(context);
    view.findChild<QSpinBox*>(QStringLiteral("collocationLength"))->setValue(length);
    view.setResult(outcome.rows, orlemis::search::hitKeywords(plan));
    view.show();
    if (select >= 0) {
        auto* table = view.findChild<QTableView*>(QStringLiteral("concordanceTable"));
        table->setFocus();
        table->selectRow(select);
    }
    int exitCode = 1;
    QTimer::singleShot(800, &view, [&] {
        exitCode = view.grab().save(args[1]) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return exitCode;
}
