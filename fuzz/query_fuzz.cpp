// The query language end to end: any query box text -> buildQuery -> the statement run
// through a Connection on a small store. The statement runs (or is refused with the
// statement message, never a crash), and its rows are the ones a slow reference
// evaluator finds: every keyword (mod3, mod3a) or any keyword (mod4) found by
// like '%keyword%' in a non-NULL content, all records for "mod1" and for "-" alone;
// ordered newest first except in mod4, records of the same date in any order. The rows
// (and their order) are also the same through the index, through the scan, and through
// the SQL engine, which answers the statement without its plan.
#include "reference.h"
#include <support/storefixture.h>

#include "search/engine/connection.h"
#include "search/store/connstring.h"
#include "search/index/contentindex.h"
#include "search/index/storeindex.h"
#include "search/query/querybuilder.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <vector>

using namespace orlemis::search;
using orlemis::testing::StoreRow;

namespace {

const std::vector<StoreRow>& storeRows()
{
    static const std::vector<StoreRow> rows = {
        {"r0", "a.htm", "病人發熱頭痛，惡寒。", "2020-05-01 08:00:00"},
        {"r1", "b.htm", "Fever and HEADACHE; it's 5% [x] _y_", "2021-01-01 00:00:00"},
        {"r2", "c.htm", std::nullopt, "2019-01-01 00:00:00"},
        {"r3", "d.htm", "", "2018-01-01 00:00:00"},
        {"r4", "e.htm", "發熱而渴 ÉCOLE école Straße ſ İi", "2020-05-01 08:00:00"},
        {"r5", "f.htm", "𠀀𠀁 supplementary 中\u3000文 'quoted' \"double\"", std::nullopt},
        {"r6", "g.htm", "a-b a--b &chr(39)& ;select; -- /* */ \\ ' ''", "2020-05-01 08:00:00"},
        {"r7", "h.htm", "桂枝湯 麻黃湯 小柴胡湯 %%% ___ [[[ ]]] !!!", "2022-12-31 23:59:59"},
        {"r8", "i.htm", "發熱", std::nullopt},
        {"r9", "j.htm", "Ａｂｃ ＡＢＣ abc ABC ÀÁÂ àáâ", "2018-01-01 00:00:00"},
    };
    return rows;
}

[[noreturn]] void fail(const char* what, const QString& query)
{
    std::fprintf(stderr, "%s\nquery: %s\n", what, query.toUtf8().constData());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    static Connection* connection = [] {
        if (!orlemis::testing::writeStoreRows(dir.path(), storeRows()))
            std::abort();
        auto* c = new Connection;
        if (!c->open(buildConnString(dir.path())))
            std::abort();
        // Blocks of a few bytes, so pairs fall across their boundaries.
        publishIndex(c->catalogue(), ContentIndex::build(*c->catalogue(), 3));
        return c;
    }();

    const QString typed = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const BuiltQuery query = buildQuery(typed);
    const Result<std::shared_ptr<const ResultRows>> result = connection->execute(query.sqlText);
    if (!result) {
        if (!result.error().startsWith(QStringLiteral("查詢無法執行")))
            fail("refused without the statement message", typed);
        fail(("statement refused: " + result.error().toStdString()).c_str(), typed);
    }

    auto sameRows = [&](const ResultRows& a, const ResultRows& b) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a.subjectUtf8(i) != b.subjectUtf8(i) || a.htmUtf8(i) != b.htmUtf8(i))
                return false;
        return true;
    };
    for (const Connection::Engine engine : {Connection::Engine::Scan, Connection::Engine::Sql}) {
        const Result<std::shared_ptr<const ResultRows>> other = connection->execute(query.sqlText, engine);
        if (!other || !sameRows(**other, **result))
            fail(engine == Connection::Engine::Sql ? "the SQL engine gives other rows" : "the scan gives other rows",
                 typed);
    }

    // The reference: keywords straight from the trimmed text.
    QString keywordText = query.trimmed;
    const bool anyMode = keywordText.startsWith(u'+');
    if (keywordText.startsWith(u'-') || anyMode)
        keywordText.remove(0, 1);
    std::vector<QByteArray> patterns;
    if (!keywordText.isEmpty()) {
        for (const QString& k : keywordText.split(u' '))
            patterns.push_back(("%" + k + "%").toUtf8());
    }
    const bool listAll = query.trimmed.isEmpty();

    std::vector<std::size_t> expected;
    const auto& rows = storeRows();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        bool in;
        if (listAll) {
            in = true;
        } else if (anyMode) {
            in = false;
            for (const QByteArray& p : patterns)
                in = in || (rows[r].content && orlemis::fuzz::ReferenceLike(p.toStdString()).matches(rows[r].content->toStdString()));
        } else {
            in = true;
            for (const QByteArray& p : patterns)
                in = in && rows[r].content && orlemis::fuzz::ReferenceLike(p.toStdString()).matches(rows[r].content->toStdString());
        }
        if (in)
            expected.push_back(r);
    }

    // Rows by subject (unique per record).
    std::vector<std::size_t> got;
    const ResultRows& resultRows = **result;
    for (std::size_t i = 0; i < resultRows.size(); ++i) {
        const QString subject = resultRows.subject(i);
        std::size_t r = rows.size();
        for (std::size_t k = 0; k < rows.size(); ++k)
            if (*rows[k].subject == subject)
                r = k;
        if (r == rows.size() || resultRows.htm(i) != *rows[r].htm)
            fail("a row that is no record", typed);
        got.push_back(r);
    }

    auto sortedCopy = [](std::vector<std::size_t> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    if (sortedCopy(got) != sortedCopy(expected))
        fail("rows differ from the reference", typed);
    if (!anyMode) {
        // Newest first; NULL dates last; equal dates in any order.
        auto key = [&](std::size_t r) { return rows[r].date; };
        for (std::size_t i = 1; i < got.size(); ++i) {
            const auto a = key(got[i - 1]);
            const auto b = key(got[i]);
            const bool inOrder = !b || (a && *a >= *b);
            if (!inOrder)
                fail("rows not newest first", typed);
        }
    }
    return 0;
}
