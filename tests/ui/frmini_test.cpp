// The start screen: its load step (placement, ConnString, optional pictures through the
// existence test), its picture buttons and the demo button's browser launch.

#include <support/messageboxanswerer.h>

#include "search/store/connstring.h"
#include "search/base/programfolder.h"
#include <ui/artwork.h>
#include <ui/frmini.h>
#include <ui/picturebutton.h>
#include <ui/programstate.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

using namespace orlemis;
using namespace orlemis::ui;

namespace {

// A picture unlike every built-in one, so a test can tell which is shown.
QImage marker(QSize size, QColor colour)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

void writePicture(const QString& path, QSize size, QColor colour)
{
    QVERIFY(marker(size, colour).save(path, "JPG", 100));
}

bool samePixels(const QPixmap& a, const QPixmap& b)
{
    return a.toImage().convertToFormat(QImage::Format_RGB32) == b.toImage().convertToFormat(QImage::Format_RGB32);
}

PictureButton* button(QWidget* frm, const char* name)
{
    return frm->findChild<PictureButton*>(QLatin1String(name));
}

}  // namespace

class FrmIniTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // A program folder with a blank and Chinese in its name.
        m_folder = m_dir.path() + QStringLiteral("/程式 資料夾");
        QVERIFY(QDir().mkpath(m_folder));
        program::folder() = m_folder;
        program::connString().clear();
        m_launched.clear();
        m_launchResult = true;
        FrmIni::setBrowserLauncher([this](const QString& path) {
            m_launched << path;
            return m_launchResult;
        });
    }
    void cleanup()
    {
        FrmIni::setBrowserLauncher({});
        QDir(m_folder).removeRecursively();
    }

    void loadStepPlacesWindowAndSetsConnString()
    {
        FrmIni frm;
        QCOMPARE(frm.objectName(), QStringLiteral("FrmIni"));
        QCOMPARE(frm.windowTitle(), QStringLiteral("Talvene Orlemis"));
        frm.move(300, 200);
        frm.resize(300, 200);
        frm.load();
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        // 12120 x 9015 twips at 15 twips a pixel, frame included, at the screen's corner.
        QCOMPARE(frm.frameGeometry(), QRect(0, 0, 808, 601));
        QCOMPARE(program::connString(), search::buildConnString(m_folder));
        QCOMPARE(button(&frm, "cmdQuery")->geometry(), QRect(560, 248, 140, 49));
        QCOMPARE(button(&frm, "cmdSet")->geometry(), QRect(560, 368, 140, 49));
        // Picture buttons without a caption still have names for screen readers.
        QCOMPARE(button(&frm, "cmdQuery")->accessibleName(), QStringLiteral("全文檢索"));
        QCOMPARE(button(&frm, "cmdSet")->accessibleName(), QStringLiteral("示範網頁"));

        // The query button has the focus when the window opens; Tab goes on to cmdSet.
        frm.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frm));
        QTRY_COMPARE(QApplication::focusWidget(), button(&frm, "cmdQuery"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), button(&frm, "cmdSet"));
    }

    // The existence test decides which background shows: only a normal file named
    // "index.jpg" replaces the built-in one.
    void optionalBackground_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("taken");
        QTest::newRow("none") << "none" << false << false;
        QTest::newRow("normal file") << "file" << true << true;
        QTest::newRow("folder named index.jpg") << "folder" << false << false;
        QTest::newRow("hidden file .index.jpg only") << "hidden" << false << false;
        QTest::newRow("link to a folder") << "linkToFolder" << false << false;
        QTest::newRow("dangling link") << "danglingLink" << false << false;
        QTest::newRow("named pipe") << "fifo" << false << false;
        // Sound behaviour: a file that is no picture leaves the built-in picture in place.
        QTest::newRow("not a picture") << "garbage" << true << false;
    }
    void optionalBackground()
    {
        QFETCH(QString, setup);
        QFETCH(bool, exists);
        QFETCH(bool, taken);
        const QString path = m_folder + QStringLiteral("/index.jpg");
        if (setup == QLatin1String("file")) {
            writePicture(path, QSize(800, 580), Qt::blue);
        } else if (setup == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (setup == QLatin1String("hidden")) {
            writePicture(m_folder + QStringLiteral("/.index.jpg"), QSize(800, 580), Qt::blue);
        } else if (setup == QLatin1String("linkToFolder")) {
            QVERIFY(QDir().mkpath(m_folder + QStringLiteral("/pics")));
            QVERIFY(QFile::link(m_folder + QStringLiteral("/pics"), path));
        } else if (setup == QLatin1String("danglingLink")) {
            QVERIFY(QFile::link(m_folder + QStringLiteral("/gone.jpg"), path));
        } else if (setup == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (setup == QLatin1String("garbage")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a picture at all");
        }

        QCOMPARE(search::existsNormalFile(search::programPath(m_folder, QStringLiteral("\\index.jpg"))), exists);

        FrmIni frm;
        frm.load();
        const QPixmap builtIn = builtInPicture(artwork::StartBackground);
        QCOMPARE(builtIn.size(), QSize(800, 580));
        if (taken) {
            QVERIFY(!samePixels(frm.backgroundPicture(), builtIn));
            QVERIFY(samePixels(frm.backgroundPicture(), QPixmap(path)));
        } else {
            QVERIFY(samePixels(frm.backgroundPicture(), builtIn));
        }
        // The buttons keep their built-in pictures: each optional file stands alone.
        QVERIFY(samePixels(button(&frm, "cmdQuery")->picture(), builtInPicture(artwork::QueryButton)));
        QVERIFY(samePixels(button(&frm, "cmdSet")->picture(), builtInPicture(artwork::DemoButton)));
    }

    void backgroundDrawnUnscaledFromTopLeft()
    {
        // Four quadrants of different colours, smaller than the window.
        QImage img(400, 300, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            p.fillRect(0, 0, 200, 150, Qt::red);
            p.fillRect(200, 150, 200, 150, Qt::darkGreen);
        }
        QVERIFY(img.save(m_folder + QStringLiteral("/index.jpg"), "JPG", 100));
        FrmIni frm;
        frm.load();
        const QImage shot = frm.grab().toImage();
        const QImage bg = frm.backgroundPicture().toImage();
        for (const QPoint at : {QPoint(5, 5), QPoint(190, 140), QPoint(210, 160), QPoint(395, 295)})
            QCOMPARE(shot.pixelColor(at), bg.pixelColor(at));
        // Beyond the picture lies the window's own colour, not a stretched picture.
        QCOMPARE(shot.pixelColor(600, 500), frm.palette().color(QPalette::Window));
    }

    void buttonPicturesFromProgramFolder()
    {
        writePicture(m_folder + QStringLiteral("/index-logo1.jpg"), QSize(170, 60), Qt::yellow);
        FrmIni frm;
        frm.load();
        const QPixmap logo1(m_folder + QStringLiteral("/index-logo1.jpg"));
        PictureButton* query = button(&frm, "cmdQuery");
        QVERIFY(samePixels(query->picture(), logo1));
        QVERIFY(samePixels(query->downPicture(), logo1));
        QVERIFY(samePixels(query->disabledPicture(), builtInPicture(artwork::QueryButtonDisabled)));
        QVERIFY(samePixels(button(&frm, "cmdSet")->picture(), builtInPicture(artwork::DemoButton)));
    }

    // The picture is centred and cut at the button's edges; held down, the pressed picture
    // shows instead.
    void pictureButtonDrawsCentredAndPressed()
    {
        QImage normal(170, 60, QImage::Format_RGB32);
        normal.fill(Qt::black);
        {
            QPainter p(&normal);
            p.fillRect(15, 5, 70, 25, Qt::red);    // the button's top-left quarter
            p.fillRect(85, 30, 70, 25, Qt::blue);  // its bottom-right quarter
        }
        PictureButton b;
        b.resize(140, 50);
        b.setPicture(QPixmap::fromImage(normal));
        b.setDownPicture(QPixmap::fromImage(marker(QSize(170, 60), Qt::green)));
        QImage shot = b.grab().toImage();
        QCOMPARE(shot.pixelColor(10, 10), QColor(Qt::red));
        QCOMPARE(shot.pixelColor(130, 40), QColor(Qt::blue));
        QCOMPARE(shot.pixelColor(10, 40), QColor(Qt::black));

        b.setDown(true);
        shot = b.grab().toImage();
        QCOMPARE(shot.pixelColor(70, 25), QColor(Qt::green));
        b.setDown(false);
        b.setEnabled(false);
        b.setDisabledPicture(QPixmap::fromImage(marker(QSize(141, 50), Qt::gray)));
        QCOMPARE(b.grab().toImage().pixelColor(70, 25), QColor(Qt::gray));
    }

    void demoButton_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("launches");
        QTest::newRow("no picture: nothing at all") << "none" << false;
        QTest::newRow("folder named index-logo2.jpg") << "folder" << false;
        QTest::newRow("picture, demo page missing") << "picture" << true;
        QTest::newRow("picture and demo page") << "pictureAndPage" << true;
    }
    void demoButton()
    {
        QFETCH(QString, setup);
        QFETCH(bool, launches);
        const QString logo2 = m_folder + QStringLiteral("/index-logo2.jpg");
        FrmIni frm;
        frm.load();
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        // The picture appears after the load step, so only the click can take it.
        if (setup == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(logo2));
        } else if (setup != QLatin1String("none")) {
            writePicture(logo2, QSize(170, 60), Qt::magenta);
        }
        if (setup == QLatin1String("pictureAndPage")) {
            QVERIFY(QDir().mkpath(m_folder + QStringLiteral("/demo")));
            QFile page(m_folder + QStringLiteral("/demo/index.htm"));
            QVERIFY(page.open(QIODevice::WriteOnly));
        }
        PictureButton* set = button(&frm, "cmdSet");
        const QString connBefore = program::connString();
        QTest::mouseClick(set, Qt::LeftButton);

        if (launches) {
            // The path as one argument, blank and all, never quoted or split.
            QCOMPARE(m_launched, QStringList{m_folder + QStringLiteral("/demo/index.htm")});
            QVERIFY(samePixels(set->picture(), QPixmap(logo2)));
            QVERIFY(samePixels(set->downPicture(), QPixmap(logo2)));
        } else {
            QVERIFY(m_launched.isEmpty());
            QVERIFY(samePixels(set->picture(), builtInPicture(artwork::DemoButton)));
        }
        QCOMPARE(program::connString(), connBefore);
    }

    // Sound behaviour: a browser that cannot be started is reported, not silently ignored.
    void demoButtonReportsFailedLaunch()
    {
        writePicture(m_folder + QStringLiteral("/index-logo2.jpg"), QSize(170, 60), Qt::magenta);
        m_launchResult = false;
        FrmIni frm;
        frm.load();
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        testing::MessageBoxAnswerer answer;
        QTest::mouseClick(button(&frm, "cmdSet"), Qt::LeftButton);
        QCOMPARE(m_launched.size(), 1);
        const QString shown = answer.texts().join(QLatin1Char('\n'));
        QVERIFY2(shown.contains(m_folder + QStringLiteral("/demo/index.htm")), qPrintable(shown));
    }

    // On a high-density screen every built-in picture comes from its twin of twice the
    // pixels: the same size on screen, the same picture, finer.
    void builtInPicturesHaveFineTwins_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::newRow("start screen") << artwork::StartBackground << QSize(800, 580);
        QTest::newRow("query button") << artwork::QueryButton << QSize(170, 60);
        QTest::newRow("query button, disabled") << artwork::QueryButtonDisabled << QSize(141, 50);
        QTest::newRow("demo button") << artwork::DemoButton << QSize(170, 60);
        QTest::newRow("search button") << artwork::SearchButton << QSize(67, 28);
        QTest::newRow("search window") << artwork::SearchBackground << QSize(800, 580);
    }
    void builtInPicturesHaveFineTwins()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        const QPixmap plain = builtInPicture(path, 1.0);
        QCOMPARE(plain.size(), size);
        QCOMPARE(plain.devicePixelRatio(), 1.0);
        for (const qreal ratio : {1.5, 2.0}) {
            const QPixmap fine = builtInPicture(path, ratio);
            QCOMPARE(fine.size(), size * 2);
            QCOMPARE(fine.devicePixelRatio(), 2.0);
            QCOMPARE(fine.deviceIndependentSize().toSize(), size);
        }
        // Brought down to the plain size, the twin is the plain picture, give or take what
        // smoothing and compression change.
        const QImage a = plain.toImage().convertToFormat(QImage::Format_RGB32);
        const QImage b = builtInPicture(path, 2.0)
                             .toImage()
                             .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB32);
        double sum = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const QColor p = a.pixelColor(x, y);
                const QColor q = b.pixelColor(x, y);
                sum += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
            }
        }
        const double meanDifference = sum / (3.0 * size.width() * size.height());
        QVERIFY2(meanDifference < 12, qPrintable(QString::number(meanDifference)));
    }

private:
    QTemporaryDir m_dir;
    QString m_folder;
    QStringList m_launched;
    bool m_launchResult = true;
};

QTEST_MAIN(FrmIniTest)
#include "frmini_test.moc"
