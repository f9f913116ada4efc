#include "search/results/resultexport.h"

#include "search/base/messages.h"
#include "search/base/workshare.h"

#include <algorithm>
#include <numeric>

namespace orlemis::search {

namespace {

// Rows split in parts of about equal text, a row without a record weighing as an empty one.
std::vector<std::size_t> rowParts(const ResultRows& rows, int threads)
{
    return splitByBytes(rows.size(), threads,
                        [&](std::size_t r) { return rows.contentUtf8(r).value_or(std::string_view()).size() + 64; });
}

}  // namespace

std::vector<RowReading> readRows(const ResultRows& rows, const HitMatcher& matcher, int context, int threads)
{
    std::vector<RowReading> readings(rows.size());
    runParts(rowParts(rows, threads), [&](std::size_t first, std::size_t last) {
        for (std::size_t r = first; r < last; ++r)
            readings[r] = matcher.read(rows.contentUtf8(r).value_or(std::string_view()), context);
    });
    return readings;
}

std::vector<int> countRows(const ResultRows& rows, const HitMatcher& matcher, int threads)
{
    std::vector<int> hits(rows.size(), 0);
    runParts(rowParts(rows, threads), [&](std::size_t first, std::size_t last) {
        for (std::size_t r = first; r < last; ++r)
            hits[r] = matcher.count(rows.contentUtf8(r).value_or(std::string_view()));
    });
    return hits;
}

std::vector<std::size_t> hitOrder(const std::vector<int>& hits)
{
    std::vector<std::size_t> order(hits.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return hits[a] > hits[b]; });
    return order;
}

QString csvField(const QString& text)
{
    // Titles and texts come from the store: one that opens like a formula would be run by
    // the spreadsheet that opens the list, so it is marked as text.
    static const QString FormulaStarts = QStringLiteral("=+-@\t\r");
    QString out = !text.isEmpty() && FormulaStarts.contains(text.front()) ? QLatin1Char('\'') + text : text;
    // A NUL ends the text for many readers of the file: it is written as U+FFFD. Other
    // controls are kept, inside quotes, so that a reader that takes one of them (a C1
    // next line, a form feed) for a break still reads one field.
    out.replace(QChar(0), QChar(QChar::ReplacementCharacter));
    const bool control = std::any_of(out.begin(), out.end(), [](QChar c) {
        return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F);
    });
    const bool quote = control || out.contains(QLatin1Char(',')) || out.contains(QLatin1Char('"'))
                       || (!out.isEmpty() && (out.front().isSpace() || out.back().isSpace()));
    if (!quote)
        return out;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QByteArray resultCsv(const ResultRows& rows, const std::vector<RowReading>& readings)
{
    QByteArray out("\xEF\xBB\xBF");
    auto line = [&](const QString& a, const QString& b, const QString& c, const QString& d) {
        out += (csvField(a) + QLatin1Char(',') + csvField(b) + QLatin1Char(',') + csvField(c) + QLatin1Char(',')
                + csvField(d) + QStringLiteral("\r\n"))
                   .toUtf8();
    };
    line(messages::csvHeader(0), messages::csvHeader(1), messages::csvHeader(2), messages::csvHeader(3));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const RowReading* reading = r < readings.size() ? &readings[r] : nullptr;
        line(rows.subject(r), rows.htm(r), QString::number(reading ? reading->hits : 0),
             reading ? reading->snippet : QString());
    }
    return out;
}

QByteArray booksCsv(const std::vector<Book>& books)
{
    QByteArray out("\xEF\xBB\xBF");
    auto line = [&](const QString& a, const QString& b, const QString& c) {
        out += (csvField(a) + QLatin1Char(',') + csvField(b) + QLatin1Char(',') + csvField(c) + QStringLiteral("\r\n"))
                   .toUtf8();
    };
    line(messages::booksCsvHeader(0), messages::booksCsvHeader(1), messages::booksCsvHeader(2));
    for (const Book& book : books)
        line(QString::number(book.count), book.folder, book.label);
    return out;
}

}  // namespace orlemis::search
