// How 「異體通檢」 does on our labelled cases, as the search runs it (character table,
// simplified words read as words, offers), and what it changes on a store.
//
//   variantreport LABELLED [--store DIR QUERY...]
//
// Each case of the labelled list (src/search/query/variants/labelled.txt) is asked of the
// keyword matcher with the switch on:
//   fold  A B   A finds B and B finds A                      (must)
//   apart A B   neither finds the other                      (must not fold)
//   word  S T   the simplified word S finds the traditional word T (must); when it does
//               not, whether T is among the forms offered for S
//   keep  S T   S, a word in its own right, does not find T  (must not convert)
// Recall is the share of the "must" cases found; precision the share of what was found
// (must cases found, plus apart and keep cases found wrongly) that should be.
// With --store, each query's rows without and with the switch, through the search the
// window and `orlemis search` run.

#include "search/engine/connection.h"
#include "search/store/connstring.h"
#include "search/query/keywordmatch.h"
#include "search/query/queryswitches.h"
#include "search/engine/searchrun.h"
#include "search/engine/variantoffers.h"
#include "search/query/variants.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

using namespace orlemis::search;

namespace {

bool finds(const QString& keyword, const QString& text)
{
    const PreparedText t = prepareUtf16(text, false);
    return KeywordMatcher(keyword, {true, false}).occursIn(t.chars);
}

QString percent(int n, int d)
{
    return QString::number(d ? 100.0 * n / d : 0.0, 'f', 1) + QLatin1Char('%');
}

std::size_t rowsOf(const QString& folder, const QString& query, QuerySwitches switches)
{
    const SearchOutcome outcome = runSearch(buildConnString(folder), planQuery(query, switches));
    return outcome.kind == SearchOutcome::Kind::Rows && outcome.rows ? outcome.rows->size() : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    if (args.isEmpty()) {
        QTextStream(stderr) << "usage: variantreport LABELLED [--store DIR QUERY...]\n";
        return 64;
    }
    QFile file(args.takeFirst());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream(stderr) << "variantreport: cannot read " << file.fileName() << "\n";
        return 1;
    }
    int must = 0, found = 0, wrong = 0, apart = 0, keep = 0, words = 0, wordsFound = 0, wordsOffered = 0;
    QStringList missed, wronglyFound, offeredOnly;
    int lineNo = 0;
    while (!file.atEnd()) {
        ++lineNo;
        const QString line = QString::fromUtf8(file.readLine());
        const QStringList w = line.left(line.indexOf(QLatin1Char('#'))).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (w.isEmpty())
            continue;
        if (w.size() != 3) {
            QTextStream(stderr) << "variantreport: line " << lineNo << ": expected KIND A B\n";
            return 1;
        }
        const QString& kind = w[0];
        const QString& a = w[1];
        const QString& b = w[2];
        const QString name = a + QLatin1Char('/') + b;
        if (kind == QLatin1String("fold") || kind == QLatin1String("word")) {
            ++must;
            const bool ok = kind == QLatin1String("fold") ? finds(a, b) && finds(b, a) : finds(a, b);
            found += ok;
            if (kind == QLatin1String("word")) {
                ++words;
                wordsFound += ok;
                if (!ok && variantForms(a, 64, otherReadings).contains(b)) {
                    ++wordsOffered;
                    offeredOnly << name;
                } else if (!ok) {
                    missed << name;
                }
            } else if (!ok) {
                missed << name;
            }
        } else if (kind == QLatin1String("apart") || kind == QLatin1String("keep")) {
            ++(kind == QLatin1String("apart") ? apart : keep);
            const bool bad = kind == QLatin1String("apart") ? finds(a, b) || finds(b, a) : finds(a, b);
            wrong += bad;
            if (bad)
                wronglyFound << name;
        } else {
            QTextStream(stderr) << "variantreport: line " << lineNo << ": unknown kind " << kind << "\n";
            return 1;
        }
    }
    out << "cases: " << must << " must be found (" << words << " of them simplified words), " << apart
        << " characters that must not fold, " << keep << " words that must not be converted\n";
    out << "recall: " << found << " / " << must << " = " << percent(found, must) << "\n";
    out << "precision: " << found << " / (" << found << " + " << wrong << ") = " << percent(found, found + wrong) << "\n";
    out << "simplified words: " << wordsFound << " of " << words << " found, " << wordsOffered
        << " more offered (not searched)\n";
    if (!missed.isEmpty())
        out << "missed: " << missed.join(QLatin1Char(' ')) << "\n";
    if (!offeredOnly.isEmpty())
        out << "offered only: " << offeredOnly.join(QLatin1Char(' ')) << "\n";
    if (!wronglyFound.isEmpty())
        out << "found wrongly: " << wronglyFound.join(QLatin1Char(' ')) << "\n";

    if (!args.isEmpty() && args.first() == QLatin1String("--store")) {
        args.removeFirst();
        if (args.isEmpty())
            return 64;
        const QString folder = args.takeFirst();
        out << "query\trows\twith 異體通檢\tstatement\n";
        for (const QString& q : args) {
            out << q << '\t' << rowsOf(folder, q, {}) << '\t' << rowsOf(folder, q, {true, false, false}) << '\t'
                << planQuery(q, {true, false, false}).built.sqlText.simplified() << "\n";
        }
    }
    return 0;
}
