#include <support/filebytes.h>

#include "search/base/messages.h"
#include <ui/fonts.h>
#include <ui/frmbrowser.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTest>

#include <algorithm>

using orlemis::ui::FrmBrowser;
namespace messages = orlemis::search::messages;
using orlemis::testing::readBytes;
using orlemis::testing::writeBytes;

namespace {

const QString Caption = QStringLiteral("Talvene 全文檢索條件 瀏覽、複製、編輯、更新、存檔");
// "+中醫 傷", then a stray lead byte, a lone LF and a last line without a line end.
const QByteArray FileA("+\xA4\xA4\xC2\xE5 \xB6\xCB\r\n\xA4!\nb");

QStringList texts(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

QListWidgetItem* itemNamed(QListWidget* list, const QString& text)
{
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.front();
}

QPoint centreOf(QListWidget* list, QListWidgetItem* item)
{
    list->scrollToItem(item);
    return list->visualItemRect(item).center();
}

}  // namespace

class FrmBrowserTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensOnCurrentFolder();
    void loadsAndSavesToTheSelectedFile();
    void failuresKeepTextAndCaption();
    void folderAndDriveSteps();
    void showsOneWindowAtMost();
    void messagesShowNamesAsText();

private:
    FrmBrowser* open();
    template <typename T>
    T* control(const char* name)
    {
        T* c = m_window ? m_window->findChild<T*>(QLatin1String(name)) : nullptr;
        if (!c)
            qFatal("control %s missing", name);
        return c;
    }
    void click(const char* listName, const QString& entry, bool twice);
    QString takeMessage();

    QTemporaryDir m_root;
    QString m_driveA;
    QString m_driveB;
    QString m_startFolder;
    QPointer<FrmBrowser> m_window;
};

void FrmBrowserTest::initTestCase()
{
    orlemis::ui::installFontSubstitutes();
    m_startFolder = QDir::currentPath();
}

void FrmBrowserTest::init()
{
    QVERIFY(m_root.isValid());
    QDir root(m_root.path());
    QDir(m_root.path() + "/A").removeRecursively();
    QDir(m_root.path() + "/B").removeRecursively();
    m_driveA = QDir::cleanPath(m_root.path() + "/A");
    m_driveB = QDir::cleanPath(m_root.path() + "/B");
    for (const char* folder : {"A/sub", "A/.hiddenfolder", "A/dir.txt", "B"})
        QVERIFY(root.mkpath(folder));
    QVERIFY(writeBytes(m_driveA + "/a.txt", FileA));
    QVERIFY(writeBytes(m_driveA + "/b.TXT", "old b\r\n"));
    QVERIFY(writeBytes(m_driveA + "/c.set", "c\r\n"));
    QVERIFY(writeBytes(m_driveA + "/d.ini", "d\r\n"));
    QVERIFY(writeBytes(m_driveA + "/.hidden.txt", "h\r\n"));
    QVERIFY(writeBytes(m_driveA + "/sub/s.txt", "s\r\n"));
    QVERIFY(writeBytes(m_driveB + "/z.set", "z\r\n"));

    const QString a = m_driveA, b = m_driveB;
    FrmBrowser::setDriveSource([a, b] { return QList<FrmBrowser::Drive>{{a, "A:"}, {b, "B:"}}; });
    FrmBrowser::forgetDriveFolders();
    QVERIFY(QDir::setCurrent(m_driveA));
}

void FrmBrowserTest::cleanup()
{
    if (m_window)
        m_window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!FrmBrowser::openInstance());
    FrmBrowser::setDriveSource({});
    QDir::setCurrent(m_startFolder);
}

FrmBrowser* FrmBrowserTest::open()
{
    m_window = FrmBrowser::showSingle();
    if (!QTest::qWaitForWindowExposed(m_window))
        qWarning("editor window not exposed");
    return m_window;
}

void FrmBrowserTest::click(const char* listName, const QString& entry, bool twice)
{
    auto* list = control<QListWidget>(listName);
    QListWidgetItem* item = itemNamed(list, entry);
    QVERIFY2(item, qPrintable(QStringLiteral("%1 has no entry %2").arg(listName, entry)));
    const QPoint at = centreOf(list, item);
    // A real double-click is a click followed by the double-click event.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    if (twice)
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// The text of the message the editor shows, closing it; empty when none is shown.
QString FrmBrowserTest::takeMessage()
{
    auto* box = m_window->findChild<QMessageBox*>(QStringLiteral("conditionMessage"));
    if (!box)
        return {};
    const QString text = box->text();
    box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return text;
}

void FrmBrowserTest::opensOnCurrentFolder()
{
    open();
    QVERIFY(m_window->isWindow());
    QVERIFY(!m_window->parentWidget());
    QVERIFY(m_window->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(m_window->objectName(), QStringLiteral("frmBrowser"));
    QCOMPARE(m_window->windowTitle(), Caption);
    QCOMPARE(control<QComboBox>("drvList")->currentData().toString(), m_driveA);
    QCOMPARE(texts(control<QListWidget>("dirList")), (QStringList{m_driveA, "..", "dir.txt", "sub"}));
    // The filter: .txt and .set in any letter case; no .ini, no hidden file, no folder.
    QCOMPARE(texts(control<QListWidget>("filList")), (QStringList{"a.txt", "b.TXT", "c.set"}));
    QVERIFY(control<QListWidget>("filList")->selectedItems().isEmpty());
    QVERIFY(control<QPlainTextEdit>("txtBrowser")->document()->isEmpty());
    QCOMPARE(control<QPushButton>("Command1")->text(), QStringLiteral("存檔"));

    // The file list has the focus, and Tab walks the designed order.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QCOMPARE(QApplication::focusWidget(), control<QWidget>("filList"));
    for (const char* next : {"drvList", "dirList", "txtBrowser", "Command1", "filList"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), control<QWidget>(next));
    }
    // Every control the focus reaches has a name for screen readers.
    for (const char* name : {"filList", "drvList", "dirList", "txtBrowser", "Command1"})
        QVERIFY2(!control<QWidget>(name)->accessibleName().isEmpty(), name);
}

void FrmBrowserTest::loadsAndSavesToTheSelectedFile()
{
    open();
    auto* text = control<QPlainTextEdit>("txtBrowser");

    click("filList", "a.txt", true);
    QCOMPARE(m_window->windowTitle(), m_driveA + "/a.txt");
    QCOMPARE(text->document()->blockCount(), 3);
    QCOMPARE(text->document()->findBlockByNumber(0).text(), QStringLiteral("+中醫 傷"));
    QCOMPARE(text->document()->findBlockByNumber(1).text(), QString(QChar(0xDCA4)) + QStringLiteral("!\u240Ab"));
    QCOMPARE(text->document()->findBlockByNumber(2).text(), QString());

    if (const QString shots = qEnvironmentVariable("ORLEMIS_SCREENSHOT_DIR"); !shots.isEmpty())
        QVERIFY(m_window->grab().save(shots + "/frmbrowser.png"));

    // A single click picks the target of the save; the loaded file stays as it was.
    click("filList", "b.TXT", false);
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
    QCOMPARE(takeMessage(), QString());
    const QByteArray once = FileA + "\r\n\r\n";
    QCOMPARE(readBytes(m_driveA + "/b.TXT"), once);
    QCOMPARE(readBytes(m_driveA + "/a.txt"), FileA);
    QCOMPARE(m_window->windowTitle(), m_driveA + "/b.TXT");

    // Each further load and save adds one more CR LF.
    click("filList", "b.TXT", true);
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
    QCOMPARE(readBytes(m_driveA + "/b.TXT"), once + "\r\n");

    // An emptied text box saves exactly CR LF.
    text->clear();
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
    QCOMPARE(readBytes(m_driveA + "/b.TXT"), QByteArray("\r\n"));
}

void FrmBrowserTest::failuresKeepTextAndCaption()
{
    open();
    auto* text = control<QPlainTextEdit>("txtBrowser");
    text->setPlainText(QStringLiteral("未存的條件"));

    // No selection: nothing is opened, nothing is written.
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
    QCOMPARE(takeMessage(), QStringLiteral("請先在檔案清單中選擇一個檔案"));
    QCOMPARE(m_window->windowTitle(), Caption);
    QCOMPARE(QDir(m_driveA).entryList(QDir::Files).size(), 4);

    // A file gone since it was listed.
    QVERIFY(QFile::remove(m_driveA + "/c.set"));
    click("filList", "c.set", true);
    QCOMPARE(takeMessage(), messages::conditionMissing(m_driveA + "/c.set"));
    QCOMPARE(text->toPlainText(), QStringLiteral("未存的條件"));
    QCOMPARE(m_window->windowTitle(), Caption);

    // A read-only file is loaded but not overwritten.
    QVERIFY(QFile::setPermissions(m_driveA + "/b.TXT", QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    click("filList", "b.TXT", true);
    QCOMPARE(takeMessage(), QString());
    text->setPlainText(QStringLiteral("改過"));
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
    QCOMPARE(takeMessage(), messages::conditionReadOnly(m_driveA + "/b.TXT"));
    QCOMPARE(readBytes(m_driveA + "/b.TXT"), QByteArray("old b\r\n"));
    QCOMPARE(text->toPlainText(), QStringLiteral("改過"));

    // Characters outside the code page: refused, named, the file untouched.
    click("filList", "a.txt", false);
    text->setPlainText(QStringLiteral("简体"));
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
    QVERIFY(takeMessage().contains(QStringLiteral("「简」")));
    QCOMPARE(readBytes(m_driveA + "/a.txt"), FileA);
}

void FrmBrowserTest::folderAndDriveSteps()
{
    open();
    auto* drives = control<QComboBox>("drvList");
    auto* folders = control<QListWidget>("dirList");
    auto* files = control<QListWidget>("filList");

    // Folder step: into a subfolder; the file list follows with nothing selected, and so
    // does the process's current folder.
    click("filList", "a.txt", false);
    click("dirList", "sub", true);
    QCOMPARE(texts(folders), (QStringList{m_driveA + "/sub", ".."}));
    QCOMPARE(texts(files), QStringList{"s.txt"});
    QVERIFY(files->selectedItems().isEmpty());
    QCOMPARE(QDir::currentPath(), m_driveA + "/sub");

    // Drive step: both lists move to the other drive at once; nothing is selected, so a
    // save is refused.
    click("filList", "s.txt", false);
    drives->setCurrentIndex(drives->findData(m_driveB));
    QCOMPARE(texts(folders).front(), m_driveB);
    QCOMPARE(texts(files), QStringList{"z.set"});
    QVERIFY(files->selectedItems().isEmpty());
    QCOMPARE(QDir::currentPath(), m_driveB);
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
    QCOMPARE(takeMessage(), QStringLiteral("請先在檔案清單中選擇一個檔案"));

    // Back on the first drive, its own current folder comes back.
    drives->setCurrentIndex(drives->findData(m_driveA));
    QCOMPARE(texts(folders).front(), m_driveA + "/sub");
    QCOMPARE(QDir::currentPath(), m_driveA + "/sub");
    click("dirList", "..", true);
    QCOMPARE(texts(folders).front(), m_driveA);
    QCOMPARE(texts(files), (QStringList{"a.txt", "b.TXT", "c.set"}));

    // A drive that is not ready: the message, and the lists stay where they were.
    QVERIFY(QDir(m_driveB).removeRecursively());
    drives->setCurrentIndex(drives->findData(m_driveB));
    QCOMPARE(takeMessage(), messages::conditionDriveNotReady("B:"));
    QCOMPARE(drives->currentData().toString(), m_driveA);
    QCOMPARE(texts(folders).front(), m_driveA);
    QCOMPARE(QDir::currentPath(), m_driveA);
}

void FrmBrowserTest::showsOneWindowAtMost()
{
    FrmBrowser* first = open();
    click("dirList", "sub", true);
    control<QPlainTextEdit>("txtBrowser")->setPlainText("x");
    QCOMPARE(FrmBrowser::showSingle(), first);
    QCOMPARE(control<QPlainTextEdit>("txtBrowser")->toPlainText(), QStringLiteral("x"));
    const QWidgetList windows = QApplication::topLevelWidgets();
    QCOMPARE(std::count_if(windows.begin(), windows.end(),
                           [](QWidget* w) { return w->objectName() == QLatin1String("frmBrowser"); }),
             1);

    // Closing destroys it; opening again starts afresh in the folder chosen last.
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!m_window);
    QVERIFY(!FrmBrowser::openInstance());
    open();
    QVERIFY(m_window);
    QCOMPARE(m_window->folder(), m_driveA + "/sub");
    QCOMPARE(m_window->windowTitle(), Caption);
    QVERIFY(control<QPlainTextEdit>("txtBrowser")->document()->isEmpty());
}


// A file name that looks like markup shows as the name it is in the editor's messages.
void FrmBrowserTest::messagesShowNamesAsText()
{
    const QString name = QStringLiteral("<b>粗<img src=\"x.png\">.txt");
    QVERIFY(writeBytes(m_driveA + "/" + name, "x\r\n"));
    open();
    click("filList", name, false);
    QVERIFY(QFile::remove(m_driveA + "/" + name));
    click("filList", name, true);

    auto* box = m_window->findChild<QMessageBox*>(QStringLiteral("conditionMessage"));
    QVERIFY(box);
    const QString expected = messages::conditionMissing(m_driveA + "/" + name);
    QCOMPARE(box->text(), expected);
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(label);
    QString shown = label->text();
    if (label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()))) {
        QTextDocument document;
        document.setHtml(label->text());
        shown = document.toPlainText();
    }
    QCOMPARE(shown, expected);
    takeMessage();
}

QTEST_MAIN(FrmBrowserTest)
#include "frmbrowser_test.moc"
