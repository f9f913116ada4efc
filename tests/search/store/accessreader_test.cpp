/*
 * Checks readAccessMaindata against the mdb fixtures by turning each catalogue into per-record
 * byte arrays with recordsOf and comparing them cell by cell with a text dump parsed by readDump.
 * Other cases check that NULL and empty values stay apart, that relocated rows are all read even
 * if their order changes, and that an empty table gives zero rows. Damaged copies are written to a
 * temporary directory: truncated, overwritten or randomly altered. Each must fail with a message
 * that holds the path and the expected cause. Every fixture path is built on fixtureDir, so
 * ORLEMIS_FIXTURES must name the fixture tree at compile time.
 */
#include "search/store/accessreader.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>

using namespace orlemis::search;

namespace {

// The trailing slash lets callers append a bare file name.
const QString fixtureDir = QStringLiteral(ORLEMIS_FIXTURES "/mdb/");

// One record as the dumps show it: NULL and the empty text both as "".
using Record = std::array<QByteArray, Catalogue::ColumnCount>;

// Parses "#row <n> <column> <length>\n<bytes>\n" records.
QList<Record> readDump(const QString& name)
{
    QFile file(fixtureDir + name);
    // A missing fixture ends the whole test binary through qFatal instead of failing one case.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot open %s", qPrintable(file.fileName()));
    const QByteArray all = file.readAll();
    QList<Record> records;
    // pos is the byte offset of the next header; current starts at -1 so the first header always
    // opens a new record.
    qsizetype pos = 0;
    int current = -1;
    while (pos < all.size()) {
        // A header ends at the next newline; its payload of length bytes follows, then one
        // separating newline.
        const qsizetype eol = all.indexOf('\n', pos);
        const QList<QByteArray> head = all.mid(pos, eol - pos).split(' ');
        if (head.size() != 4 || head[0] != "#row")
            qFatal("bad dump header at %lld in %s", pos, qPrintable(name));
        const int row = head[1].toInt();
        const qsizetype length = head[3].toLongLong();
        // Adjacent headers with the same row number fill one record, so a row's columns must sit
        // together in the dump, and records keep dump order whatever the row numbers are.
        if (row != current) {
            // A fresh Record has every slot empty, so a column missing from the dump reads as
            // empty, the same as NULL.
            records.append(Record{});
            current = row;
        }
        // This order must match Catalogue::Column, because the index found here picks the array
        // slot that recordsOf fills from Column(c).
        static const QList<QByteArray> columns = {"subject", "htm", "content", "date"};
        const qsizetype column = columns.indexOf(head[2]);
        if (column < 0)
            qFatal("bad column %s", head[2].constData());
        // The payload is cut by its length, not at a newline, so payloads may contain newlines.
        records.last()[std::size_t(column)] = all.mid(eol + 1, length);
        // Example: a header ending at eol 20 with length 5 has its payload at 21..25 and a newline
        // at 26, so the next header starts at 20+1+5+1 = 27.
        pos = eol + 1 + length + 1;
    }
    return records;
}

// Reshapes the catalogue like the dump: a null Value leaves its slot empty, so NULL and empty text
// compare equal here and keepsNullDistinctFromEmpty checks the difference separately.
QList<Record> recordsOf(const Catalogue& catalogue)
{
    QList<Record> records;
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        Record r;
        for (int c = 0; c < Catalogue::ColumnCount; ++c) {
            const Catalogue::Value v = catalogue.value(i, Catalogue::Column(c));
            if (v)
                r[std::size_t(c)] = QByteArray(v->data(), qsizetype(v->size()));
        }
        records.append(r);
    }
    return records;
}

void compareRecords(const QList<Record>& actual, const QList<Record>& expected)
{
    // Counts are compared first. The first differing cell then makes QFAIL return from this
    // helper, reporting the 1-based record, the column name, both sizes and at most 60 leading
    // bytes read.
    QCOMPARE(actual.size(), expected.size());
    // Same column order as in readDump.
    static const char* names[] = {"subject", "htm", "content", "date"};
    for (qsizetype i = 0; i < actual.size(); ++i) {
        for (int c = 0; c < Catalogue::ColumnCount; ++c) {
            const QByteArray& a = actual[i][std::size_t(c)];
            const QByteArray& e = expected[i][std::size_t(c)];
            if (a != e) {
                QFAIL(qPrintable(QStringLiteral("record %1 column %2: %3 bytes read, %4 expected; read starts \"%5\"")
                                     .arg(i + 1)
                                     .arg(names[c])
                                     .arg(a.size())
                                     .arg(e.size())
                                     .arg(QString::fromUtf8(a.left(60)))));
            }
        }
    }
}

// Raw fixture bytes, copied and altered by the damage cases.
QByteArray fixtureBytes(const QString& name)
{
    QFile file(fixtureDir + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot open %s", qPrintable(file.fileName()));
    return file.readAll();
}

}  // namespace

class AccessReaderTest : public QObject {
    Q_OBJECT
private slots:
    void readsFixtures_data();
    void readsFixtures();
    void keepsNullDistinctFromEmpty();
    void readsRelocatedRowsAsSet();
    void readsEmptyTable();
    void rejectsDamagedFiles_data();
    void rejectsDamagedFiles();
    void survivesScrambledStructures();
    void reportsMissingFile();
};

void AccessReaderTest::readsFixtures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("dump");
    // Both basic files share one dump, so the format version must not change what is read.
    QTest::newRow("basic, Access 2000") << "maindata_basic.mdb" << "maindata_basic.expected.txt";
    QTest::newRow("basic, Access 2002/2003") << "maindata_basic_v2003.mdb" << "maindata_basic.expected.txt";
    QTest::newRow("edge values") << "maindata_edge.mdb" << "maindata_edge.expected.txt";
}

void AccessReaderTest::readsFixtures()
{
    QFETCH(QString, file);
    QFETCH(QString, dump);
    const auto result = readAccessMaindata(fixtureDir + file);
    // The ternary calls error() only when the read failed.
    QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error()));
    compareRecords(recordsOf(**result), readDump(dump));
}

void AccessReaderTest::keepsNullDistinctFromEmpty()
{
    // The dump shows NULL and "" alike; the catalogue must not.
    const auto result = readAccessMaindata(fixtureDir + "maindata_edge.mdb");
    QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error()));
    // The edge fixture must hold at least one NULL and at least one empty cell for this test to
    // pass.
    const Catalogue& cat = **result;
    int nulls = 0;
    int empties = 0;
    for (std::size_t i = 0; i < cat.size(); ++i) {
        for (int c = 0; c < Catalogue::ColumnCount; ++c) {
            const auto v = cat.value(i, Catalogue::Column(c));
            if (!v)
                ++nulls;
            else if (v->empty())
                ++empties;
        }
    }
    QVERIFY(nulls > 0);
    QVERIFY(empties > 0);
}

void AccessReaderTest::readsRelocatedRowsAsSet()
{
    const auto result = readAccessMaindata(fixtureDir + "maindata_overflow.mdb");
    QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error()));
    QList<Record> actual = recordsOf(**result);
    // Relocated rows may come back in another order, so rows are sorted by subject in byte order.
    // The expected dump must list its records in the same order.
    std::sort(actual.begin(), actual.end(), [](const Record& a, const Record& b) { return a[0] < b[0]; });
    compareRecords(actual, readDump("maindata_overflow.expected.txt"));
}

void AccessReaderTest::readsEmptyTable()
{
    const auto result = readAccessMaindata(fixtureDir + "maindata_empty.mdb");
    QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error()));
    // A readable file with an empty table is a success with zero rows, not an error.
    QCOMPARE((*result)->size(), std::size_t(0));
}

void AccessReaderTest::rejectsDamagedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("cause");  // a part of the message that names the cause

    // Damage is applied to copies, so each row of data gets its own altered bytes.
    const QByteArray basic = fixtureBytes("maindata_basic.mdb");
    const QByteArray overflow = fixtureBytes("maindata_overflow.mdb");
    const QByteArray edge = fixtureBytes("maindata_edge.mdb");

    QTest::newRow("zero bytes") << QByteArray() << QStringLiteral("已損壞");
    QTest::newRow("header only") << basic.left(20) << QStringLiteral("已損壞");
    // Sizes are counted in 4096-byte pages; ten pages plus 1000 bytes ends partway into a page.
    QTest::newRow("cut inside a page") << basic.left(4096 * 10 + 1000) << QStringLiteral("截斷");
    QTest::newRow("cut to two pages") << basic.left(4096 * 2) << QStringLiteral("已損壞");
    QTest::newRow("cut before the table's data") << basic.left(4096 * 26) << QStringLiteral("已損壞");
    QTest::newRow("cut inside a memo chain") << basic.left(4096 * 40) << QStringLiteral("截斷");
    QTest::newRow("cut before relocated rows") << overflow.left(4096 * 32) << QStringLiteral("截斷");
    QTest::newRow("cut in a long memo") << edge.left(4096 * 50) << QStringLiteral("截斷");

    // Overwrites the 15 header bytes from offset 4 and sets the version byte at 0x14, so the
    // reader must report the accdb format and not call the file damaged.
    QByteArray ace = basic;
    ace.replace(4, 15, "Standard ACE DB");
    ace[0x14] = 2;
    QTest::newRow("accdb header") << ace << QStringLiteral("accdb");
    QByteArray newer = basic;
    newer[0x14] = 3;
    QTest::newRow("newer version byte") << newer << QStringLiteral("不支援");
    QByteArray magic = basic;
    magic.replace(4, 15, "Something else!");
    QTest::newRow("header text overwritten") << magic << QStringLiteral("格式無法辨識");
    QByteArray pageType = basic;
    // Byte 0 is overwritten in the first page.
    pageType[0] = 7;
    QTest::newRow("first page type overwritten") << pageType << QStringLiteral("已損壞");

    QByteArray garbage(4096 * 8, '\0');
    // A fixed seed gives every run the same eight pages of garbage.
    QRandomGenerator rng(20240611);
    for (char& c : garbage)
        c = char(rng.bounded(256));
    QTest::newRow("random garbage") << garbage << QStringLiteral("格式無法辨識");
    QByteArray jetGarbage = garbage;
    // The first 32 bytes of a real file get past the header check, so the message names a
    // different cause than for plain garbage.
    jetGarbage.replace(0, 32, basic.left(32));
    QTest::newRow("random garbage behind a Jet header") << jetGarbage << QStringLiteral("已損壞");

    QByteArray zeroTable = basic;
    // Zeroes the 4096 bytes at page 27, which the row calls a data page of the table.
    zeroTable.replace(4096 * 27, 4096, QByteArray(4096, '\0'));
    QTest::newRow("data page zeroed") << zeroTable << QStringLiteral("只讀到");
    QByteArray lval = basic;
    lval.replace(4096 * 35, 4096, QByteArray(4096, '\0'));
    QTest::newRow("memo page zeroed") << lval << QStringLiteral("備忘");
}

void AccessReaderTest::rejectsDamagedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, cause);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Each case is written as jst.mdb in a fresh temporary directory, so the message must contain
    // that path.
    const QString path = dir.filePath(QStringLiteral("jst.mdb"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    const auto result = readAccessMaindata(path);
    QVERIFY(!result.ok());
    QVERIFY2(result.error().contains(path), qPrintable(result.error()));
    QVERIFY2(result.error().contains(cause), qPrintable(result.error()));
}

void AccessReaderTest::survivesScrambledStructures()
{
    // Bytes overwritten where the structures live (page headers, row offset tables, the
    // ends of pages where rows and their offset tables sit): the reader must either read
    // the file or fail with a message naming it, and never crash or read out of bounds
    // (run under a sanitizer to see the latter).
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("jst.mdb"));
    const QStringList names = {"maindata_basic.mdb", "maindata_edge.mdb", "maindata_overflow.mdb",
                               "maindata_basic_v2003.mdb"};
    // Fixed seed, so every run alters the same bytes.
    QRandomGenerator rng(77);
    int failures = 0;
    for (int round = 0; round < 120; ++round) {
        // Fixtures are used in turn, 30 rounds each over the 120 rounds.
        QByteArray bytes = fixtureBytes(names[round % names.size()]);
        const int pages = int(bytes.size() / 4096);
        const int changes = 1 + int(rng.bounded(6));
        for (int k = 0; k < changes; ++k) {
            // bounded(pages - 1) gives 0..pages-2, so page is 1..pages-1 and page 0 is never
            // touched; with 40 pages, 1..39.
            const int page = 1 + int(rng.bounded(pages - 1));
            const bool atEnd = rng.bounded(2) == 1;
            // Either one of the first 64 bytes of the page or, at the end, offsets 4032..4095.
            const int offset = atEnd ? 4096 - 1 - int(rng.bounded(64)) : int(rng.bounded(64));
            bytes[page * 4096 + offset] = char(rng.bounded(256));
        }
        QFile file(path);
        // Truncate stops a shorter fixture from keeping the tail of a longer one written in an
        // earlier round.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        const auto result = readAccessMaindata(path);
        if (!result.ok()) {
            ++failures;
            QVERIFY2(result.error().contains(path), qPrintable(result.error()));
        }
    }
    // Most of these changes hit something the reader checks.
    QVERIFY(failures > 0);
}

void AccessReaderTest::reportsMissingFile()
{
    const QString path = fixtureDir + "no_such_store.mdb";
    const auto result = readAccessMaindata(path);
    QVERIFY(!result.ok());
    QVERIFY(result.error().contains(path));
}

// Runs without a GUI application; the moc include is needed because the Q_OBJECT class is declared
// in this .cpp.
QTEST_GUILESS_MAIN(AccessReaderTest)
#include "accessreader_test.moc"
