/*
 * Splits each text into code points, keeping the folded ones that are compared and the UTF-16
 * place of every code point. diffPassages fills a full edit-distance table over the compared
 * characters and traces one least-cost alignment back from the end. It then walks that alignment
 * forward, cutting from the original strings the punctuation before each column and the column's
 * own characters. Runs of one kind that follow each other are joined. The table takes (n + 1)(m +
 * 1) 32-bit cells.
 */
#include "search/passages/passagediff.h"

#include "search/query/keywordmatch.h"
#include "search/query/likefold.h"
#include "search/passages/passagealign.h"

#include <algorithm>
#include <cstdint>

namespace orlemis::search {

namespace {

// A text's code points with their UTF-16 places; `compared` lists the ones that are not skipped.
struct Characters {
    std::vector<char32_t> folded;    // of the compared ones
    std::vector<qsizetype> unitOf;   // for every code point: its first UTF-16 unit, and the end
    std::vector<std::size_t> compared;  // code point index of each compared character
};

Characters charactersOf(const QString& text)
{
    Characters out;
    std::size_t point = 0;
    // `point` counts code points and `i` UTF-16 units. A surrogate without its pair stays one code
    // point of width 1.
    for (qsizetype i = 0; i < text.size(); ++point) {
        char32_t c = text[i].unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            width = 2;
        }
        // Every code point gets an entry, skipped or not, so textOf can cut out punctuation as
        // well as compared characters.
        out.unitOf.push_back(i);
        if (!isSkippedByPunctuationBlindSearch(c)) {
            out.folded.push_back(jetFold(c));
            out.compared.push_back(point);
        }
        i += width;
    }
    // This closing entry, the text's length, ends the last code point; so unitOf.size() − 1 is the
    // count of code points.
    out.unitOf.push_back(text.size());
    return out;
}

}  // namespace

std::vector<DiffRun> diffPassages(const QString& selection, const QString& passage, bool variants)
{
    const Characters a = charactersOf(selection);
    const Characters b = charactersOf(passage);
    const std::size_t n = a.folded.size();
    const std::size_t m = b.folded.size();

    // Edit distances of every prefix pair.
    std::vector<std::uint32_t> d((n + 1) * (m + 1));
    auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return d[i * (m + 1) + j]; };
    for (std::size_t i = 0; i <= n; ++i)
        at(i, 0) = std::uint32_t(i);
    for (std::size_t j = 0; j <= m; ++j)
        at(0, j) = std::uint32_t(j);
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            // A pair costs 0 when same() holds, so a variant mate costs nothing, as in the
            // alignment's ed.
            const std::uint32_t diag = at(i - 1, j - 1) + (sameCharacter(a.folded[i - 1], b.folded[j - 1], variants) ? 0 : 1);
            at(i, j) = std::min({diag, at(i - 1, j) + 1, at(i, j - 1) + 1});
        }
    }

    // The columns from the end: (selection character or -1, passage character or -1).
    struct Column {
        std::ptrdiff_t i;
        std::ptrdiff_t j;
    };
    std::vector<Column> columns;
    // Trying the diagonal first, then a selection character alone, then a passage one puts gaps as
    // early as they can go. For 發熱汗出 / 發汗出, 出 and 汗 pair, 熱 vs 發 costs more than deleting 熱, and 發
    // pairs last.
    for (std::size_t i = n, j = m; i > 0 || j > 0;) {
        if (i > 0 && j > 0
            && at(i, j) == at(i - 1, j - 1) + (sameCharacter(a.folded[i - 1], b.folded[j - 1], variants) ? 0 : 1)) {
            columns.push_back({std::ptrdiff_t(--i), std::ptrdiff_t(--j)});
        } else if (i > 0 && at(i, j) == at(i - 1, j) + 1) {
            columns.push_back({std::ptrdiff_t(--i), -1});
        } else {
            columns.push_back({-1, std::ptrdiff_t(--j)});
        }
    }
    std::reverse(columns.begin(), columns.end());

    std::vector<DiffRun> runs;
    // Empty text on both sides adds nothing. A Skipped run between two Equal columns keeps them
    // apart as two runs.
    auto add = [&](DiffRun::Kind kind, const QString& left, const QString& right) {
        if (left.isEmpty() && right.isEmpty())
            return;
        if (!runs.empty() && runs.back().kind == kind) {
            runs.back().selection += left;
            runs.back().passage += right;
        } else {
            runs.push_back({kind, left, right});
        }
    };
    // The text of code points [from, to).
    auto textOf = [](const QString& text, const Characters& c, std::size_t from, std::size_t to) {
        return text.mid(c.unitOf[from], c.unitOf[to] - c.unitOf[from]);
    };
    std::size_t doneA = 0;  // code points of each text already in a run
    std::size_t doneB = 0;
    for (const Column& col : columns) {
        // The punctuation before the characters this column takes.
        const std::size_t pointA = col.i >= 0 ? a.compared[std::size_t(col.i)] : doneA;
        const std::size_t pointB = col.j >= 0 ? b.compared[std::size_t(col.j)] : doneB;
        add(DiffRun::Kind::Skipped, textOf(selection, a, doneA, pointA), textOf(passage, b, doneB, pointB));
        doneA = pointA;
        doneB = pointB;
        const QString left = col.i >= 0 ? textOf(selection, a, pointA, ++doneA) : QString();
        const QString right = col.j >= 0 ? textOf(passage, b, pointB, ++doneB) : QString();
        DiffRun::Kind kind = DiffRun::Kind::Equal;
        if (col.i < 0)
            kind = DiffRun::Kind::Inserted;
        else if (col.j < 0)
            kind = DiffRun::Kind::Deleted;
        else if (a.folded[std::size_t(col.i)] == b.folded[std::size_t(col.j)])
            kind = DiffRun::Kind::Equal;
        else if (sameCharacter(a.folded[std::size_t(col.i)], b.folded[std::size_t(col.j)], variants))
            kind = DiffRun::Kind::Variant;
        else
            kind = DiffRun::Kind::Changed;
        add(kind, left, right);
    }
    // The punctuation after the last compared character of either text.
    add(DiffRun::Kind::Skipped, textOf(selection, a, doneA, a.unitOf.size() - 1),
        textOf(passage, b, doneB, b.unitOf.size() - 1));
    return runs;
}

}  // namespace orlemis::search
