// Opens the search window on a content store, runs one search, opens the study window (研讀)
// with F8's action and saves a screenshot of it (run it under xvfb-run):
//   xvfb-run -a -s "-screen 0 1280x900x24" build/tools/studyshot --folder sample 桂枝 study.png
// --tab N shows the N-th tab (0 目錄, 1 分布); --book TEXT types TEXT into the catalogue's
// filter and opens the first book shown; --order N picks the chart's order (0 records,
// 1 hits, 2 the store's); --size WxH resizes the study window; --screen grabs the whole
// screen instead of the study window alone.

#include "search/store/connstring.h"
#include <ui/fonts.h>
#include <ui/frmcorvanemain.h>
#include <ui/programstate.h>
#include <ui/recordwebview.h>
#include <ui/studywindow.h>

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QScreen>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>
#include <QTreeWidget>

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    orlemis::ui::registerViewScheme();
    QApplication app(argc, argv);
    orlemis::ui::installFontSubstitutes();

    QStringList args = app.arguments().mid(1);
    QString folder = QStringLiteral(".");
    int tab = 0;
    int order = 0;
    QString book;
    QSize size;
    bool wholeScreen = false;
    while (!args.isEmpty() && args[0].startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--screen")) {
            wholeScreen = true;
        } else if (!args.isEmpty() && option == QLatin1String("--folder")) {
            folder = args.takeFirst();
        } else if (!args.isEmpty() && option == QLatin1String("--tab")) {
            tab = args.takeFirst().toInt();
        } else if (!args.isEmpty() && option == QLatin1String("--order")) {
            order = args.takeFirst().toInt();
        } else if (!args.isEmpty() && option == QLatin1String("--book")) {
            book = args.takeFirst();
        } else if (!args.isEmpty() && option == QLatin1String("--size")) {
            const QStringList wh = args.takeFirst().split(QLatin1Char('x'));
            size = QSize(wh.value(0).toInt(), wh.value(1).toInt());
        } else {
            args.clear();
            break;
        }
    }
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: studyshot [--folder DIR] [--tab N] [--book TEXT] [--order N] [--size WxH] [--screen]"
                               " QUERY OUT.png\n";
        return 64;
    }
    namespace program = orlemis::ui::program;
    program::folder() = QFileInfo(folder).absoluteFilePath();
    program::connString() = orlemis::search::buildConnString(program::folder());

    orlemis::ui::FrmCorvaneMain window(nullptr);
    window.load();
    window.show();
    int exitCode = 1;
    QTimer::singleShot(1500, &window, [&] {
        window.findChild<QComboBox*>(QStringLiteral("TxtQuery"))->setEditText(args[0]);
        window.queryKeyPress(13);
        window.showStudyWindow();
        auto* study = window.findChild<orlemis::ui::StudyWindow*>(QStringLiteral("StudyWindow"));
        if (size.isValid())
            study->resize(size);
        study->findChild<QTabWidget*>(QStringLiteral("studyTabs"))->setCurrentIndex(tab);
        study->findChild<QComboBox*>(QStringLiteral("chartOrder"))->setCurrentIndex(order);
        if (!book.isEmpty()) {
            study->findChild<QLineEdit*>(QStringLiteral("bookFilter"))->setText(book);
            auto* tree = study->findChild<QTreeWidget*>(QStringLiteral("catalogueTree"));
            for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                if (!tree->topLevelItem(i)->isHidden()) {
                    tree->topLevelItem(i)->setExpanded(true);
                    break;
                }
            }
        }
        QTimer::singleShot(1500, study, [&, study] {
            const QRect outer = study->frameGeometry();
            QTextStream(stderr) << "study frame " << outer.x() << "," << outer.y() << " " << outer.width() << "x"
                                << outer.height() << "  client " << study->width() << "x" << study->height()
                                << "  dpr " << study->devicePixelRatio() << "\n";
            const QPixmap shot = wholeScreen ? study->screen()->grabWindow(0)
                                             : study->screen()->grabWindow(0, outer.x(), outer.y(), outer.width(), outer.height());
            exitCode = shot.save(args[1]) ? 0 : 1;
            app.quit();
        });
    });
    QTimer::singleShot(60000, &app, [&] { app.quit(); });
    app.exec();
    return exitCode;
}
