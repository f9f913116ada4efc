/*
 * Derives books from document paths: a book is the folder of a path, compared by a case-folded key
 * with backslashes, and its label is the first word of a subject. listBooks and storeBooks first
 * group records by the raw bytes of their folder, and then merge the groups whose keys are equal,
 * so two spellings of one folder become one book. tableOfContents collects one book's records and
 * orders them with compareKeys, and neighbour steps through that order. inScope, rowsInBooks and
 * scopeRows filter by path prefix or by exact book, and the two row filters keep each row's record
 * through appendRow.
 */
#include "search/results/books.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <numeric>
#include <string_view>
#include <unordered_map>

namespace orlemis::search {

namespace {
QString withBackslashes(QString path)
{
    return path.replace(QLatin1Char('/'), QLatin1Char('\\'));
}
}  // namespace

QString bookFolder(const QString& htm)
{
    const QString path = withBackslashes(htm);
    // Only the last separator counts, so nested folders stay part of the book; a path with no
    // separator has the empty folder, the top of the store.
    const qsizetype cut = path.lastIndexOf(QLatin1Char('\\'));
    return cut < 0 ? QString() : path.left(cut);
}

QString bookKey(const QString& folder)
{
    // Separators are replaced before folding, so "A/b" and "a\\B" give one key.
    return withBackslashes(folder).toCaseFolded();
}

QString bookLabel(const QString& subject)
{
    // Stops at the first blank, so a subject that starts with a blank gives an empty label, and a
    // subject with no blank is its own label.
    qsizetype end = 0;
    while (end < subject.size() && subject[end] != QLatin1Char(' ') && subject[end] != QChar(0x3000)
           && subject[end] != QLatin1Char('\t'))
        ++end;
    return subject.left(end);
}

namespace {

// The folder part of a UTF-8 path: up to its last slash or backslash (ASCII bytes, which
// never occur inside a multi-byte character); empty for a path without one.
std::string_view folderBytes(std::string_view htm)
{
    // Either slash counts, matching bookFolder, but the bytes are not rewritten, so "a/b" and
    // "a\\b" form separate groups that the merge by key joins later.
    const std::size_t cut = htm.find_last_of("\\/");
    return cut == std::string_view::npos ? std::string_view() : htm.substr(0, cut);
}

}  // namespace

std::vector<Book> listBooks(const ResultRows& rows)
{
    return listBooks(rows, nullptr);
}

std::vector<Book> listBooks(const ResultRows& rows, std::vector<std::uint32_t>* rowBook)
{
    // Rows are grouped by the folder's bytes first (cheap, and few distinct values), and
    // the groups then by their folded key, so a large result costs one hash per row.
    struct Group {
        std::size_t firstRow;
        int count;
        std::uint32_t book = 0;
    };
    std::unordered_map<std::string_view, Group> exact;
    std::vector<std::string_view> order;  // folders in order of first appearance
    std::vector<Group*> groupOfRow;
    if (rowBook)
        groupOfRow.reserve(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string_view folder = folderBytes(rows.htmUtf8(r));
        // A new group remembers its first row, whose spellings later stand for the whole group.
        auto [it, added] = exact.try_emplace(folder, Group{r, 0});
        if (added)
            order.push_back(folder);
        ++it->second.count;
        if (rowBook)
            groupOfRow.push_back(&it->second);  // node-based map: the address stays
    }
    std::vector<Book> books;
    QHash<QString, std::size_t> byKey;
    for (std::string_view folderUtf8 : order) {
        Group& g = exact.at(folderUtf8);
        // The folder is rebuilt from the QString path rather than taken from the bytes, so its
        // separators are backslashes, as bookKey and Book::folder expect.
        const QString folder = bookFolder(rows.htm(g.firstRow));
        const QString key = bookKey(folder);
        auto it = byKey.find(key);
        if (it == byKey.end()) {
            // The first group with this key, in order of first appearance, fixes the book's folder
            // and label; later groups only add their counts.
            it = byKey.insert(key, books.size());
            books.push_back({folder, bookLabel(rows.subject(g.firstRow)), 0});
        }
        books[*it].count += g.count;
        // g.book is the index before sorting; placeOf translates it below.
        g.book = std::uint32_t(*it);
    }
    std::vector<std::uint32_t> sorted(books.size());
    std::iota(sorted.begin(), sorted.end(), 0u);
    // Keys differ between books, so equal counts are ordered by folded folder, compared by UTF-16
    // code unit, rather than by first appearance.
    std::stable_sort(sorted.begin(), sorted.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (books[a].count != books[b].count)
            return books[a].count > books[b].count;
        return bookKey(books[a].folder) < bookKey(books[b].folder);
    });
    std::vector<Book> out;
    out.reserve(books.size());
    std::vector<std::uint32_t> placeOf(books.size());
    for (std::uint32_t b : sorted) {
        // placeOf maps the unsorted index to the sorted one; e.g. counts {2, 5, 1} sort to 1, 0,
        // 2, which gives placeOf {1, 0, 2}.
        placeOf[b] = std::uint32_t(out.size());
        out.push_back(std::move(books[b]));
    }
    if (rowBook) {
        rowBook->clear();
        rowBook->reserve(rows.size());
        for (const Group* g : groupOfRow)
            rowBook->push_back(placeOf[g->book]);
    }
    return out;
}

std::vector<Book> storeBooks(const Catalogue& catalogue)
{
    // As listBooks does for the rows of every record, grouped by the folder's bytes first;
    // of each group the record that comes first newest first gives the spelling and label
    // (the first row of the book in that list), the first record the book's place.
    struct Group {
        std::uint32_t first;   // in the store's order
        std::uint32_t newest;  // smallest date rank
        int count = 0;
    };
    // dateRank is indexed by record; the loop keeps the smallest rank as the newest.
    const std::span<const std::uint32_t> rank = catalogue.dateRank();
    std::unordered_map<std::string_view, Group> exact;
    std::vector<std::string_view> order;
    for (std::size_t r = 0; r < catalogue.size(); ++r) {
        const auto record = std::uint32_t(r);
        // A record without a path is taken as an empty path, so it falls into the top-level book.
        const std::string_view folder = folderBytes(catalogue.htm(r).value_or(std::string_view()));
        auto [it, added] = exact.try_emplace(folder, Group{record, record});
        if (added)
            order.push_back(folder);
        Group& g = it->second;
        ++g.count;
        // The comparison is strict, so among records of equal rank the earliest in store order
        // stays the newest.
        if (rank[record] < rank[g.newest])
            g.newest = record;
    }
    auto text = [&](std::uint32_t record, Catalogue::Column column) {
        const std::string_view v = catalogue.value(record, column).value_or(std::string_view());
        return QString::fromUtf8(v.data(), qsizetype(v.size()));
    };
    std::vector<Book> books;
    std::vector<std::uint32_t> newest;  // each book's newest record
    QHash<QString, std::size_t> byKey;
    for (std::string_view folderUtf8 : order) {
        const Group& g = exact.at(folderUtf8);
        // The spelling and label come from the group's newest record, not from its first.
        const QString folder = bookFolder(text(g.newest, Catalogue::Column::Htm));
        const QString key = bookKey(folder);
        auto it = byKey.find(key);
        if (it == byKey.end()) {
            it = byKey.insert(key, books.size());
            books.push_back({folder, bookLabel(text(g.newest, Catalogue::Column::Subject)), 0});
            newest.push_back(g.newest);
        } else if (rank[g.newest] < rank[newest[*it]]) {
            newest[*it] = g.newest;
            books[*it].folder = folder;
            books[*it].label = bookLabel(text(g.newest, Catalogue::Column::Subject));
        }
        books[*it].count += g.count;
    }
    return books;
}

namespace {

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// comparePaths on two keys (bookKey of each path).
int compareKeys(const QString& a, const QString& b)
{
    // Walks both keys in step; only ASCII digits form numeric runs, so fullwidth digits and CJK
    // numerals compare as plain characters.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            // Two runs of digits: by value (without the leading zeros, the longer run is
            // the larger number, else digit by digit), then the shorter run first.
            qsizetype ie = i;
            while (ie < a.size() && isAsciiDigit(a[ie]))
                ++ie;
            qsizetype je = j;
            while (je < b.size() && isAsciiDigit(b[je]))
                ++je;
            qsizetype ia = i;
            // Leading zeros are skipped but one digit is always kept, so a run of zeros compares
            // as the number 0.
            while (ia + 1 < ie && a[ia] == u'0')
                ++ia;
            qsizetype jb = j;
            while (jb + 1 < je && b[jb] == u'0')
                ++jb;
            // After the zeros are stripped, the longer run is the larger number: 009 against 010
            // compares "9" with "10" and returns -1.
            if (ie - ia != je - jb)
                return ie - ia < je - jb ? -1 : 1;
            for (; ia < ie; ++ia, ++jb) {
                if (a[ia] != b[jb])
                    return a[ia] < b[jb] ? -1 : 1;
            }
            // For equal values the run with fewer digits comes first, so 7 sorts before 007.
            if (ie - i != je - j)
                return ie - i < je - j ? -1 : 1;
            i = ie;
            j = je;
            continue;
        }
        // Any other characters compare by UTF-16 code unit of the folded key.
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // A key that is a prefix of the other sorts first.
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

}  // namespace

int comparePaths(const QString& a, const QString& b)
{
    return compareKeys(bookKey(a), bookKey(b));
}

std::vector<TocEntry> tableOfContents(const Catalogue& catalogue, const QString& folder)
{
    const QString key = bookKey(folder);
    // Whether a folder (by its bytes) is the book's: worked out once per distinct folder.
    std::unordered_map<std::string_view, bool> inside;
    std::vector<TocEntry> entries;
    std::vector<QString> keys;
    for (std::size_t r = 0; r < catalogue.size(); ++r) {
        // A record without a path counts as an empty one, so it joins the top-level book.
        const std::string_view htm = catalogue.htm(r).value_or(std::string_view());
        const std::string_view folderUtf8 = folderBytes(htm);
        auto it = inside.find(folderUtf8);
        if (it == inside.end()) {
            const QString f = QString::fromUtf8(folderUtf8.data(), qsizetype(folderUtf8.size()));
            // Each distinct folder is converted and keyed once; later rows of that folder only do
            // a lookup.
            it = inside.emplace(folderUtf8, bookKey(f) == key).first;
        }
        if (!it->second)
            continue;
        const std::string_view subject = catalogue.subject(r).value_or(std::string_view());
        TocEntry entry{QString::fromUtf8(htm.data(), qsizetype(htm.size())),
                       QString::fromUtf8(subject.data(), qsizetype(subject.size())), std::uint32_t(r)};
        // Each entry's key is computed once, so the sort does not fold strings on every
        // comparison.
        keys.push_back(bookKey(entry.path));
        entries.push_back(std::move(entry));
    }
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    // The stable sort keeps store order among records whose paths compare equal.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return compareKeys(keys[x], keys[y]) < 0; });
    std::vector<TocEntry> sorted;
    sorted.reserve(entries.size());
    for (std::size_t e : order)
        sorted.push_back(std::move(entries[e]));
    return sorted;
}

std::optional<QString> neighbour(const std::vector<TocEntry>& toc, const QString& path, int step)
{
    // The places of the table: one per path (records of one path lie together, as the
    // table is sorted by path).
    const QString key = bookKey(path);
    // placeStart holds the first entry of each run of equal keys; equal paths must lie next to
    // each other, as they do in a table sorted by path.
    std::vector<std::size_t> placeStart;
    std::optional<std::size_t> here;
    QString previousKey;
    for (std::size_t e = 0; e < toc.size(); ++e) {
        const QString k = bookKey(toc[e].path);
        if (e == 0 || k != previousKey)
            placeStart.push_back(e);
        // Only the first run that matches the path is taken.
        if (!here && k == key)
            here = placeStart.size() - 1;
        previousKey = k;
    }
    if (!here)
        return std::nullopt;
    // The arithmetic is signed, so a step below the first place gives nothing instead of wrapping
    // around.
    const auto target = qint64(*here) + step;
    if (target < 0 || target >= qint64(placeStart.size()))
        return std::nullopt;
    return toc[placeStart[std::size_t(target)]].path;
}

std::optional<QString> neighbour(const Catalogue& catalogue, const QString& path, int step)
{
    // The table is rebuilt from the whole catalogue on every call; a caller that steps repeatedly
    // can build it once and use the other overload.
    return neighbour(tableOfContents(catalogue, bookFolder(path)), path, step);
}

bool inScope(const QString& htm, const QStringList& prefixes)
{
    if (prefixes.isEmpty())
        return true;
    const QString path = bookKey(htm);
    for (const QString& prefix : prefixes) {
        // This is a plain prefix test on keys: prefix "a" also takes "ab\\x.htm", so a prefix
        // needs a trailing separator to mean one folder.
        if (path.startsWith(bookKey(prefix)))
            return true;
    }
    return false;
}

std::shared_ptr<const ResultRows> rowsInBooks(const std::shared_ptr<const ResultRows>& rows, const QStringList& folders)
{
    // Returns the same shared list, not a copy, when there is nothing to filter.
    if (!rows || folders.isEmpty())
        return rows;
    QSet<QString> keys;
    for (const QString& f : folders)
        keys.insert(bookKey(f));
    auto kept = std::make_shared<ResultRows>();
    // Sharing the catalogue lets appendRow carry each row's record over.
    kept->setCatalogue(rows->catalogue());
    std::unordered_map<std::string_view, bool> inside;  // by the folder's bytes
    for (std::size_t r = 0; r < rows->size(); ++r) {
        const std::string_view folder = folderBytes(rows->htmUtf8(r));
        auto it = inside.find(folder);
        if (it == inside.end())
            it = inside.emplace(folder, keys.contains(bookKey(bookFolder(rows->htm(r))))).first;
        if (it->second)
            kept->appendRow(*rows, r);
    }
    return kept;
}

std::shared_ptr<const ResultRows> scopeRows(const std::shared_ptr<const ResultRows>& rows, const QStringList& prefixes)
{
    if (!rows || prefixes.isEmpty())
        return rows;
    QStringList keys;
    for (const QString& p : prefixes)
        keys << bookKey(p);
    auto scoped = std::make_shared<ResultRows>();
    scoped->setCatalogue(rows->catalogue());
    for (std::size_t r = 0; r < rows->size(); ++r) {
        // Unlike rowsInBooks, this folds every row's full path, with no lookup kept per folder.
        const QString path = bookKey(rows->htm(r));
        if (std::any_of(keys.begin(), keys.end(), [&](const QString& k) { return path.startsWith(k); }))
            scoped->appendRow(*rows, r);
    }
    return scoped;
}

}  // namespace orlemis::search
