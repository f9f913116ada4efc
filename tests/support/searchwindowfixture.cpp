#include "searchwindowfixture.h"

#include "search/store/connstring.h"
#include <ui/programstate.h>
#include <ui/resultgrid.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>

namespace orlemis::testing {

SearchWindowFixture::SearchWindowFixture()
{
    // Each test starts with nothing remembered, and remembers nothing of the user's.
    qputenv("ORLEMIS_CONFIG_DIR", dir.filePath(QStringLiteral("config")).toUtf8());
}

bool SearchWindowFixture::writeStore(const QVector<StoreRecord>& records)
{
    return orlemis::testing::writeStore(dir.path(), records);
}

ui::FrmCorvaneMain* SearchWindowFixture::openWindow(const WindowOptions& options)
{
    ui::program::folder() = dir.path();
    ui::program::connString() = search::buildConnString(dir.path());
    window = std::make_unique<ui::FrmCorvaneMain>(options.host);
    window->load();
    if (options.size.isValid())
        window->resize(options.size);
    if (!options.show)
        return window.get();
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        return nullptr;
    // The Page Up of the first search is handled now.
    QCoreApplication::processEvents();
    return window.get();
}

ui::FrmCorvaneMain* SearchWindowFixture::open(const QVector<StoreRecord>& records, const WindowOptions& options)
{
    return writeStore(records) ? openWindow(options) : nullptr;
}

void SearchWindowFixture::search(const QString& query)
{
    auto* box = part<QComboBox>("TxtQuery");
    box->setEditText(query);
    box->setFocus();
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    QCoreApplication::processEvents();
}

QStringList SearchWindowFixture::titles() const
{
    auto* grid = part<ui::ResultGrid>("Grd1");
    QStringList t;
    for (int r = 1; r < grid->rows(); ++r)
        t << grid->textMatrix(r, 0);
    return t;
}

void useTestScreen(TestScreen screen, const QString& folder)
{
    if (screen == TestScreen::AsIs || qgetenv("QT_QPA_PLATFORM") != "offscreen")
        return;
    const QString path = folder + QStringLiteral("/screen.json");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(R"({"windowFrameMargins": true, "screens": [
        {"name": "test", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1})");
    if (screen == TestScreen::WideAndSmall)
        file.write(R"(,
        {"name": "small", "x": 1920, "y": 0, "width": 640, "height": 480, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1})");
    file.write("]}");
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).toUtf8());
}

}  // namespace orlemis::testing
