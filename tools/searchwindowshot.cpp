// Opens the search window on a content store, runs one search, waits for the web view to
// show the record, and saves a screenshot of the screen (run it under xvfb-run):
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/tools/searchwindowshot --folder sample 發熱 shot.png
// --size WxH resizes the window's client area after it opened; --maximized maximizes it
// (that needs a window manager on the display); --switches turns search switches on
// (v variants, p punctuation, a advanced); --start and --editor show the start screen
// or the condition editor instead.

#include "search/store/connstring.h"
#include <ui/fonts.h>
#include <ui/frmcorvanemain.h>
#include <ui/frmbrowser.h>
#include <ui/frmini.h>
#include <ui/keycodes.h>
#include <ui/programstate.h>
#include <ui/recordwebview.h>
#include <ui/resultgrid.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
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
    int row = 1;
    QSize size;
    bool maximized = false;
    bool startScreen = false;
    bool editor = false;
    QString switches;  // letters of the search switches to turn on: v, p, a
    bool spellingsList = false;  // open the list of spellings from the reading line
    bool reuse = false;  // mark the record's passages found elsewhere and list them (Shift+F9)
    while (!args.isEmpty() && args[0].startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--maximized")) {
            maximized = true;
        } else if (option == QLatin1String("--start")) {
            startScreen = true;
        } else if (option == QLatin1String("--editor")) {
            editor = true;
        } else if (!args.isEmpty() && option == QLatin1String("--folder")) {
            folder = args.takeFirst();
        } else if (!args.isEmpty() && option == QLatin1String("--switches")) {
            switches = args.takeFirst();
        } else if (option == QLatin1String("--spellings")) {
            spellingsList = true;
        } else if (option == QLatin1String("--reuse")) {
            reuse = true;
        } else if (!args.isEmpty() && option == QLatin1String("--row")) {
            row = args.takeFirst().toInt();
        } else if (!args.isEmpty() && option == QLatin1String("--size")) {
            const QStringList wh = args.takeFirst().split(QLatin1Char('x'));
            size = QSize(wh.value(0).toInt(), wh.value(1).toInt());
        } else {
            args.clear();
            break;
        }
    }
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: searchwindowshot [--folder DIR] [--row N] [--size WxH] [--maximized] [--switches vpa] [--spellings] [--reuse] [--start|--editor]"
                               " QUERY OUT.png\n";
        return 64;
    }
    namespace program = orlemis::ui::program;
    program::folder() = QFileInfo(folder).absoluteFilePath();
    program::connString() = orlemis::search::buildConnString(program::folder());
    const QString query = args[0];
    const QString out = args[1];
    int exitCode = 1;
    auto grab = [&](QWidget* window) {
        QTimer::singleShot(1500, window, [&, window] {
            const QRect outer = window->frameGeometry();
            const QRect inner = window->geometry();
            QTextStream(stderr) << "frame " << outer.x() << "," << outer.y() << " " << outer.width() << "x"
                                << outer.height() << "  client " << inner.x() << "," << inner.y() << " "
                                << inner.width() << "x" << inner.height() << "  dpr " << window->devicePixelRatio() << "  maximized " << window->isMaximized()
                                << "\n";
            exitCode = window->screen()->grabWindow(0).save(out) ? 0 : 1;
            window->close();  // as the user would: the window keeps its layout for the next start
            app.quit();
        });
    };

    if (startScreen) {
        orlemis::ui::FrmIni frm;
        frm.load();
        frm.show();
        grab(&frm);
        QTimer::singleShot(60000, &app, [&] { app.quit(); });
        app.exec();
        return exitCode;
    }

    if (editor) {
        orlemis::ui::FrmBrowser::showSingle();
        QTimer::singleShot(500, &app, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->isVisible() && w->objectName() == QLatin1String("frmBrowser"))
                    grab(w);
            }
        });
        QTimer::singleShot(60000, &app, [&] { app.quit(); });
        app.exec();
        return exitCode;
    }

    orlemis::ui::FrmCorvaneMain window(nullptr);
    window.load();
    window.show();
    if (maximized)
        window.showMaximized();
    else if (size.isValid())
        QTimer::singleShot(500, &window, [&] { window.resize(size); });
    auto* box = window.findChild<QComboBox*>(QStringLiteral("TxtQuery"));
    auto* grid = window.findChild<orlemis::ui::ResultGrid*>(QStringLiteral("Grd1"));
    auto* view = window.findChild<orlemis::ui::RecordWebView*>(QStringLiteral("LblDesc"));
    const std::pair<QChar, const char*> switchButtons[] = {
        {u'v', "SwitchVariants"}, {u'p', "SwitchIgnorePunct"}, {u'a', "SwitchAdvanced"}};
    for (const auto& [letter, name] : switchButtons) {
        if (switches.contains(letter))
            window.findChild<QToolButton*>(QLatin1String(name))->click();
    }
    if (reuse)
        window.findChild<QAction*>(QStringLiteral("reuseMarks"))->setChecked(true);
    QTimer::singleShot(1500, &window, [&] {
        box->setEditText(query);
        window.queryKeyPress(orlemis::ui::CharReturn);
        grid->setRow(row);
        QObject::connect(view, &QWebEngineView::loadFinished, &window, [&](bool) {
            grab(&window);
            if (reuse) {
                // The second item of the 互見 button's menu, as the reader would choose it.
                QTimer::singleShot(300, &window, [&] {
                    window.findChild<QToolButton*>(QStringLiteral("parallelsButton"))->menu()->actions().at(1)->trigger();
                });
            }
            if (!spellingsList)
                return;
            // The spellings come from a worker a moment after the search; the list opens
            // under the reading line and stays open (modal) until the grab.
            QTimer::singleShot(700, &window, [&] {
                auto* reading = window.findChild<QLabel*>(QStringLiteral("QueryReading"));
                QCursor::setPos(reading->mapToGlobal(QPoint(reading->width() / 4, reading->height())));
                emit reading->linkActivated(QStringLiteral("spellings"));
            });
        });
    });
    QTimer::singleShot(60000, &app, [&] { app.quit(); });
    app.exec();
    return exitCode;
}
