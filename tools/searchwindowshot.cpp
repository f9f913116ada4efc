// Opens the search window on a content store, runs one search, waits for the web view to
// show the record, and saves a screenshot of the screen (run it under xvfb-run):
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/tools/searchwindowshot --folder sample 發熱 shot.png

#include <search/connstring.h>
#include <ui/fonts.h>
#include <ui/frmcorvanemain.h>
#include <ui/programstate.h>
#include <ui/recordwebview.h>
#include <ui/resultgrid.h>

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QScreen>
#include <QTextStream>
#include <QTimer>

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    orlemis::ui::registerViewScheme();
    QApplication app(argc, argv);
    orlemis::ui::installFontSubstitutes();

    QStringList args = app.arguments().mid(1);
    QString folder = QStringLiteral(".");
    int row = 1;
    if (args.size() >= 2 && args[0] == QLatin1String("--folder")) {
        folder = args[1];
        args = args.mid(2);
    }
    if (args.size() >= 2 && args[0] == QLatin1String("--row")) {
        row = args[1].toInt();
        args = args.mid(2);
    }
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: searchwindowshot [--folder DIR] [--row N] QUERY OUT.png\n";
        return 64;
    }
    namespace program = orlemis::ui::program;
    program::folder() = QFileInfo(folder).absoluteFilePath();
    program::connString() = orlemis::search::buildConnString(program::folder());

    orlemis::ui::FrmCorvaneMain window(nullptr);
    window.load();
    window.show();
    const QString query = args[0];
    const QString out = args[1];
    int exitCode = 1;
    QTimer::singleShot(1500, &window, [&] {
        window.TxtQuery->setEditText(query);
        window.queryKeyPress(13);
        window.Grd1->setRow(row);
        QObject::connect(window.LblDesc, &QWebEngineView::loadFinished, &window, [&](bool) {
            QTimer::singleShot(1500, &window, [&] {
                const bool saved = window.screen()->grabWindow(0).save(out);
                exitCode = saved ? 0 : 1;
                app.quit();
            });
        });
    });
    QTimer::singleShot(60000, &app, [&] { app.quit(); });
    app.exec();
    return exitCode;
}
