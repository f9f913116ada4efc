// Opens the parallel-passage view on a content store, finds the parallels of one text,
// chooses a hit and saves a picture of the view (run it under xvfb-run):
//   xvfb-run -a build/tools/parallelsshot --folder sample [--variants] [--min L]
//       [--similarity S] [--hit N] TEXT shot.png
// --hit N makes the N-th hit of the list (counted over all books, from 1) the one shown
// side by side.

#include "search/store/connstring.h"
#include "search/index/storeload.h"
#include "search/index/storeindex.h"
#include <ui/fonts.h>
#include <ui/parallelsview.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QTextStream>
#include <QTreeWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    orlemis::ui::installFontSubstitutes();
    QStringList args = app.arguments().mid(1);
    QString folder = QStringLiteral(".");
    orlemis::search::ParallelOptions options;
    int hit = 1;
    while (!args.isEmpty() && args[0].startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--variants"))
            options.variants = true;
        else if (!args.isEmpty() && option == QLatin1String("--folder"))
            folder = args.takeFirst();
        else if (!args.isEmpty() && option == QLatin1String("--min"))
            options.minLength = args.takeFirst().toInt();
        else if (!args.isEmpty() && option == QLatin1String("--similarity"))
            options.similarity = args.takeFirst().toDouble();
        else if (!args.isEmpty() && option == QLatin1String("--hit"))
            hit = args.takeFirst().toInt();
        else
            return 64;
    }
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: parallelsshot [--folder DIR] [--variants] [--min L] [--similarity S] [--hit N] TEXT OUT.png\n";
        return 64;
    }
    const auto database = orlemis::search::connStringDatabasePath(orlemis::search::buildConnString(QDir(folder).absolutePath()));
    if (!database) {
        QTextStream(stderr) << database.error() << "\n";
        return 2;
    }
    const auto catalogue = orlemis::search::loadCatalogue(database.value());
    if (!catalogue) {
        QTextStream(stderr) << catalogue.error() << "\n";
        return 2;
    }
    orlemis::ui::ParallelsView view;
    view.setCatalogue(*catalogue, orlemis::search::publishedIndex(**catalogue));
    view.resize(960, 680);
    view.show();
    QEventLoop wait;
    QObject::connect(&view, &orlemis::ui::ParallelsView::finished, &wait, &QEventLoop::quit);
    QTimer::singleShot(120000, &wait, &QEventLoop::quit);
    view.find(args[0], options);
    if (view.searching())
        wait.exec();
    auto* list = view.findChild<QTreeWidget*>(QStringLiteral("parallelsList"));
    int seen = 0;
    for (int b = 0; b < list->topLevelItemCount(); ++b) {
        for (int h = 0; h < list->topLevelItem(b)->childCount(); ++h) {
            if (++seen == hit)
                list->setCurrentItem(list->topLevelItem(b)->child(h));
        }
    }
    app.processEvents();
    return view.grab().save(args[1]) ? 0 : 1;
}
