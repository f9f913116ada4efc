#include "search/index/contentindexformat.h"

#include <QTest>

#include <vector>

using namespace orlemis::search::indexformat;

// A key's list written as the build writes it and read back as the lookups read it, with
// junk after it: the reader must give back the same blocks and stop at the list's end.
class ContentIndexFormatTest : public QObject {
    Q_OBJECT
private slots:
    void listRoundTrips_data();
    void listRoundTrips();
};

using Blocks = std::vector<std::uint32_t>;
Q_DECLARE_METATYPE(Blocks)

namespace {

Blocks run(std::uint32_t from, std::uint32_t to)
{
    Blocks out;
    for (std::uint32_t b = from; b < to; ++b)
        out.push_back(b);
    return out;
}

}  // namespace

void ContentIndexFormatTest::listRoundTrips_data()
{
    QTest::addColumn<Blocks>("blocks");
    QTest::addColumn<quint64>("blockCount");
    QTest::addColumn<bool>("bitmapsAllowed");
    QTest::addColumn<bool>("bitmap");
    QTest::addColumn<QByteArray>("encoded");  // key gap 5, header, list; empty: not compared
    QTest::newRow("gaps, as the layout comment shows") << Blocks{3, 4, 9} << 100ull << true << false
                                                       << QByteArray("\x05\x06\x03\x00\x04", 5);
    QTest::newRow("a bitmap, as the layout comment shows") << run(0, 8) << 8ull << true << true
                                                           << QByteArray("\x05\x11\xff", 3);
    QTest::newRow("only the first block") << Blocks{0} << 100ull << true << false << QByteArray();
    QTest::newRow("only the last block") << Blocks{999} << 1000ull << true << false << QByteArray();
    // Gaps of 127 and 128 (one varint byte, then two), 16383 and 16384 (two, then three).
    QTest::newRow("gaps across varint byte boundaries")
        << Blocks{127, 255, 384, 16768, 33153} << 40000ull << true << false << QByteArray();
    QTest::newRow("a bitmap whose last byte is partly used") << run(0, 13) << 13ull << true << true << QByteArray();
    QTest::newRow("a bitmap over many words, holes in it")
        << Blocks{0, 1, 2, 3, 5, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 63, 64, 65, 70}
        << 72ull << true << true << QByteArray();
    QTest::newRow("dense, bitmaps not allowed: gaps") << run(0, 20) << 20ull << false << false << QByteArray();
}

void ContentIndexFormatTest::listRoundTrips()
{
    QFETCH(Blocks, blocks);
    QFETCH(quint64, blockCount);
    QFETCH(bool, bitmapsAllowed);
    QFETCH(bool, bitmap);
    QFETCH(QByteArray, encoded);

    // Written in two passes, as the build does: the gaps counted, then the list filled.
    std::uint64_t gaps = 0;
    std::uint32_t last = NoBlock;
    for (std::uint32_t b : blocks) {
        gaps += gapBytes(last, b);
        last = b;
    }
    const EntryShape shape = entryShape(gaps, blockCount, bitmapsAllowed);
    QCOMPARE(shape.bitmap(), bitmap);
    std::vector<unsigned char> bytes(64 + shape.payload, 0);
    unsigned char* out = putEntryHead(bytes.data(), 5, shape);
    unsigned char* const list = out;
    if (shape.bitmap()) {
        for (std::uint32_t b : blocks)
            setBit(list, b);
        out += shape.payload;
    } else {
        last = NoBlock;
        for (std::uint32_t b : blocks) {
            out = putGap(out, last, b);
            last = b;
        }
        QCOMPARE(std::uint64_t(out - list), shape.payload);
    }
    const std::size_t size = std::size_t(out - bytes.data());
    if (!encoded.isEmpty())
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(size)), encoded);
    // Junk after the entry: varint bytes that would run on, and set bits.
    const unsigned char junk[] = {0x80, 0xff, 0x01, 0x83, 0x7f, 0xff, 0xff, 0xff, 0xff};
    std::copy(std::begin(junk), std::end(junk), bytes.begin() + std::ptrdiff_t(size));
    const unsigned char* end = bytes.data() + size + sizeof junk;

    const unsigned char* p = bytes.data();
    Entry entry;
    QVERIFY(readEntry(p, end, blockCount, entry));
    QCOMPARE(std::size_t(p - bytes.data()), size);
    QCOMPARE(entry.keyGap, std::uint64_t(5));
    QCOMPARE(entry.bitmap, bitmap);
    QCOMPARE(entry.weight, std::size_t(gaps));
    Blocks read;
    forEachBlock(entry, blockCount, [&](std::uint64_t b) { read.push_back(std::uint32_t(b)); });
    QCOMPARE(read, blocks);

    // Cut anywhere short of its end, the entry does not fit.
    for (std::size_t cut = 0; cut < size; ++cut) {
        const unsigned char* q = bytes.data();
        QVERIFY2(!readEntry(q, bytes.data() + cut, blockCount, entry), qPrintable(QString::number(cut)));
    }
}

QTEST_GUILESS_MAIN(ContentIndexFormatTest)
#include "contentindexformat_test.moc"
