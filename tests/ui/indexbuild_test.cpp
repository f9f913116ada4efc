#include <support/storefixture.h>

#include "search/store/connstring.h"
#include "search/index/storeload.h"
#include "search/index/storeindex.h"
#include <ui/frmcorvanemain.h>
#include <ui/programstate.h>
#include <ui/resultgrid.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace orlemis;
using orlemis::testing::StoreRow;

// The search window builds the store's index in the background after its first search:
// searches made while it is built scan and find the same rows as those made after.
class IndexBuildTest : public QObject {
    Q_OBJECT
private slots:
    void searchWhileTheIndexIsBuilt();
};

void IndexBuildTest::searchWhileTheIndexIsBuilt()
{
    QTemporaryDir dir;
    // Enough text that the build takes a while: about 40 MB in 100,000 small records.
    std::vector<StoreRow> rows;
    const QString filler = QString("黃帝問曰：余聞上古之人，春秋皆度百歲，而動作不衰。").repeated(8);
    for (int i = 0; i < 100000; ++i) {
        const QString text = filler + (i % 1000 == 0 ? "人參湯" : "") + QString::number(i);
        rows.push_back({QString("r%1").arg(i), "x.htm", text, QString("2020-01-01 00:00:%1").arg(i % 60, 2, 10, QChar('0'))});
    }
    QVERIFY(testing::writeStoreRows(dir.path(), rows));
    ui::program::folder() = dir.path();
    ui::program::connString() = search::buildConnString(dir.path());

    auto window = std::make_unique<ui::FrmCorvaneMain>(nullptr);
    window->load();
    auto* note = window->findChild<QLabel*>("IndexNote");
    QVERIFY(note);
    QVERIFY(!note->isHidden());  // the build has started
    const auto catalogue = search::loadCatalogue(dir.path() + "/jst.mdb");
    QVERIFY(catalogue.ok());

    // A search during the build: answered at once by the scan.
    auto* query = window->findChild<QComboBox*>("TxtQuery");
    auto* grid = window->findChild<ui::ResultGrid*>("Grd1");
    QVERIFY(query && grid);
    auto search = [&](const QString& text) {
        query->setEditText(text);
        window->RunQuery();
        QStringList subjects;
        for (int r = 1; r < grid->rows(); ++r)
            subjects << grid->textMatrix(r, 0);
        return subjects;
    };
    QVERIFY(!search::publishedIndex(**catalogue));
    const QStringList during = search("人參湯");
    QVERIFY(!search::publishedIndex(**catalogue));  // so the search above scanned
    QCOMPARE(during.size(), 100);

    // The window's events keep running while the build goes on, and the note goes when
    // the index is ready.
    QTRY_VERIFY_WITH_TIMEOUT(note->isHidden(), 120000);
    QVERIFY(search::publishedIndex(**catalogue));
    QCOMPARE(search("人參湯"), during);
}

QTEST_MAIN(IndexBuildTest)
#include "indexbuild_test.moc"
