#include "books.h"

#include <QHash>
#include <QSet>

#include <algorithm>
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
    const qsizetype cut = path.lastIndexOf(QLatin1Char('\\'));
    return cut < 0 ? QString() : path.left(cut);
}

QString bookKey(const QString& folder)
{
    return withBackslashes(folder).toCaseFolded();
}

QString bookLabel(const QString& subject)
{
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
    const std::size_t cut = htm.find_last_of("\\/");
    return cut == std::string_view::npos ? std::string_view() : htm.substr(0, cut);
}

}  // namespace

std::vector<Book> listBooks(const ResultRows& rows)
{
    // Rows are grouped by the folder's bytes first (cheap, and few distinct values), and
    // the groups then by their folded key, so a large result costs one hash per row.
    struct Group {
        std::size_t firstRow;
        int count;
    };
    std::unordered_map<std::string_view, Group> exact;
    std::vector<std::string_view> order;  // folders in order of first appearance
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string_view folder = folderBytes(rows.htmUtf8(r));
        auto [it, added] = exact.try_emplace(folder, Group{r, 0});
        if (added)
            order.push_back(folder);
        ++it->second.count;
    }
    std::vector<Book> books;
    QHash<QString, std::size_t> byKey;
    for (std::string_view folderUtf8 : order) {
        const Group& g = exact.at(folderUtf8);
        const QString folder = bookFolder(rows.htm(g.firstRow));
        const QString key = bookKey(folder);
        auto it = byKey.find(key);
        if (it == byKey.end()) {
            it = byKey.insert(key, books.size());
            books.push_back({folder, bookLabel(rows.subject(g.firstRow)), 0});
        }
        books[*it].count += g.count;
    }
    std::stable_sort(books.begin(), books.end(), [](const Book& a, const Book& b) {
        if (a.count != b.count)
            return a.count > b.count;
        return bookKey(a.folder) < bookKey(b.folder);
    });
    return books;
}

bool inScope(const QString& htm, const QStringList& prefixes)
{
    if (prefixes.isEmpty())
        return true;
    const QString path = bookKey(htm);
    for (const QString& prefix : prefixes) {
        if (path.startsWith(bookKey(prefix)))
            return true;
    }
    return false;
}

std::shared_ptr<const ResultRows> rowsInBooks(const std::shared_ptr<const ResultRows>& rows, const QStringList& folders)
{
    if (!rows || folders.isEmpty())
        return rows;
    QSet<QString> keys;
    for (const QString& f : folders)
        keys.insert(bookKey(f));
    auto kept = std::make_shared<ResultRows>();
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
        const QString path = bookKey(rows->htm(r));
        if (std::any_of(keys.begin(), keys.end(), [&](const QString& k) { return path.startsWith(k); }))
            scoped->appendRow(*rows, r);
    }
    return scoped;
}

}  // namespace orlemis::search
