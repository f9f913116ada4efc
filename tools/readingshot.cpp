// Opens the search window on a content store, runs one search and uses the reading strip
// the way a reader would, then saves a screenshot of the screen (run it under xvfb-run):
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/tools/readingshot --folder sample "發熱 頭痛" shot.png
// --sort-hits orders by hits; --steps N presses F3 N times in the record view; --book N
// ticks the N-th book of the list and turns the scope on; --books leaves the book list open.

#include "search/store/connstring.h"
#include <ui/fonts.h>
#include <ui/frmcorvanemain.h>
#include <ui/programstate.h>
#include <ui/recordwebview.h>
#include <ui/resultgrid.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    orlemis::ui::registerViewScheme();
    QApplication app(argc, argv);
    orlemis::ui::installFontSubstitutes();

    QStringList args = app.arguments().mid(1);
    QString folder = QStringLiteral(".");
    bool sortHits = false;
    bool openBooks = false;
    int steps = 0;
    int book = -1;
    while (!args.isEmpty() && args[0].startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--sort-hits"))
            sortHits = true;
        else if (option == QLatin1String("--books"))
            openBooks = true;
        else if (!args.isEmpty() && option == QLatin1String("--folder"))
            folder = args.takeFirst();
        else if (!args.isEmpty() && option == QLatin1String("--steps"))
            steps = args.takeFirst().toInt();
        else if (!args.isEmpty() && option == QLatin1String("--book"))
            book = args.takeFirst().toInt();
        else
            return 64;
    }
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: readingshot [--folder DIR] [--sort-hits] [--steps N] [--book N] [--books] QUERY OUT.png\n";
        return 64;
    }
    namespace program = orlemis::ui::program;
    program::folder() = QFileInfo(folder).absoluteFilePath();
    program::connString() = orlemis::search::buildConnString(program::folder());

    orlemis::ui::FrmCorvaneMain window(nullptr);
    window.load();
    window.show();
    auto* box = window.findChild<QComboBox*>(QStringLiteral("TxtQuery"));
    auto* grid = window.findChild<orlemis::ui::ResultGrid*>(QStringLiteral("Grd1"));
    auto* view = window.findChild<orlemis::ui::RecordWebView*>(QStringLiteral("LblDesc"));
    int exitCode = 1;
    QTimer::singleShot(1500, &window, [&] {
        if (book >= 0) {
            // Search once so the list knows the books, then tick one and turn the scope on.
            box->setEditText(args[0]);
            window.queryKeyPress(13);
            auto* list = window.findChild<QListWidget*>(QStringLiteral("bookList"));
            if (list && book < list->count())
                list->item(book)->setCheckState(Qt::Checked);
            window.findChild<QCheckBox*>(QStringLiteral("scopeSwitch"))->setChecked(true);
        }
        if (sortHits)
            window.findChild<QComboBox*>(QStringLiteral("sortOrder"))->setCurrentIndex(1);
        box->setEditText(args[0]);
        window.queryKeyPress(13);
        QObject::connect(view, &orlemis::ui::RecordWebView::hitPositionChanged, &window, [&](int, int) {
            static int done = 0;
            if (done++ < steps) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_F3, Qt::NoModifier);
                QApplication::sendEvent(grid, &press);
                return;
            }
            if (openBooks)
                window.findChild<QToolButton*>(QStringLiteral("bookButton"))->click();
            QTimer::singleShot(800, &window, [&] {
                exitCode = window.screen()->grabWindow(0).save(args[1]) ? 0 : 1;
                app.quit();
            });
        });
    });
    QTimer::singleShot(60000, &app, [&] { app.quit(); });
    app.exec();
    return exitCode;
}
