#include "search/query/jetdialect.h"

#include "search/base/utf8.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace orlemis::search {
namespace {

struct Token {
    enum class Kind { Space, Literal, Name, Word, Number, Punct } kind;
    std::string text;  // Literal: the value, unquoted; Name: the bracketed name; else as written
};

bool isWordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

Result<std::vector<Token>> tokenize(const std::string& s)
{
    std::vector<Token> tokens;
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (std::isspace(c)) {
            std::size_t j = i;
            while (j < n && std::isspace(static_cast<unsigned char>(s[j])))
                ++j;
            tokens.push_back({Token::Kind::Space, s.substr(i, j - i)});
            i = j;
        } else if (c == '\'') {
            std::string value;
            std::size_t j = i + 1;
            bool closed = false;
            while (j < n) {
                if (s[j] == '\'') {
                    if (j + 1 < n && s[j + 1] == '\'') {
                        value.push_back('\'');
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                value.push_back(s[j++]);
            }
            if (!closed)
                return Failure{QStringLiteral("文字常數缺少結尾的單引號")};
            tokens.push_back({Token::Kind::Literal, std::move(value)});
            i = j;
        } else if (c == '[') {
            const std::size_t close = s.find(']', i + 1);
            if (close == std::string::npos)
                return Failure{QStringLiteral("欄位名稱缺少結尾的 ]")};
            tokens.push_back({Token::Kind::Name, s.substr(i + 1, close - i - 1)});
            i = close + 1;
        } else if (std::isdigit(c)) {
            std::size_t j = i;
            while (j < n && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '.'))
                ++j;
            tokens.push_back({Token::Kind::Number, s.substr(i, j - i)});
            i = j;
        } else if (isWordChar(c)) {
            std::size_t j = i;
            while (j < n && isWordChar(static_cast<unsigned char>(s[j])))
                ++j;
            tokens.push_back({Token::Kind::Word, s.substr(i, j - i)});
            i = j;
        } else {
            tokens.push_back({Token::Kind::Punct, std::string(1, s[i])});
            ++i;
        }
    }
    return tokens;
}

bool isWord(const Token& t, const char* word)
{
    if (t.kind != Token::Kind::Word || t.text.size() != std::strlen(word))
        return false;
    for (std::size_t i = 0; i < t.text.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(t.text[i])) != word[i])
            return false;
    return true;
}

bool isPunct(const Token& t, char c) { return t.kind == Token::Kind::Punct && t.text.size() == 1 && t.text[0] == c; }

// Index of the next token that is not blank, from `i` on (tokens.size() when none).
std::size_t skipSpace(const std::vector<Token>& tokens, std::size_t i)
{
    while (i < tokens.size() && tokens[i].kind == Token::Kind::Space)
        ++i;
    return i;
}

// chr(N) at `i`: its character and the index after it.
bool readChr(const std::vector<Token>& tokens, std::size_t i, std::string& out, std::size_t& after)
{
    if (i >= tokens.size() || !isWord(tokens[i], "chr"))
        return false;
    std::size_t k = skipSpace(tokens, i + 1);
    if (k >= tokens.size() || !isPunct(tokens[k], '('))
        return false;
    k = skipSpace(tokens, k + 1);
    if (k >= tokens.size() || tokens[k].kind != Token::Kind::Number)
        return false;
    const std::string& digits = tokens[k].text;
    if (digits.find('.') != std::string::npos || digits.size() > 7)
        return false;
    const unsigned long code = std::stoul(digits);
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return false;
    k = skipSpace(tokens, k + 1);
    if (k >= tokens.size() || !isPunct(tokens[k], ')'))
        return false;
    out.clear();
    appendUtf8(out, char32_t(code));
    after = k + 1;
    return true;
}

// Folds literal & chr(N) & literal ... chains into single literals.
std::vector<Token> foldConcatenations(const std::vector<Token>& in)
{
    std::vector<Token> out;
    for (std::size_t i = 0; i < in.size();) {
        std::string piece;
        std::size_t after = 0;
        const bool startsLiteral = in[i].kind == Token::Kind::Literal;
        const bool startsChr = !startsLiteral && readChr(in, i, piece, after);
        if (!startsLiteral && !startsChr) {
            out.push_back(in[i++]);
            continue;
        }
        Token folded{Token::Kind::Literal, startsLiteral ? in[i].text : piece};
        std::size_t next = startsLiteral ? i + 1 : after;
        for (;;) {
            const std::size_t amp = skipSpace(in, next);
            if (amp >= in.size() || !isPunct(in[amp], '&'))
                break;
            const std::size_t operand = skipSpace(in, amp + 1);
            if (operand < in.size() && in[operand].kind == Token::Kind::Literal) {
                folded.text += in[operand].text;
                next = operand + 1;
            } else if (readChr(in, operand, piece, after)) {
                folded.text += piece;
                next = after;
            } else {
                break;
            }
        }
        out.push_back(std::move(folded));
        i = next;
    }
    return out;
}

std::string render(const Token& t)
{
    switch (t.kind) {
    case Token::Kind::Literal: {
        // The engine reads a statement only up to its first NUL, so a NUL in a text (typed
        // into a keyword, or chr(0)) is joined in as char(0) instead of written inside.
        std::string s = "'";
        for (char c : t.text) {
            if (c == '\0') {
                s += "'||char(0)||'";
                continue;
            }
            s.push_back(c);
            if (c == '\'')
                s.push_back('\'');
        }
        s.push_back('\'');
        return s;
    }
    case Token::Kind::Name: {
        std::string s = "\"";
        for (char c : t.text) {
            s.push_back(c);
            if (c == '"')
                s.push_back('"');
        }
        s.push_back('"');
        return s;
    }
    case Token::Kind::Punct:
        return t.text == "&" ? std::string("||") : t.text;
    default:
        return t.text;
    }
}

std::string renderRange(const std::vector<Token>& tokens, std::size_t from, std::size_t to)
{
    std::string s;
    for (std::size_t i = from; i < to; ++i) {
        // A number that runs straight into a word is two tokens with a blank between.
        if (i > from && tokens[i].kind == Token::Kind::Word && tokens[i - 1].kind == Token::Kind::Number)
            s.push_back(' ');
        s += render(tokens[i]);
    }
    return s;
}

// Terms joined by one connective, nested as a balanced tree: depth grows with log2 of
// their number instead of with the number.
std::string balanced(const std::vector<std::string>& terms, std::size_t from, std::size_t to, const char* op)
{
    if (to - from == 1)
        return terms[from];
    const std::size_t mid = from + (to - from) / 2;
    return "(" + balanced(terms, from, mid, op) + " " + op + " " + balanced(terms, mid, to, op) + ")";
}

constexpr std::size_t BalanceFrom = 64;
// Arguments of one grouped test besides the text, within the engine's limit of 127.
constexpr std::size_t GroupSize = 100;

// The literal of a term that is exactly  content like '<literal>'  (blanks around), or null.
const std::string* likeLiteral(const std::vector<Token>& tokens, std::size_t from, std::size_t to)
{
    std::size_t i = skipSpace(tokens, from);
    if (i >= to || !isWord(tokens[i], "content"))
        return nullptr;
    i = skipSpace(tokens, i + 1);
    if (i >= to || !isWord(tokens[i], "like"))
        return nullptr;
    i = skipSpace(tokens, i + 1);
    if (i >= to || tokens[i].kind != Token::Kind::Literal)
        return nullptr;
    const std::string* literal = &tokens[i].text;
    return skipSpace(tokens, i + 1) >= to ? literal : nullptr;
}

std::string renderStatement(const std::vector<Token>& tokens)
{
    // Find "where" and the end of its condition ("order" or the end), outside parentheses.
    std::size_t where = tokens.size();
    std::size_t end = tokens.size();
    int depth = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (isPunct(tokens[i], '('))
            ++depth;
        else if (isPunct(tokens[i], ')'))
            --depth;
        else if (depth == 0 && where == tokens.size() && isWord(tokens[i], "where"))
            where = i;
        else if (depth == 0 && where != tokens.size() && isWord(tokens[i], "order")) {
            end = i;
            break;
        }
    }
    if (where == tokens.size())
        return renderRange(tokens, 0, tokens.size());

    // Cut the condition at top-level and/or; balance only a long chain of one connective.
    std::vector<std::size_t> cuts;
    const char* op = nullptr;
    bool mixed = false;
    depth = 0;
    for (std::size_t i = where + 1; i < end; ++i) {
        if (isPunct(tokens[i], '('))
            ++depth;
        else if (isPunct(tokens[i], ')'))
            --depth;
        else if (depth == 0 && (isWord(tokens[i], "and") || isWord(tokens[i], "or"))) {
            const char* here = isWord(tokens[i], "and") ? "and" : "or";
            if (op && std::strcmp(op, here) != 0)
                mixed = true;
            op = here;
            cuts.push_back(i);
        }
    }
    if (mixed || cuts.size() < BalanceFrom)
        return renderRange(tokens, 0, tokens.size());

    // Runs of  content like '...'  terms become grouped tests, orlemis_like_any for "or" and
    // orlemis_like_all for "and": the same truth value (NULL for NULL content, like each
    // term), with one call testing up to a hundred patterns where each would be a call.
    std::vector<std::string> terms;
    std::vector<const std::string*> run;
    auto flushRun = [&] {
        for (std::size_t g = 0; g < run.size(); g += GroupSize) {
            std::string call = std::strcmp(op, "or") == 0 ? "orlemis_like_any(content" : "orlemis_like_all(content";
            for (std::size_t k = g; k < std::min(run.size(), g + GroupSize); ++k)
                call += ", " + render(Token{Token::Kind::Literal, *run[k]});
            terms.push_back(call + ")");
        }
        run.clear();
    };
    std::size_t from = where + 1;
    cuts.push_back(end);
    for (std::size_t cut : cuts) {
        if (const std::string* literal = likeLiteral(tokens, from, cut)) {
            run.push_back(literal);
        } else {
            flushRun();
            terms.push_back(renderRange(tokens, from, cut));
        }
        from = cut + 1;
    }
    flushRun();
    std::string s = renderRange(tokens, 0, where + 1);
    s += " " + balanced(terms, 0, terms.size(), op) + " ";
    s += renderRange(tokens, end, tokens.size());
    return s;
}

}  // namespace

Result<std::string> translateJetStatement(const QString& statement)
{
    Result<std::vector<Token>> tokens = tokenize(statement.toStdString());
    if (!tokens)
        return Failure{tokens.error()};
    return renderStatement(foldConcatenations(tokens.value()));
}

}  // namespace orlemis::search
