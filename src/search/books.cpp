#include "books.h"

#include <QHash>
#include <QSet>

#include <algorithm>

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

std::vector<Book> listBooks(const ResultRows& rows)
{
    std::vector<Book> books;
    QHash<QString, std::size_t> byKey;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const QString folder = bookFolder(rows.htm(r));
        const QString key = bookKey(folder);
        auto it = byKey.find(key);
        if (it == byKey.end()) {
            it = byKey.insert(key, books.size());
            books.push_back({folder, bookLabel(rows.subject(r)), 0});
        }
        ++books[*it].count;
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
    for (std::size_t r = 0; r < rows->size(); ++r) {
        if (keys.contains(bookKey(bookFolder(rows->htm(r)))))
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
