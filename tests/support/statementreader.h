#pragma once
// The reference reader of the query builder's statements: their text read back into the
// plan the builder hands over as data, so tests can check that the two say the same.
//
//   "select subject,htm from  maindata order by date desc"
//       -> every record, newest first                      {All, [], newestFirst}
//   "select subject,htm from  maindata where 1=1 and content like '%a%'  and content like
//    '%b'&chr(39)&'c%' order by [date] desc "
//       -> records holding both patterns, newest first     {All, ["%a%", "%b'c%"], newestFirst}
//   "select subject,htm from  maindata where 1=2  or content like '%a%' "
//       -> records holding either, in catalogue order      {Any, ["%a%"]}
//   "select subject,htm from  maindata where 1=1 and content like '%a%'  and (content like
//    '%干姜%' or content like '%乾薑%') order by [date] desc "
//       -> records holding a and one of the two            {All, ["%a%"], [["%干姜%", "%乾薑%"]]}
//      (under 1=2 a group's patterns join the others: any of them will do)
//   "select subject,htm from  maindata where 1=1order by [date] desc "
//       -> every record (NULL content too), newest first   {All, [], newestFirst}
//   "select htm from maindata", "... where date > '2020'", anything else -> no plan
//
// Words compare without regard to case and blanks may vary; a text literal is one or more
// quoted pieces ('' inside a piece is an apostrophe) joined by &chr(39)&, and may hold any
// character, NUL included.
#include "search/query/statementplan.h"

#include <QString>

#include <cctype>
#include <optional>
#include <string>
#include <string_view>

namespace orlemis::testing {
namespace statementreader {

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
        if (m_text.size() - m_pos < w.size())
            return false;
        for (std::size_t i = 0; i < w.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(m_text[m_pos + i])) != w[i])
                return false;
        }
        const std::size_t end = m_pos + w.size();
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
            if (word("&") && word("chr") && word("(") && number("39") && word(")") && word("&")) {
                value.push_back('\'');
                if (!quoted(value))
                    return std::nullopt;
                continue;
            }
            m_pos = start;
            return value;
        }
    }

private:
    static bool isWordChar(char c)
    {
        const auto u = static_cast<unsigned char>(c);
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
        return false;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

}  // namespace statementreader

inline std::optional<search::StatementPlan> readStatementPlan(const QString& jetStatement)
{
    using search::StatementPlan;
    const QByteArray utf8 = jetStatement.toUtf8();
    statementreader::Reader r(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    if (!(r.word("select") && r.name("subject") && r.word(",") && r.name("htm") && r.word("from")
          && r.name("maindata")))
        return std::nullopt;

    StatementPlan plan;
    if (r.word("where")) {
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
            if (group && !r.word(")"))
                return std::nullopt;
            // Under "any" a group is so many more alternatives; under "all" it is one term.
            if (alternatives.size() == 1 || plan.match == StatementPlan::Match::Any) {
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
    if (!r.atEnd())
        return std::nullopt;
    return plan;
}

}  // namespace orlemis::testing
