// The same statements over an Access store and its twin in our own format give the same
// rows: one engine runs both, fed by either reader.

#include <support/storefixture.h>

#include "search/store/accessreader.h"
#include "search/store/connstring.h"
#include "search/query/querybuilder.h"
#include "search/engine/searchrun.h"
#include "search/index/storeload.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <map>

using namespace orlemis::search;
using orlemis::testing::StoreRow;

class AccessTwinTest : public QObject {
    Q_OBJECT
private slots:
    void sameRows_data();
    void sameRows();
};

namespace {

// A null Value becomes nullopt, so the twin store keeps NULL as NULL and not as empty text.
std::optional<QString> toQString(const Catalogue::Value& v)
{
    if (!v)
        return std::nullopt;
    return QString::fromUtf8(v->data(), qsizetype(v->size()));
}

// Key for one result row; its ordering serves both std::map and std::sort.
struct Row {
    QString subject, htm;
    bool operator<(const Row& o) const { return std::tie(subject, htm) < std::tie(o.subject, o.htm); }
    bool operator==(const Row& o) const = default;
};

// Any other outcome gives no rows, so only the kind and message are compared for it.
std::vector<Row> rowsOf(const SearchOutcome& outcome)
{
    std::vector<Row> rows;
    if (outcome.kind == SearchOutcome::Kind::Rows)
        for (std::size_t r = 0; r < outcome.rows->size(); ++r)
            rows.push_back({outcome.rows->subject(r), outcome.rows->htm(r)});
    return rows;
}

}  // namespace

void AccessTwinTest::sameRows_data()
{
    QTest::addColumn<QString>("fixture");
    for (const char* fixture : {"maindata_basic", "maindata_basic_v2003", "maindata_edge", "maindata_overflow"})
        QTest::newRow(fixture) << QString(fixture);
}

void AccessTwinTest::sameRows()
{
    QFETCH(QString, fixture);
    QTemporaryDir dir;
    const QString accessFolder = dir.path() + "/access";
    const QString sqliteFolder = dir.path() + "/sqlite";
    QDir().mkpath(accessFolder);
    // Each store sits as jst.mdb in its own folder, since buildConnString is given the folder.
    QVERIFY(QFile::copy(QString(ORLEMIS_FIXTURES) + "/mdb/" + fixture + ".mdb", accessFolder + "/jst.mdb"));

    const auto catalogue = readAccessMaindata(accessFolder + "/jst.mdb");
    QVERIFY2(catalogue.ok(), qPrintable(catalogue.ok() ? QString() : catalogue.error()));
    std::vector<StoreRow> twin;
    std::map<Row, QString> dateOf;
    for (std::size_t i = 0; i < catalogue.value()->size(); ++i) {
        const Catalogue& c = *catalogue.value();
        twin.push_back({toQString(c.subject(i)), toQString(c.htm(i)), toQString(c.content(i)), toQString(c.date(i))});
        // A NULL subject or htm keys as "", the same as empty text.
        const Row key{twin.back().subject.value_or(""), twin.back().htm.value_or("")};
        // Rows that read alike cannot be told apart in a result: their date is not checked.
        dateOf[key] = dateOf.count(key) ? QString("?") : twin.back().date.value_or("");
    }
    QVERIFY(orlemis::testing::writeStoreRows(sqliteFolder, twin));

    // The queries cover empty text, operator and wildcard-like characters, a quote, repeated
    // spaces and a character outside the Basic Multilingual Plane.
    const QStringList queries = {"",  "中",    "臺灣 山", "+abc 𠀋", "a_c", "[!a]bc", "-",         "+",
                                 "'", "ASCII", "%",       "山  脈",  "𠀋",  "x y z",  "+無此 U+4E00"};
    for (const QString& query : queries) {
        const BuiltQuery q = buildQuery(query);
        const SearchOutcome a = runSearch(buildConnString(accessFolder), q);
        const SearchOutcome s = runSearch(buildConnString(sqliteFolder), q);
        // Kind and message must agree before rows are compared, since rowsOf ignores rows of
        // non-Rows outcomes.
        QCOMPARE(int(a.kind), int(s.kind));
        QCOMPARE(a.message, s.message);
        std::vector<Row> ra = rowsOf(a);
        std::vector<Row> rs = rowsOf(s);
        if (q.mode != SearchMode::Any) {
            // Ordered by date, newest first; rows of one date may come in any order.
            std::vector<QString> da, ds;
            for (const Row& r : ra)
                if (dateOf[r] != "?")
                    da.push_back(dateOf[r]);
            for (const Row& r : rs)
                if (dateOf[r] != "?")
                    ds.push_back(dateOf[r]);
            QCOMPARE(da, ds);
            // Dates must be in descending string order, read through reversed iterators.
            QVERIFY(std::is_sorted(da.rbegin(), da.rend()));
        }
        // Once the order is checked, both results are sorted and compared as whole sets of rows.
        std::sort(ra.begin(), ra.end());
        std::sort(rs.begin(), rs.end());
        QVERIFY2(ra == rs, qPrintable(fixture + ": " + query));
    }
}

QTEST_GUILESS_MAIN(AccessTwinTest)
#include "accesstwin_test.moc"
