// The benchmark's peers on a small store: each one's rows against our matcher's, so that a
// query the peer gets wrong (a regex metacharacter left bare, a short keyword the trigram
// index drops, a class read another way) shows here rather than as a "NO" in a long run.
// The unigram peer may find more rows, but only those its phrases find across punctuation
// or a line break, and the case lists them.

#include <peers.h>

#include "search/store/catalogue.h"
#include "search/query/likepattern.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace orlemis;
using search::Catalogue;

namespace {

// Record n is ("s<n>", "h<n>", date, content); one has no content at all.
const std::vector<std::optional<std::string>> contents = {
    "春風，落花",           // 0: a punctuation mark between the keywords' characters
    "春風落花",             // 1
    "黃河遠上白雲間\n明月",  // 2
    "山中水 abxc",          // 3
    "ab.c [x] AB",          // 4
    std::nullopt,           // 5
    "明\n月",               // 6: a line break inside 明月
};

Catalogue fixture()
{
    Catalogue c;
    for (std::size_t n = 0; n < contents.size(); ++n) {
        const std::string subject = "s" + std::to_string(n), htm = "h" + std::to_string(n);
        const std::string date = "2020-01-0" + std::to_string(n + 1) + " 00:00:00";
        const Catalogue::Value content =
            contents[n] ? Catalogue::Value(std::string_view(*contents[n])) : Catalogue::Value();
        c.append(std::string_view(subject), std::string_view(htm), content, std::string_view(date));
    }
    return c;
}

std::set<int> recordsOf(const bench::RowList& rows)
{
    std::set<int> records;
    for (const auto& row : rows)
        records.insert(std::stoi(row.first.substr(1)));
    return records;
}

// What our search answers: every keyword (or any) matched as %keyword% by our like.
std::set<int> ours(const QStringList& keywords, bool any)
{
    std::set<int> records;
    for (std::size_t n = 0; n < contents.size(); ++n) {
        if (!contents[n])
            continue;
        int matched = 0;
        for (const QString& k : keywords)
            matched += search::JetPattern("%" + k.toStdString() + "%").matches(*contents[n]) ? 1 : 0;
        if (any ? matched > 0 : matched == keywords.size())
            records.insert(int(n));
    }
    return records;
}

}  // namespace

class PeersTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_db = std::make_unique<bench::PeerDatabase>(m_catalogue, m_dir.filePath(QStringLiteral("peers.db")));
        m_peers.push_back(bench::unigramPeer(*m_db, QString()));
        m_peers.push_back(bench::trigramPeer(*m_db, QString()));
        const QString rg = QStandardPaths::findExecutable(QStringLiteral("rg"));
        m_hasRipgrep = !rg.isEmpty();
        if (!m_hasRipgrep)
            qInfo("rg is not installed: its peer is left out");
        else
            m_peers.push_back(bench::ripgrepPeer(
                m_catalogue, bench::exportRecordLines(m_catalogue, m_dir.filePath(QStringLiteral("records.txt"))),
                rg));
    }

    void rowsAgreeWithOurs_data()
    {
        QTest::addColumn<QStringList>("keywords");
        QTest::addColumn<bool>("any");
        QTest::addColumn<QString>("expressedBy");
        QTest::addColumn<QList<int>>("unigramExtra");  // the rows it finds beyond ours
        const QString all = QStringLiteral("unigram trigram rg");
        QTest::newRow("two characters: under the trigram key") << QStringList{"風落"} << false << all << QList<int>{0};
        QTest::newRow("a trigram key") << QStringList{"黃河遠上"} << false << all << QList<int>{};
        QTest::newRow("every keyword") << QStringList{"春風", "落花"} << false << all << QList<int>{};
        QTest::newRow("an indexed and a short keyword") << QStringList{"白雲間", "明月"} << false << all << QList<int>{};
        QTest::newRow("any keyword, one across a line break") << QStringList{"明月", "山中"} << true << all << QList<int>{6};
        QTest::newRow("any keyword, all indexed") << QStringList{"黃河遠", "春風落"} << true << all << QList<int>{0};
        QTest::newRow("Latin letters in either case") << QStringList{"Ab"} << false << all << QList<int>{};
        QTest::newRow("a dot is a dot") << QStringList{"b.c"} << false << all << QList<int>{};
        QTest::newRow("one character of any") << QStringList{"山_水"} << false << "trigram rg" << QList<int>{};
        QTest::newRow("a run of any") << QStringList{"春%花"} << false << "trigram rg" << QList<int>{};
        QTest::newRow("a class") << QStringList{"[江河]"} << false << "rg" << QList<int>{};
        QTest::newRow("a negated range") << QStringList{"[!a-z]c"} << false << "rg" << QList<int>{};
        QTest::newRow("a [ without its ]") << QStringList{"[x"} << false << "rg" << QList<int>{};
        QTest::newRow("nowhere") << QStringList{"龍蝦"} << false << all << QList<int>{};
    }

    void rowsAgreeWithOurs()
    {
        QFETCH(QStringList, keywords);
        QFETCH(bool, any);
        QFETCH(QString, expressedBy);
        QFETCH(QList<int>, unigramExtra);
        bench::PeerQuery query;
        for (const QString& k : keywords)
            query.keywords.push_back(k.toStdString());
        query.any = any;
        const std::set<int> expected = ours(keywords, any);
        QStringList expressed;
        for (const auto& peer : m_peers) {
            const std::optional<bench::PeerCommand> command = peer->express(query);
            if (!command)
                continue;
            expressed << peer->name();
            std::set<int> wanted = expected;
            if (peer->mayFindMore())
                wanted.insert(unigramExtra.begin(), unigramExtra.end());
            const std::set<int> found = recordsOf(peer->rows(*command));
            if (found != wanted)
                qWarning().noquote() << peer->name() << "finds" << QList<int>(found.begin(), found.end()) << "for"
                                     << QString::fromStdString(command->sql) << command->processArgs;
            QCOMPARE(found, wanted);
        }
        QStringList wantedPeers = expressedBy.split(QLatin1Char(' '));
        if (!m_hasRipgrep)
            wantedPeers.removeAll(QStringLiteral("rg"));
        QCOMPARE(expressed, wantedPeers);
    }

private:
    Catalogue m_catalogue = fixture();
    QTemporaryDir m_dir;
    std::unique_ptr<bench::PeerDatabase> m_db;
    std::vector<std::unique_ptr<bench::Peer>> m_peers;
    bool m_hasRipgrep = false;
};

QTEST_GUILESS_MAIN(PeersTest)
#include "peers_test.moc"
