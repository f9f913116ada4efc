// The position matcher of the search switches against the statement's matcher. Input: a
// flags byte (bit 0 variants, bit 1 punctuation skipped), the keyword, a 0xFF byte, the
// text (raw bytes: invalid UTF-8 in the text is exercised too).
//   - without skipping, the keyword occurs exactly when one of the statement's patterns
//     %keyword% (with variants: its expanded form, and that of the traditional word a
//     simplified one stands for) matches;
//   - with skipping, one of the candidate patterns (jetForms spread) matches whenever it
//     occurs, so the statement never loses a record the filter would keep;
//   - the byte-level test and the prepared-text test agree; occurrences lie in the text;
//   - the keyword cut at its blanks into several: KeywordSet answers as each one's test;
//   - on a short text, without variants or skipping: at every end where some stretch of
//     the text matches the keyword whole, atEveryEnd gives one occurrence, starting where
//     the latest (Shortest) or the earliest (Longest) of those stretches starts.
#include "reference.h"

#include "search/query/likepattern.h"
#include "search/query/keywordmatch.h"
#include "search/query/simplifiedwords.h"
#include "search/query/variants.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace orlemis::search;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const bool variants = (data[0] & 1) != 0;
    const bool skip = (data[0] & 2) != 0;
    const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t cut = in.find('\xFF');
    const std::string_view keywordBytes = in.substr(0, cut);
    const std::string_view text = cut == std::string_view::npos ? std::string_view() : in.substr(cut + 1);
    // The keyword comes from the query box: valid text only.
    const QString keyword = QString::fromUtf8(keywordBytes.data(), qsizetype(keywordBytes.size()));
    if (keyword.toUtf8() != QByteArray(keywordBytes.data(), qsizetype(keywordBytes.size())))
        return 0;

    const KeywordMatcher matcher(keyword, {variants, skip});
    const PreparedText prepared = prepareUtf8(text, skip);
    const std::vector<Occurrence> found = matcher.find(prepared.chars);
    for (const Occurrence& o : found) {
        if (o.begin > o.end || o.end > prepared.chars.size()) {
            std::fprintf(stderr, "occurrence out of the text\n");
            std::abort();
        }
    }
    const bool occurs = !found.empty();
    if (matcher.occursInUtf8(text, skip) != occurs) {
        std::fprintf(stderr, "byte test and prepared test disagree\n");
        std::abort();
    }
    if (!variants && !skip && prepared.chars.size() <= 24) {
        const std::vector<orlemis::fuzz::Span> all =
            orlemis::fuzz::allOccurrences(keywordBytes, orlemis::fuzz::codePoints(text));
        std::vector<Occurrence> shortest, longest;
        for (std::size_t end = 0; end <= prepared.chars.size(); ++end) {
            std::size_t latest = 0, earliest = end + 1;
            for (const orlemis::fuzz::Span& o : all) {
                if (o.end == end) {
                    latest = std::max(latest, o.begin);
                    earliest = std::min(earliest, o.begin);
                }
            }
            if (earliest <= end) {
                shortest.push_back({std::uint32_t(latest), std::uint32_t(end)});
                longest.push_back({std::uint32_t(earliest), std::uint32_t(end)});
            }
        }
        auto same = [](const std::vector<Occurrence>& x, const std::vector<Occurrence>& y) {
            return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](const Occurrence& p, const Occurrence& q) {
                return p.begin == q.begin && p.end == q.end;
            });
        };
        if (!same(matcher.atEveryEnd(prepared.chars, KeywordMatcher::Form::Shortest), shortest)
            || !same(matcher.atEveryEnd(prepared.chars, KeywordMatcher::Form::Longest), longest)) {
            std::fprintf(stderr, "occurrences at an end differ from every stretch tried\n");
            std::abort();
        }
    }
    // The keyword cut at its blanks: several keywords tested together answer as each
    // one's own test does, with all and with any.
    if (keyword.contains(QLatin1Char(' '))) {
        std::vector<KeywordMatcher> several;
        bool all = true, any = false;
        for (const QString& k : keyword.split(QLatin1Char(' '))) {
            several.emplace_back(k, MatchOptions{variants, skip});
            const bool o = several.back().occursInUtf8(text, skip);
            all = all && o;
            any = any || o;
        }
        const KeywordSet set(several, skip);
        if (set.occursIn(text, true) != all || set.occursIn(text, false) != any) {
            std::fprintf(stderr, "keywords together: all %d any %d, each alone: all %d any %d\n",
                         set.occursIn(text, true), set.occursIn(text, false), all, any);
            std::abort();
        }
    }
    if (!skip) {
        QStringList forms{variants ? expandVariants(keyword) : keyword};
        if (variants) {
            for (const QString& word : simplifiedWordForms(keyword))
                forms << expandVariants(word);
        }
        const bool statement = std::any_of(forms.begin(), forms.end(), [&](const QString& jet) {
            return JetPattern(("%" + jet + "%").toStdString()).matches(text);
        });
        if (statement != occurs) {
            std::fprintf(stderr, "matcher %d, statement %d\n", occurs, statement);
            std::abort();
        }
    } else if (const QStringList forms = matcher.jetForms(true);
               occurs && std::none_of(forms.begin(), forms.end(), [&](const QString& jet) {
                   return JetPattern(("%" + jet + "%").toStdString()).matches(text);
               })) {
        std::fprintf(stderr, "the candidate pattern lost a record the filter keeps\n");
        std::abort();
    }
    return 0;
}
