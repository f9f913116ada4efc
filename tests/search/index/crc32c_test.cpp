#include "search/index/crc32c.h"

#include <QTest>

#include <string>
#include <vector>

using namespace orlemis::search;

// CRC-32C against published check values, in pieces of every length (the instruction path
// takes eight bytes at a time and the rest one by one), and the cache files' checksum
// pinned to the values the files on disk were written with.
class Crc32cTest : public QObject {
    Q_OBJECT
private slots:
    void knownValues_data();
    void knownValues();
    void piecesChain();
    void quartersKeepTheirValues_data();
    void quartersKeepTheirValues();
};

namespace {

std::string run(int from, int to)  // from, from +- 1, ..., to
{
    std::string s;
    for (int v = from;; v += from < to ? 1 : -1) {
        s.push_back(char(v));
        if (v == to)
            return s;
    }
}

// `n` bytes of a pattern that does not repeat within a word or a quarter.
std::vector<unsigned char> pattern(std::size_t n)
{
    std::vector<unsigned char> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<unsigned char>((i * 131) ^ (i >> 8));
    return out;
}

}  // namespace

void Crc32cTest::knownValues_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<quint32>("crc");
    const auto row = [](const char* name, const std::string& s, quint32 crc) {
        QTest::newRow(name) << QByteArray(s.data(), qsizetype(s.size())) << crc;
    };
    row("check value", "123456789", 0xE3069283u);
    row("empty", "", 0u);
    // The iSCSI test vectors: 32 bytes each.
    row("32 zeros", std::string(32, '\0'), 0x8A9136AAu);
    row("32 ones", std::string(32, '\xff'), 0x62A8AB43u);
    row("ascending", run(0, 31), 0x46DD794Eu);
    row("descending", run(31, 0), 0x113FDB5Cu);
}

void Crc32cTest::knownValues()
{
    QFETCH(QByteArray, data);
    QFETCH(quint32, crc);
    QCOMPARE(crc32c(std::string_view(data.constData(), std::size_t(data.size()))), crc);
}

void Crc32cTest::piecesChain()
{
    // Every split point, from every start (unaligned too), gives the CRC of the whole.
    const std::vector<unsigned char> data = pattern(40);
    for (std::size_t from = 0; from < 9; ++from) {
        const std::size_t size = data.size() - from;
        const std::uint32_t whole = crc32cUpdate(~0u, data.data() + from, size);
        for (std::size_t cut = 0; cut <= size; ++cut) {
            const std::uint32_t head = crc32cUpdate(~0u, data.data() + from, cut);
            QCOMPARE(crc32cUpdate(head, data.data() + from + cut, size - cut), whole);
        }
    }
}

void Crc32cTest::quartersKeepTheirValues_data()
{
    QTest::addColumn<qulonglong>("size");
    QTest::addColumn<qulonglong>("checksum");
    QTest::newRow("empty") << 0ull << 0x0ull;
    QTest::newRow("shorter than four words: all on the last") << 31ull << 0x332766f40000001full;
    QTest::newRow("four words") << 32ull << 0x7c9ed44addd09969ull;
    QTest::newRow("and one byte over") << 33ull << 0x1f7db15cddd09968ull;
    QTest::newRow("a thousand") << 1000ull << 0x185899f8a0ee9b22ull;
    QTest::newRow("quarters on two threads") << ((1ull << 22) + 37) << 0x4eb9473a9d4bb9eeull;
}

void Crc32cTest::quartersKeepTheirValues()
{
    QFETCH(qulonglong, size);
    QFETCH(qulonglong, checksum);
    const std::vector<unsigned char> data = pattern(std::size_t(size));
    QCOMPARE(qulonglong(crc32cQuarters(data.data(), data.size())), checksum);
}

QTEST_GUILESS_MAIN(Crc32cTest)
#include "crc32c_test.moc"
