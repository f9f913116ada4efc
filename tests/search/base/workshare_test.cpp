// Work shared among threads: the split into parts of about equal bytes, and the parts run at
// once, on this thread when no other can be started.

#include "search/base/workshare.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

using namespace orlemis::search;

Q_DECLARE_METATYPE(std::vector<std::uint64_t>)

namespace {

std::vector<std::size_t> split(const std::vector<std::uint64_t>& bytes, int parts, std::uint64_t minPartBytes = 0)
{
    return splitByBytes(bytes.size(), parts, [&](std::size_t i) { return bytes[i]; }, minPartBytes);
}

// A starter that starts `allowed` threads, then fails as a system out of threads does.
struct FailingStarter {
    int allowed;
    std::shared_ptr<std::atomic<int>> started = std::make_shared<std::atomic<int>>(0);
    std::thread operator()(std::function<void()> part) const
    {
        if (started->load() >= allowed)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        ++*started;
        return std::thread(std::move(part));
    }
};

}  // namespace

class WorkShareTest : public QObject {
    Q_OBJECT
private slots:
    void splits_data();
    void splits();
    void randomSplitsCoverEveryItemOnceAndBalance();
    void partsRunOnceEach_data();
    void partsRunOnceEach();
    void failurePassesToTheCaller();
    void threadCounts();
};

void WorkShareTest::splits_data()
{
    QTest::addColumn<std::vector<std::uint64_t>>("bytes");
    QTest::addColumn<int>("parts");
    QTest::addColumn<qulonglong>("minPartBytes");
    QTest::addColumn<std::vector<std::size_t>>("bounds");

    using B = std::vector<std::uint64_t>;
    using P = std::vector<std::size_t>;
    QTest::newRow("no items") << B{} << 4 << 0ULL << P{0};
    QTest::newRow("one thread") << B{5, 1, 9} << 1 << 0ULL << P{0, 3};
    QTest::newRow("no threads asked: one part") << B{5, 1, 9} << 0 << 0ULL << P{0, 3};
    QTest::newRow("even") << B{1, 1, 1, 1} << 2 << 0ULL << P{0, 2, 4};
    QTest::newRow("one large item alone") << B{8, 1, 1, 1, 5} << 2 << 0ULL << P{0, 1, 5};
    QTest::newRow("large item last") << B{1, 1, 1, 1, 8} << 2 << 0ULL << P{0, 4, 5};
    QTest::newRow("a large item takes two shares") << B{100, 1, 1} << 3 << 0ULL << P{0, 1, 2, 3};
    QTest::newRow("more threads than items: no empty part") << B{1, 1, 1} << 4 << 0ULL << P{0, 1, 2, 3};
    QTest::newRow("one item, many threads") << B{100} << 8 << 0ULL << P{0, 1};
    QTest::newRow("smallest part keeps parts few") << B{1, 1, 1, 1} << 4 << 2ULL << P{0, 2, 4};
    QTest::newRow("too little for a second part") << B{1, 1, 1} << 4 << 100ULL << P{0, 3};
    QTest::newRow("items of no bytes split by count") << B{0, 0, 0, 0} << 2 << 0ULL << P{0, 2, 4};
    QTest::newRow("empty items at the end stay in the last part") << B{4, 4, 0, 0} << 2 << 0ULL << P{0, 1, 4};
}

void WorkShareTest::splits()
{
    QFETCH(std::vector<std::uint64_t>, bytes);
    QFETCH(int, parts);
    QFETCH(qulonglong, minPartBytes);
    QFETCH(std::vector<std::size_t>, bounds);
    QCOMPARE(split(bytes, parts, minPartBytes), bounds);
}

// Bounds run from 0 to n, rising, so the parts take every item once and in order; no part
// holds more than its share of the bytes by more than two items.
void WorkShareTest::randomSplitsCoverEveryItemOnceAndBalance()
{
    QRandomGenerator random(26);
    for (int round = 0; round < 500; ++round) {
        std::vector<std::uint64_t> bytes(random.bounded(0, 60));
        std::uint64_t largest = 0;
        std::uint64_t total = 0;
        for (std::uint64_t& b : bytes) {
            b = random.bounded(5) == 0 ? random.bounded(10000) : random.bounded(100);
            largest = std::max(largest, b);
            total += b;
        }
        const int parts = random.bounded(1, 10);
        const std::vector<std::size_t> bounds = split(bytes, parts);
        const QString seen = QString("round %1: %2 items, %3 parts").arg(round).arg(bytes.size()).arg(parts);
        QVERIFY2(bounds.front() == 0 && bounds.back() == bytes.size(), qPrintable(seen));
        QVERIFY2(bounds.size() - 1 <= std::size_t(parts), qPrintable(seen));
        for (std::size_t p = 0; p + 1 < bounds.size(); ++p) {
            QVERIFY2(bounds[p] < bounds[p + 1], qPrintable(seen));
            std::uint64_t sum = 0;
            for (std::size_t i = bounds[p]; i < bounds[p + 1]; ++i)
                sum += bytes[i];
            QVERIFY2(sum <= total / std::min(std::size_t(parts), bytes.size()) + 2 * largest, qPrintable(seen));
        }
    }
}

void WorkShareTest::partsRunOnceEach_data()
{
    QTest::addColumn<int>("threadsThatStart");
    QTest::newRow("every thread starts") << 100;
    QTest::newRow("no thread starts") << 0;
    QTest::newRow("the third part's thread fails") << 1;
}

// Every item is worked on once, whether its part ran on a thread of its own or, when that
// thread could not start, on the calling thread.
void WorkShareTest::partsRunOnceEach()
{
    QFETCH(int, threadsThatStart);
    const std::vector<std::size_t> bounds{0, 3, 4, 9, 10};
    std::vector<std::atomic<int>> visits(10);
    std::vector<std::thread::id> ranOn(4);
    const FailingStarter starter{threadsThatStart};
    runParts(
        bounds,
        [&](std::size_t first, std::size_t last) {
            for (std::size_t i = first; i < last; ++i)
                ++visits[i];
            ranOn[std::size_t(std::find(bounds.begin(), bounds.end(), first) - bounds.begin())] =
                std::this_thread::get_id();
        },
        starter);
    for (std::size_t i = 0; i < visits.size(); ++i)
        QCOMPARE(visits[i].load(), 1);
    QCOMPARE(ranOn[0], std::this_thread::get_id());
    for (std::size_t p = 1; p < ranOn.size(); ++p)
        QCOMPARE(ranOn[p] == std::this_thread::get_id(), int(p) > threadsThatStart);

    // No items: no work and no thread; one part: no thread either.
    int calls = 0;
    runParts({0}, [&](std::size_t, std::size_t) { ++calls; }, starter);
    runOnThreads(1, [&](int t) { calls += 10 + t; }, FailingStarter{0});
    QCOMPARE(calls, 10);
}

// What a part throws reaches the caller once every part has ended, from a thread or not.
void WorkShareTest::failurePassesToTheCaller()
{
    for (int threadsThatStart : {100, 0}) {
        std::atomic<int> ended = 0;
        bool thrown = false;
        try {
            runOnThreads(
                4,
                [&](int t) {
                    if (t == 2)
                        throw std::runtime_error("part 2");
                    ++ended;
                },
                FailingStarter{threadsThatStart});
        } catch (const std::runtime_error& e) {
            thrown = QByteArray(e.what()) == "part 2";
        }
        QVERIFY(thrown);
        QCOMPARE(ended.load(), 3);
    }
}

void WorkShareTest::threadCounts()
{
    const int machine = int(std::max(std::thread::hardware_concurrency(), 1u));
    QCOMPARE(threadCount(3), 3);
    QCOMPARE(threadCount(3, 2), 3);  // the ceiling is for the machine's own count
    QCOMPARE(threadCount(100), MostThreads);
    QCOMPARE(threadCount(-1, 1), 1);
    QCOMPARE(threadCount(), std::min(machine, MostThreads));
    QCOMPARE(threadCount(0, 2), std::min(machine, 2));
}

QTEST_GUILESS_MAIN(WorkShareTest)
#include "workshare_test.moc"
