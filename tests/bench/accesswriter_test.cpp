// The benchmark's Access writer against the program's Access reader: rows written into an
// Access 2000 file read back exactly, which also gives the reader a fixture with memo
// chains, shared long-value pages, inline memos and many data pages.

#include <accesswriter.h>

#include "search/store/accessreader.h"
#include "search/store/catalogue.h"
#include "search/base/messages.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace orlemis;
using search::Catalogue;

namespace {

using Row = std::vector<std::optional<std::string>>;

const QString templatePath = QStringLiteral(ORLEMIS_FIXTURES "/mdb/maindata_empty.mdb");

Catalogue catalogueOf(const std::vector<Row>& rows)
{
    Catalogue c;
    for (const Row& r : rows) {
        Catalogue::Value v[4];
        for (int i = 0; i < 4; ++i) {
            if (r[std::size_t(i)])
                v[i] = std::string_view(*r[std::size_t(i)]);
        }
        c.append(v[0], v[1], v[2], v[3]);
    }
    return c;
}

std::string repeat(const std::string& piece, std::size_t times)
{
    std::string s;
    for (std::size_t i = 0; i < times; ++i)
        s += piece;
    return s;
}

}  // namespace

class AccessWriterTest : public QObject {
    Q_OBJECT
private slots:
    void readsBackExactly();
    void refusesValuesTheTableCannotHold_data();
    void refusesValuesTheTableCannotHold();
    void readerReportsStoreTooLargeForMemory();
};

void AccessWriterTest::readsBackExactly()
{
    const std::string nonBmp = "𠀋𡃁𨋢";
    std::vector<Row> rows = {
        // A chained memo over 64 KB with characters outside the BMP and line feeds.
        {"傷寒論 " + nonBmp, "docs\\a.htm", repeat("太陽之為病，脈浮" + nonBmp + "\r\n", 3000), "1850-06-15 12:30:45"},
        // NULL in every column, then empty texts.
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"", "", "", "1899-12-30 00:00:00"},
        // One byte per character (the compressed form), short enough to stay inline.
        {"plain", "x.htm", "ASCII memo \xC3\xBF", "1899-12-29 06:00:00"},
        // A long value on one page, shared with the next row's.
        {repeat("金", 255), "docs\\b.htm", repeat("匱", 1500), "0100-01-01 00:00:00"},
        {"b", std::nullopt, repeat("要略", 200), "9999-12-31 23:59:59"},
        // Exactly at and just past the inline limit (64 bytes of UTF-16).
        {"c", "c.htm", repeat("方", 32), "2038-01-19 03:14:07"},
        {"d", "d.htm", repeat("方", 33), std::nullopt},
    };
    // Enough small rows for several data pages.
    for (int i = 0; i < 700; ++i)
        rows.push_back({"第" + std::to_string(i) + "條", "docs\\" + std::to_string(i) + ".htm",
                        repeat("證", std::size_t(i % 50)), "2001-02-03 04:05:06"});

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("jst.mdb"));
    const Catalogue written = catalogueOf(rows);
    const search::Status status = bench::writeAccessStore(templatePath, written, out);
    QVERIFY2(status.ok(), qPrintable(status.error()));

    const auto read = search::readAccessMaindata(out);
    QVERIFY2(read.ok(), read.ok() ? "" : qPrintable(read.error()));
    const Catalogue& back = **read;
    QCOMPARE(back.size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < Catalogue::ColumnCount; ++c) {
            const Catalogue::Value got = back.value(r, Catalogue::Column(c));
            const std::optional<std::string>& want = rows[r][std::size_t(c)];
            QVERIFY2(got.has_value() == want.has_value() && (!got || *got == *want),
                     qPrintable(QStringLiteral("record %1 column %2").arg(r).arg(c)));
        }
    }
}

void AccessWriterTest::refusesValuesTheTableCannotHold_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("date");
    QTest::newRow("subject of 256 characters") << QString(256, QChar(0x91AB)) << "2001-01-01 00:00:00";
    QTest::newRow("date in another form") << "a" << "2001/01/01";
    QTest::newRow("date out of range") << "a" << "2001-13-01 00:00:00";
}

void AccessWriterTest::refusesValuesTheTableCannotHold()
{
    QFETCH(QString, subject);
    QFETCH(QString, date);
    QTemporaryDir dir;
    const Catalogue rows = catalogueOf({{subject.toStdString(), "x.htm", "y", date.toStdString()}});
    QVERIFY(!bench::writeAccessStore(templatePath, rows, dir.filePath(QStringLiteral("jst.mdb"))).ok());
}

// Runs `body` in a child process and returns its exit code, or -1 when it did not exit.
int exitCodeInChild(const std::function<int()>& body)
{
    const pid_t child = fork();
    if (child == 0) {
        // The test framework's crash handler would start a debugger: let a crash be one.
        for (const int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGALRM})
            std::signal(sig, SIG_DFL);
        alarm(60);  // an uncaught failure can also hang the child instead of ending it
        _exit(body());
    }
    int wstatus = 0;
    if (child < 0 || waitpid(child, &wstatus, 0) != child || !WIFEXITED(wstatus))
        return -1;
    return WEXITSTATUS(wstatus);
}

// A store whose texts do not fit in the memory left gives the content store message for a
// store too large, not a crash: the read runs in a child process whose address space is
// given a data limit a little above what it already uses. The store is written in another child, so
// the heap its rows took is not there to be reused.
void AccessWriterTest::readerReportsStoreTooLargeForMemory()
{
#if defined(__SANITIZE_ADDRESS__)
#define ORLEMIS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORLEMIS_ASAN 1
#endif
#endif
#ifdef ORLEMIS_ASAN
    // AddressSanitizer's operator new ends the process when memory runs out instead of
    // throwing std::bad_alloc, so the failure this test looks for cannot happen there.
    QSKIP("built with AddressSanitizer: running out of memory ends the process instead of throwing");
#endif
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("jst.mdb"));
    const int written = exitCodeInChild([&] {
        Catalogue rows;  // 48 MB of UTF-8
        const std::string content = repeat("醫", 20000);
        for (int i = 0; i < 800; ++i)
            rows.append("a", "b.htm", content, "2001-01-01 00:00:00");
        return bench::writeAccessStore(templatePath, rows, out).ok() ? 0 : 1;
    });
    QCOMPARE(written, 0);

    const int read = exitCodeInChild([&] {
        // The data limit counts writable private memory only, not address space merely
        // reserved (as the allocator does for other threads' arenas).
        long dataKb = 0;
        if (FILE* status = std::fopen("/proc/self/status", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, status)) {
                if (std::sscanf(line, "VmData: %ld kB", &dataKb) == 1)
                    break;
            }
            std::fclose(status);
        }
        const rlim_t cap = rlim_t(dataKb) * 1024 + 8 * 1024 * 1024;
        const rlimit limit{cap, cap};
        if (dataKb == 0 || setrlimit(RLIMIT_DATA, &limit) != 0)
            return 3;
        const auto result = search::readAccessMaindata(out);
        if (result.ok())
            return 1;
        return result.error() == search::messages::storeTooLarge(out) ? 0 : 2;
    });
    QVERIFY2(read != -1, "the reader crashed or hung when memory ran out");
    QCOMPARE(read, 0);
    QVERIFY(search::readAccessMaindata(out).ok());  // it reads when memory suffices
}

QTEST_GUILESS_MAIN(AccessWriterTest)
#include "accesswriter_test.moc"
