/*
 * Recognises the statements of the query builder's shapes by reading their text with a
 * forward-only Reader, and turns each into a StatementPlan; any other text yields no plan.
 * planStatement drives the Reader through a fixed sequence: select and its two columns, from and
 * the table, an optional where clause of like terms, an optional order by, then the end of the
 * text. Each Reader method skips leading blanks, then tries to match one item at the current
 * position. word, number and name move past the item only when it matches, so the caller can try
 * another item when one fails.
 */
#include "search/query/statementplan.h"

#include <cctype>
#include <string_view>

namespace orlemis::search {
namespace {

// A reader over the statement's UTF-8 text that only ever moves forward.
class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    bool atEnd()
    {
        skipBlanks();
        return m_pos == m_text.size();
    }

    // The word `w` (ASCII, lower case), not followed by another word character.
    bool word(std::string_view w)
    {
        skipBlanks();
        // Keeps the subtraction and the indexing below inside the text; m_pos never passes the
        // size.
        if (m_text.size() - m_pos < w.size())
            return false;
        for (std::size_t i = 0; i < w.size(); ++i) {
            // Only the text's byte is lowered, so w must already be lower case ASCII.
            if (std::tolower(static_cast<unsigned char>(m_text[m_pos + i])) != w[i])
                return false;
        }
        const std::size_t end = m_pos + w.size();
        // The boundary check applies only when w ends in a word character: "select" fails on
        // "selected", while "," or "(" may be followed by anything. Because non-ASCII bytes count
        // as word characters, "from" directly followed by a CJK character is not the word from.
        if (end < m_text.size() && isWordChar(m_text[end]) && isWordChar(w.back()))
            return false;
        m_pos = end;
        return true;
    }

    // The number `n`, not followed by another digit: "1=1order" reads as 1 = 1 order.
    bool number(std::string_view n)
    {
        skipBlanks();
        if (m_text.substr(m_pos, n.size()) != n)
            return false;
        const std::size_t end = m_pos + n.size();
        // A following '.' also rejects the match, so "1.5" is not read as 1.
        if (end < m_text.size() && (std::isdigit(static_cast<unsigned char>(m_text[end])) || m_text[end] == '.'))
            return false;
        m_pos = end;
        return true;
    }

    // A column name, bare or in square brackets.
    bool name(std::string_view n)
    {
        skipBlanks();
        const std::size_t start = m_pos;
        if (m_pos < m_text.size() && m_text[m_pos] == '[') {
            ++m_pos;
            // The closing bracket must follow the name directly; blanks after the opening bracket
            // are skipped by word.
            if (word(n) && m_pos < m_text.size() && m_text[m_pos] == ']') {
                ++m_pos;
                return true;
            }
            m_pos = start;
            return false;
        }
        return word(n);
    }

    // A text literal: quoted pieces joined by &chr(39)&.
    std::optional<std::string> literal()
    {
        std::string value;
        if (!quoted(value))
            return std::nullopt;
        for (;;) {
            const std::size_t start = m_pos;
            // Each join adds one apostrophe and must be followed by another quoted piece:
            // 'a'&chr(39)&'b' reads as a'b.
            if (word("&") && word("chr") && word("(") && number("39") && word(")") && word("&")) {
                value.push_back('\'');
                if (!quoted(value))
                    return std::nullopt;
                continue;
            }
            // No complete join follows: the position goes back to before any part of it that was
            // read, so the literal ends after its last piece.
            m_pos = start;
            return value;
        }
    }

private:
    static bool isWordChar(char c)
    {
        const auto u = static_cast<unsigned char>(c);
        // Every byte of a non-ASCII UTF-8 character is 0x80 or above, so such characters count as
        // word characters.
        return std::isalnum(u) || c == '_' || u >= 0x80;
    }

    void skipBlanks()
    {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
    }

    bool quoted(std::string& value)
    {
        skipBlanks();
        if (m_pos >= m_text.size() || m_text[m_pos] != '\'')
            return false;
        std::size_t i = m_pos + 1;
        while (i < m_text.size()) {
            if (m_text[i] == '\'') {
                // A doubled apostrophe inside a piece stands for one: 'it''s' gives it's.
                if (i + 1 < m_text.size() && m_text[i + 1] == '\'') {
                    value.push_back('\'');
                    i += 2;
                    continue;
                }
                m_pos = i + 1;
                return true;
            }
            value.push_back(m_text[i++]);
        }
        // An unclosed quote is no literal; m_pos stays at the opening quote.
        return false;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

}  // namespace

std::optional<StatementPlan> planStatement(const QString& jetStatement)
{
    const QByteArray utf8 = jetStatement.toUtf8();
    // The SQL engine refuses a statement with a NUL in it; so does the plan.
    if (utf8.contains('\0'))
        return std::nullopt;
    Reader r(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    // Column and table names may also be bracketed, as in [subject].
    if (!(r.word("select") && r.name("subject") && r.word(",") && r.name("htm") && r.word("from")
          && r.name("maindata")))
        return std::nullopt;

    StatementPlan plan;
    if (r.word("where")) {
        // The where clause must open with 1=1 or 1=2; the number on the right picks the match mode
        // and the word that joins every term.
        if (!(r.number("1") && r.word("=")))
            return std::nullopt;
        const char* joiner = nullptr;
        if (r.number("1")) {
            plan.match = StatementPlan::Match::All;
            joiner = "and";
        } else if (r.number("2")) {
            plan.match = StatementPlan::Match::Any;
            joiner = "or";
        } else {
            return std::nullopt;
        }
        // Each term must be introduced by the mode's joiner. A term joined by the other word is
        // left unread and then fails the end check.
        while (r.word(joiner)) {
            // content like 'p', or (content like 'p' or content like 'q' ...)
            const bool group = r.word("(");
            std::vector<std::string> alternatives;
            do {
                if (!(r.name("content") && r.word("like")))
                    return std::nullopt;
                std::optional<std::string> pattern = r.literal();
                if (!pattern)
                    return std::nullopt;
                alternatives.push_back(std::move(*pattern));
            } while (group && r.word("or"));
            // A group must close after its last alternative.
            if (group && !r.word(")"))
                return std::nullopt;
            // Under "any" a group is so many more alternatives; under "all" it is one term.
            if (alternatives.size() == 1 || plan.match == StatementPlan::Match::Any) {
                // A single pattern, in parentheses or not, is a plain pattern under either mode.
                for (std::string& p : alternatives)
                    plan.patterns.push_back(std::move(p));
            } else {
                plan.groups.push_back(std::move(alternatives));
            }
        }
    }
    if (r.word("order")) {
        if (!(r.word("by") && r.name("date") && r.word("desc")))
            return std::nullopt;
        plan.newestFirst = true;
    }
    // Anything left over, such as a trailing condition or a second order clause, means no plan.
    if (!r.atEnd())
        return std::nullopt;
    return plan;
}

}  // namespace orlemis::search
