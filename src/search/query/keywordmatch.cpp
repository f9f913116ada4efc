#include "search/query/keywordmatch.h"

#include "search/base/bytesearch.h"

#include "search/query/likefold.h"
#include "search/query/simplifiedwords.h"
#include "search/base/utf8.h"
#include "search/query/variants.h"

#include <QChar>

#include <algorithm>
#include <map>
#include <string_view>

namespace orlemis::search {

bool isSkippedByPunctuationBlindSearch(char32_t c)
{
    if (c < 0x80) {
        // ASCII: controls, blanks and punctuation (symbols such as $ + < = > ^ ` | ~ are not).
        static constexpr std::string_view Punct = "!\"#%&'()*,-./:;?@[\\]_{}";
        return c < 0x20 || c == 0x7F || c == ' ' || Punct.find(char(c)) != std::string_view::npos;
    }
    // CJK ideographs and the hexagram symbols between them: letters and symbols, none skipped
    // (the common case, answered without the character tables).
    if ((c >= 0x3400 && c <= 0x9FFF) || c > 0x10FFFF)
        return false;
    switch (c) {
    case 0x2219:  // ∙ bullet operator
    case 0x2236:  // ∶ ratio
    case 0x2237:  // ∷ proportion
    case 0x22C5:  // ⋅ dot operator
    case 0x25B2:  // ▲
    case 0x25B3:  // △
    case 0x25CB:  // ○
    case 0x25CE:  // ◎
    case 0x25CF:  // ●
        return true;
    default:
        break;
    }
    switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
        return true;
    default:
        return false;
    }
}

namespace {

void push(PreparedText& p, char32_t c, std::size_t origin, std::size_t width, bool ignorePunct)
{
    if (ignorePunct && isSkippedByPunctuationBlindSearch(c))
        return;
    p.chars.push_back(jetFold(c));
    p.origin.push_back(std::uint32_t(origin));
    p.width.push_back(std::uint8_t(width));
}

}  // namespace

PreparedText prepareUtf8(std::string_view text, bool ignorePunct)
{
    PreparedText p;
    p.chars.reserve(text.size() / 2);
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t at = pos;
        const char32_t c = nextCodePoint(text, pos);
        // An invalid byte (0xDC00 + byte) is no punctuation: it stays a character.
        push(p, c, at, pos - at, ignorePunct && !(c >= 0xDC00 && c <= 0xDCFF));
    }
    return p;
}

PreparedText prepareUtf16(const QString& text, bool ignorePunct, bool skipMarkup)
{
    PreparedText p;
    p.chars.reserve(std::size_t(text.size()));
    for (qsizetype i = 0; i < text.size();) {
        if (skipMarkup && text[i] == QLatin1Char('<') && i + 1 < text.size()) {
            const QChar n = text[i + 1];
            if ((n.unicode() < 0x80 && n.isLetter()) || n == QLatin1Char('/') || n == QLatin1Char('!')) {
                const qsizetype close = text.indexOf(QLatin1Char('>'), i + 1);
                if (close > 0) {
                    i = close + 1;
                    continue;
                }
            }
        }
        char32_t c = text[i].unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            width = 2;
        }
        push(p, c, std::size_t(i), std::size_t(width), ignorePunct);
        i += width;
    }
    return p;
}

KeywordMatcher::KeywordMatcher(const QString& keyword, MatchOptions options)
{
    m_alternatives.push_back(compile(keyword, options));
    if (options.variants) {
        for (const QString& word : simplifiedWordForms(keyword))
            m_alternatives.push_back(compile(word, options));
    }
}

KeywordMatcher::KeywordMatcher(const QStringList& forms, MatchOptions options)
{
    // No forms at all: a keyword that occurs nowhere.
    for (const QString& form : forms)
        m_alternatives.push_back(compile(form, options));
}

KeywordMatcher::Alternative KeywordMatcher::compile(const QString& keyword, MatchOptions options)
{
    Alternative alt;
    // Read as the statement's matcher reads a pattern (liketokens.h). The skipped
    // characters outside classes are left out before the runs of % are merged, so that
    // "%，%" is one run.
    std::vector<LikeToken> tokens = parseLikePattern(keyword.toStdU32String());
    if (options.ignorePunct) {
        std::erase_if(tokens, [](const LikeToken& t) {
            return t.kind == LikeToken::Kind::Char && isSkippedByPunctuationBlindSearch(t.typed);
        });
    }
    alt.items = matchingTokens(std::move(tokens));
    std::vector<LikeToken>& items = alt.items;
    if (options.variants) {
        for (LikeToken& t : items)
            addVariantMates(t);
    }

    // From the CJK radicals on, a character is matched by itself alone: folding changes
    // Latin letters only, and the text's invalid bytes read as U+DC80..U+DCFF.
    auto alone = [](char32_t c) { return c >= 0x2E80 && (c < 0xD800 || c > 0xDFFF) && c <= 0x10FFFF; };
    if (!items.empty() && !items.front().negated) {
        const LikeToken& first = items.front();
        std::vector<char32_t> members;
        if (first.kind == LikeToken::Kind::Char)
            members.push_back(first.ch);
        if (first.kind == LikeToken::Kind::Class) {
            for (const auto& [lo, hi] : first.ranges) {
                for (char32_t c = lo; c <= hi && members.size() <= 8; ++c)
                    members.push_back(c);
            }
        }
        if (!members.empty() && members.size() <= 8 && std::all_of(members.begin(), members.end(), alone)) {
            for (char32_t c : members) {
                std::string bytes;
                appendUtf8(bytes, c);
                alt.starts.push_back(std::move(bytes));
            }
        }
    }
    return alt;
}

std::vector<Occurrence> KeywordMatcher::atEveryEnd(const std::vector<char32_t>& text, Form form) const
{
    if (m_alternatives.size() == 1)
        return atEveryEnd(m_alternatives.front(), text, form);
    // (No alternatives: nothing occurs.)
    // Each end once, with the latest start (Shortest) or the earliest (Longest) that any
    // of the alternatives reaches it from.
    std::vector<Occurrence> all;
    for (const Alternative& alt : m_alternatives) {
        const std::vector<Occurrence> mine = atEveryEnd(alt, text, form);
        all.insert(all.end(), mine.begin(), mine.end());
    }
    const bool latest = form == Form::Shortest;
    std::sort(all.begin(), all.end(), [latest](const Occurrence& x, const Occurrence& y) {
        if (x.end != y.end)
            return x.end < y.end;
        return latest ? x.begin > y.begin : x.begin < y.begin;
    });
    all.erase(std::unique(all.begin(), all.end(), [](const Occurrence& x, const Occurrence& y) { return x.end == y.end; }),
              all.end());
    return all;
}

std::vector<Occurrence> KeywordMatcher::atEveryEnd(const Alternative& alt, const std::vector<char32_t>& text, Form form)
{
    const std::vector<LikeToken>& items = alt.items;
    // All starts at once: state j means "the first j items matched", and each state keeps
    // the latest start that reaches it (Shortest) or the earliest (Longest); what reaches
    // the last state at a position is the occurrence ending there. Keeping one start per
    // state is exact: the states a start reaches are the union over the ways to reach
    // them, and the latest or earliest of a union is that of its parts. Time: text
    // length times keyword length.
    constexpr std::int64_t None = -1;
    const bool latest = form == Form::Shortest;
    auto better = [latest](std::int64_t held, std::int64_t offered) {
        if (latest)
            return std::max(held, offered);  // None is below every start
        return held == None ? offered : offered == None ? held : std::min(held, offered);
    };
    const std::size_t m = items.size();
    std::vector<std::int64_t> state(m + 1, None);
    std::vector<std::int64_t> next(m + 1, None);
    std::vector<Occurrence> found;
    for (std::size_t p = 0;; ++p) {
        // A match may begin here; a leading "%" may keep an earlier one alive in state 0.
        state[0] = better(state[0], std::int64_t(p));
        for (std::size_t j = 0; j < m; ++j) {
            if (items[j].kind == LikeToken::Kind::AnyRun && state[j] != None)
                state[j + 1] = better(state[j + 1], state[j]);
        }
        if (state[m] != None)
            found.push_back({std::uint32_t(state[m]), std::uint32_t(p)});
        if (p == text.size())
            break;
        const char32_t c = text[p];
        std::fill(next.begin(), next.end(), None);
        for (std::size_t j = 0; j < m; ++j) {
            if (state[j] == None)
                continue;
            if (items[j].kind == LikeToken::Kind::AnyRun)
                next[j] = better(next[j], state[j]);
            else if (items[j].matches(c))
                next[j + 1] = better(next[j + 1], state[j]);
        }
        std::swap(state, next);
    }
    return found;
}

std::vector<Occurrence> KeywordMatcher::find(const std::vector<char32_t>& text) const
{
    std::vector<Occurrence> found = atEveryEnd(text, Form::Shortest);
    const auto sameStart = [](const Occurrence& x, const Occurrence& y) { return x.begin == y.begin; };
    found.erase(std::unique(found.begin(), found.end(), sameStart), found.end());
    return found;
}

bool KeywordMatcher::occursIn(const std::vector<char32_t>& text) const
{
    return !find(text).empty();
}

bool KeywordMatcher::occursInUtf8(std::string_view text, bool ignorePunct) const
{
    return std::any_of(m_alternatives.begin(), m_alternatives.end(),
                       [&](const Alternative& alt) { return occursInUtf8(alt, text, ignorePunct); });
}

bool KeywordMatcher::occursInUtf8(const Alternative& alt, std::string_view text, bool ignorePunct)
{
    const std::vector<LikeToken>& items = alt.items;
    const std::vector<std::string>& starts = alt.starts;
    // find() without the starts: only whether the last state is reached.
    const std::size_t m = items.size();
    std::vector<char> state(m + 1, 0);
    std::vector<char> next(m + 1, 0);
    // Where each start character is next found (npos: nowhere further); looked for again
    // once the position has passed it.
    std::vector<std::size_t> startAt(starts.size(), 0);
    for (std::size_t pos = 0;;) {
        state[0] = 1;
        for (std::size_t j = 0; j < m; ++j) {
            if (state[j] && items[j].kind == LikeToken::Kind::AnyRun)
                state[j + 1] = 1;
        }
        if (state[m])
            return true;
        if (pos >= text.size())
            return false;
        // No match under way: on to the next character a match can begin with.
        if (!starts.empty() && std::find(state.begin() + 1, state.end(), 1) == state.end()) {
            std::size_t to = std::string_view::npos;
            for (std::size_t i = 0; i < starts.size(); ++i) {
                if (startAt[i] != std::string_view::npos && startAt[i] < pos) {
                    const std::size_t at = findBytes(text.substr(pos), starts[i]);
                    startAt[i] = at == std::string_view::npos ? at : pos + at;
                }
                to = std::min(to, startAt[i]);
            }
            if (to == std::string_view::npos)
                return false;
            pos = to;
        }
        const char32_t raw = nextCodePoint(text, pos);
        if (ignorePunct && !(raw >= 0xDC00 && raw <= 0xDCFF) && isSkippedByPunctuationBlindSearch(raw))
            continue;
        const char32_t c = jetFold(raw);
        std::fill(next.begin(), next.end(), 0);
        for (std::size_t j = 0; j < m; ++j) {
            if (!state[j])
                continue;
            if (items[j].kind == LikeToken::Kind::AnyRun)
                next[j] = 1;
            else if (items[j].matches(c))
                next[j + 1] = 1;
        }
        std::swap(state, next);
    }
}

QString KeywordMatcher::jetForm(bool spread) const
{
    return m_alternatives.empty() ? QString() : jetForm(m_alternatives.front(), spread);
}

QStringList KeywordMatcher::jetForms(bool spread) const
{
    QStringList forms;
    for (const Alternative& alt : m_alternatives)
        forms.append(jetForm(alt, spread));
    return forms;
}

QString KeywordMatcher::jetForm(const Alternative& alt, bool spread)
{
    if (!spread)
        return QString::fromStdU32String(writeLikePattern(alt.items));
    std::vector<LikeToken> spreadItems;
    for (const LikeToken& item : alt.items) {
        if (!spreadItems.empty() && item.kind != LikeToken::Kind::AnyRun
            && spreadItems.back().kind != LikeToken::Kind::AnyRun)
            spreadItems.push_back(LikeToken(LikeToken::Kind::AnyRun));
        spreadItems.push_back(item);
    }
    return QString::fromStdU32String(writeLikePattern(spreadItems));
}

}  // namespace orlemis::search

namespace orlemis::search {

namespace {

// A character that only its own UTF-8 bytes stand for: from the CJK radicals on, folding
// changes nothing, and the text's invalid bytes read as U+DC80..U+DCFF.
bool matchedAlone(char32_t c) { return c >= 0x2E80 && (c < 0xD800 || c > 0xDFFF) && c <= 0x10FFFF; }

// The most characters a first class may stand for in the table.
constexpr std::size_t MaxFirstMembers = 64;

}  // namespace

KeywordSet::KeywordSet(const std::vector<KeywordMatcher>& keywords, bool ignorePunct)
    : m_keywords(keywords.size()), m_ignorePunct(ignorePunct)
{
    std::map<char32_t, std::vector<Entry>> byFirst;
    for (std::size_t k = 0; k < keywords.size(); ++k) {
        for (const KeywordMatcher::Alternative& alt : keywords[k].m_alternatives) {
            const std::vector<LikeToken>& items = alt.items;
            const bool noRun = std::none_of(items.begin(), items.end(),
                                            [](const LikeToken& i) { return i.kind == LikeToken::Kind::AnyRun; });
            std::vector<char32_t> firsts;
            bool tabled = noRun && !items.empty();
            if (tabled) {
                const LikeToken& first = items.front();
                if (first.kind == LikeToken::Kind::Char) {
                    firsts.push_back(first.ch);
                } else if (first.kind == LikeToken::Kind::Class && !first.negated) {
                    for (const auto& [lo, hi] : first.ranges) {
                        for (char32_t c = lo; c <= hi && firsts.size() <= MaxFirstMembers; ++c)
                            firsts.push_back(c);
                    }
                    tabled = firsts.size() <= MaxFirstMembers;
                } else {
                    tabled = false;
                }
            }
            if (!tabled) {
                m_others.emplace_back(std::uint32_t(k), alt);
                continue;
            }
            Entry entry;
            entry.keyword = std::uint32_t(k);
            entry.rest.assign(items.begin() + 1, items.end());
            m_longestRest = std::max(m_longestRest, entry.rest.size());
            for (char32_t c : firsts) {
                // A skipped character is not in the text the keyword is looked for in.
                if (ignorePunct && !(c >= 0xDC00 && c <= 0xDCFF) && isSkippedByPunctuationBlindSearch(c))
                    continue;
                byFirst[c].push_back(entry);
            }
        }
    }
    m_firstBits.assign(65536 / 64, 0);
    for (auto& [c, list] : byFirst) {
        const auto begin = std::uint32_t(m_entries.size());
        for (Entry& e : list)
            m_entries.push_back(std::move(e));
        m_byFirst.emplace(c, std::make_pair(begin, std::uint32_t(m_entries.size())));
        m_firstBits[(c & 0xFFFF) / 64] |= std::uint64_t(1) << (c % 64);
    }
    if (byFirst.size() <= MaxNeedles
        && std::all_of(byFirst.begin(), byFirst.end(), [](const auto& f) { return matchedAlone(f.first); })) {
        for (const auto& f : byFirst) {
            std::string bytes;
            appendUtf8(bytes, f.first);
            m_starts.push_back(std::move(bytes));
        }
    }
}

bool KeywordSet::tryEntries(std::uint32_t begin, std::uint32_t end, const char32_t* next, std::size_t available,
                            std::vector<std::uint8_t>& found, std::size_t& count, bool all) const
{
    for (std::uint32_t i = begin; i < end; ++i) {
        const Entry& e = m_entries[i];
        if (found[e.keyword] || e.rest.size() > available)
            continue;
        bool ok = true;
        for (std::size_t j = 0; j < e.rest.size() && ok; ++j)
            ok = e.rest[j].matches(next[j]);
        if (!ok)
            continue;
        found[e.keyword] = 1;
        if (++count == m_keywords || !all)
            return true;
    }
    return false;
}

bool KeywordSet::scanWithTable(std::string_view text, std::vector<std::uint8_t>& found, std::size_t& count,
                               bool all) const
{
    // The text as the matcher reads it, decoded once.
    thread_local std::vector<char32_t> chars;
    chars.clear();
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t raw = nextCodePoint(text, pos);
        if (m_ignorePunct && !(raw >= 0xDC00 && raw <= 0xDCFF) && isSkippedByPunctuationBlindSearch(raw))
            continue;
        chars.push_back(jetFold(raw));
    }
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (!(m_firstBits[(c & 0xFFFF) / 64] & (std::uint64_t(1) << (c % 64))))
            continue;
        const auto it = m_byFirst.find(c);
        if (it != m_byFirst.end()
            && tryEntries(it->second.first, it->second.second, chars.data() + i + 1, chars.size() - i - 1, found,
                          count, all))
            return true;
    }
    return false;
}

bool KeywordSet::scanWithStarts(std::string_view text, std::vector<std::uint8_t>& found, std::size_t& count,
                                bool all) const
{
    NeedleBytes needles[MaxNeedles];
    for (std::size_t i = 0; i < m_starts.size(); ++i)
        needles[i] = NeedleBytes{m_starts[i].data(), m_starts[i].size(), false};
    const std::uint32_t every = (std::uint32_t(1) << m_starts.size()) - 1;
    thread_local std::vector<char32_t> next;
    next.resize(m_longestRest);
    for (std::size_t pos = 0; pos < text.size();) {
        std::uint32_t which = 0;
        const std::size_t f = findAnyBytes(text.substr(pos), needles, m_starts.size(), every, which);
        if (f == std::string_view::npos)
            return false;
        std::size_t at = pos + f;
        const char32_t c = nextCodePoint(text, at);
        pos = at;
        // The characters after it, as the matcher reads them, as far as an entry can reach.
        std::size_t available = 0;
        for (std::size_t q = at; available < m_longestRest && q < text.size();) {
            const char32_t raw = nextCodePoint(text, q);
            if (m_ignorePunct && !(raw >= 0xDC00 && raw <= 0xDCFF) && isSkippedByPunctuationBlindSearch(raw))
                continue;
            next[available++] = jetFold(raw);
        }
        const auto it = m_byFirst.find(c);
        if (it != m_byFirst.end()
            && tryEntries(it->second.first, it->second.second, next.data(), available, found, count, all))
            return true;
    }
    return false;
}

bool KeywordSet::occursIn(std::string_view utf8, bool all) const
{
    if (m_keywords == 0)
        return all;
    std::vector<std::uint8_t> found(m_keywords, 0);
    std::size_t count = 0;
    if (!m_entries.empty()
        && (m_starts.empty() ? scanWithTable(utf8, found, count, all) : scanWithStarts(utf8, found, count, all)))
        return true;
    for (const auto& [k, alt] : m_others) {
        if (found[k])
            continue;
        if (KeywordMatcher::occursInUtf8(alt, utf8, m_ignorePunct)) {
            found[k] = 1;
            if (++count == m_keywords || !all)
                return true;
        }
    }
    return all ? count == m_keywords : count > 0;
}

}  // namespace orlemis::search
