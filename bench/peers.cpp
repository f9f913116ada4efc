/*
 * Builds the peers the benchmark compares against and the data they read. The SQLite database
 * holds a copy of the catalogue's records, a contentless unigram FTS5 index over each record's
 * spaced characters, and a trigram FTS5 index over the records' content; a text export holds one
 * record a line for ripgrep. Each peer turns a PeerQuery into a PeerCommand through express, gives
 * rows for that command through rows, and supplies argument lists for a whole process that
 * runProcessMs times. Both FTS5 peers read the one PeerDatabase handle, which must outlive them.
 * Any database or rg failure ends the program through fail.
 */
#include "peers.h"

#include "benchutil.h"

#include "search/store/catalogue.h"
#include "search/base/utf8.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace orlemis::bench {

namespace {

[[noreturn]] void fail(const QString& why)
{
    // Writes the reason to stderr as UTF-8 and exits with status 2; callers rely on it never
    // returning.
    const QByteArray b = (why + QLatin1Char('\n')).toUtf8();
    std::fwrite(b.constData(), 1, std::size_t(b.size()), stderr);
    std::exit(2);
}

// The characters of a text as byte spans (a byte that is not UTF-8 is a character of its own).
std::vector<std::string_view> characters(std::string_view text)
{
    std::vector<std::string_view> chars;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        // Each span is the bytes nextCodePoint stepped over, so the spans cover the text without
        // gaps: "春a" gives spans of three bytes and one byte.
        search::nextCodePoint(text, pos);
        chars.push_back(text.substr(start, pos - start));
    }
    return chars;
}

bool isPatternCharacter(std::string_view ch) { return ch == "%" || ch == "_" || ch == "["; }

bool hasPattern(const std::string& keyword)
{
    // A byte search, which finds these ASCII characters in UTF-8 without splitting it; the unigram
    // peer rejects any keyword that holds one.
    return keyword.find_first_of("%_[") != std::string::npos;
}

// 'it''s': an SQL string literal.
std::string sqlQuoted(std::string_view text)
{
    std::string quoted = "'";
    for (char c : text) {
        // Each single quote is doubled and nothing else is touched, as SQL string literals have no
        // other escape: it's becomes 'it''s'.
        quoted += c;
        if (c == '\'')
            quoted += '\'';
    }
    return quoted + "'";
}

// "春風" -> "\"春 風\"": an FTS5 phrase of single characters.
std::string unigramPhrase(const std::string& keyword)
{
    std::string phrase = "\"";
    for (std::string_view ch : characters(keyword)) {
        // phrase starts as one quote, so a size above 1 means a character is already in; blanks go
        // only between characters.
        if (phrase.size() > 1)
            phrase += ' ';
        // A double quote inside an FTS5 string is written twice.
        phrase += ch == "\"" ? std::string_view("\"\"") : ch;
    }
    return phrase + "\"";
}

// Whether the trigram index can answer a keyword: three characters in a row that are
// neither % nor _.
bool hasTrigram(const std::string& keyword)
{
    int run = 0;
    for (std::string_view ch : characters(keyword)) {
        // run counts the characters since the last pattern character: for "山%水河流", it resets at %
        // and reaches 3 at 流.
        run = isPatternCharacter(ch) ? 0 : run + 1;
        if (run >= 3)
            return true;
    }
    return false;
}

// A keyword as a regular expression that both of ripgrep's engines read alike:
//   "春風" -> "春風"   "%山_水%" -> ".*山.水.*"   "[!a-c]x" -> "[^a-c]x"   "a.b" -> "a\.b"
std::string keywordRegex(const std::string& keyword)
{
    // One-byte characters in this set get a backslash; a multi-byte character is never escaped.
    const std::string meta = "\\.+*?()|[]{}^$#&-~";
    auto escaped = [&](std::string_view ch) {
        return ch.size() == 1 && meta.find(ch[0]) != std::string::npos ? "\\" + std::string(ch) : std::string(ch);
    };
    const std::vector<std::string_view> chars = characters(keyword);
    std::string regex;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (chars[i] == "%") {
            regex += ".*";
        } else if (chars[i] == "_") {
            regex += ".";
        } else if (chars[i] == "[") {
            // Looks for the closing ] from the next character onward; reaching the end means there
            // is no class.
            std::size_t close = i + 1;
            while (close < chars.size() && chars[close] != "]")
                ++close;
            if (close == chars.size()) {
                regex += escaped(chars[i]);  // no closing "]": an ordinary character
                continue;
            }
            std::size_t first = i + 1;
            // A ! right after [ negates the class.
            const bool negated = first < close && chars[first] == "!";
            if (negated)
                ++first;
            if (first == close) {
                // [!] becomes ".", which matches any one character.
                regex += negated ? "." : "";  // [] matches the empty run
            } else {
                regex += negated ? "[^" : "[";
                for (std::size_t k = first; k < close; ++k) {
                    // A - between two members of the class is a range and stays unescaped; at the
                    // start or end it is escaped as a literal: "[a-c]" stays "[a-c]", "[-a]"
                    // becomes "[\-a]".
                    const bool range = chars[k] == "-" && k > first && k + 1 < close;
                    regex += range ? std::string("-") : escaped(chars[k]);
                }
                regex += "]";
            }
            // Jumps to the ]; the loop's ++i then steps past it.
            i = close;
        } else {
            regex += escaped(chars[i]);
        }
    }
    return regex;
}

QStringList sqliteArgs(const QString& dbPath, const std::string& sql)
{
    // The statement travels as one argument, so no shell quoting is involved.
    return {QStringLiteral("-readonly"), dbPath, QString::fromStdString(sql)};
}

// The statement of both FTS5 peers: the rows, newest first when every keyword is needed
// (as ours are), of the records the condition selects.
std::string recordsStatement(const std::string& condition, bool any)
{
    // With any, no order is added and SQLite's order stands; compareRows sorts both sides, so row
    // order never affects the check.
    return "select subject,htm from records where " + condition + (any ? "" : " order by date desc");
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : separator) + part;
    return text;
}

RowList selectRows(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* stmt = nullptr;
    // A statement SQLite cannot prepare ends the program, so broken SQL never reads as zero rows.
    if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
        fail(QStringLiteral("the peer database rejects ") + QString::fromStdString(sql) + QStringLiteral(": ") +
             QString::fromUtf8(sqlite3_errmsg(db)));
    RowList rows;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        auto text = [&](int column) {
            // A NULL column gives an empty string. Bytes are taken by length, so text with zero
            // bytes inside is kept whole.
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
            return std::string(p ? p : "", p ? std::size_t(sqlite3_column_bytes(stmt, column)) : 0);
        };
        rows.emplace_back(text(0), text(1));
    }
    sqlite3_finalize(stmt);
    // The loop ends on any code other than SQLITE_ROW; only SQLITE_DONE means every row was read.
    if (rc != SQLITE_DONE)
        fail(QStringLiteral("the peer database failed on ") + QString::fromStdString(sql));
    return rows;
}

class UnigramPeer : public Peer {
public:
    UnigramPeer(const PeerDatabase& db, QString program) : m_db(db), m_program(std::move(program)) {}
    QString name() const override { return QStringLiteral("unigram"); }
    QString description() const override
    {
        return QStringLiteral("SQLite FTS5, one character a token, keywords as phrases; its phrases match across "
                              "punctuation and line breaks, so it may find more rows (+N)");
    }
    QString program() const override { return m_program; }
    bool runsInProcess() const override { return true; }
    bool mayFindMore() const override { return true; }

    std::optional<PeerCommand> express(const PeerQuery& query) const override
    {
        std::string match;
        for (const std::string& k : query.keywords) {
            // One empty keyword, or one holding %, _ or [, makes the whole query inexpressible, as
            // a phrase has no wildcards.
            if (k.empty() || hasPattern(k))
                return std::nullopt;
            if (!match.empty())
                match += query.any ? " OR " : " AND ";
            match += unigramPhrase(k);
        }
        PeerCommand c;
        // Only rowids come from the contentless index; they equal records.id because both fills
        // use the catalogue index r.
        c.sql = recordsStatement("id in (select rowid from unigram where unigram match " + sqlQuoted(match) + ")",
                                 query.any);
        c.processArgs = sqliteArgs(m_db.path(), c.sql);
        return c;
    }
    RowList rows(const PeerCommand& command) override { return selectRows(m_db.handle(), command.sql); }

private:
    const PeerDatabase& m_db;
    QString m_program;
};

class TrigramPeer : public Peer {
public:
    TrigramPeer(const PeerDatabase& db, QString program) : m_db(db), m_program(std::move(program)) {}
    QString name() const override { return QStringLiteral("trigram"); }
    QString description() const override
    {
        return QStringLiteral("SQLite FTS5, trigram tokenizer, keywords as like patterns (exact); a keyword without "
                              "three characters in a row is a like on the plain table (\"scan\": no keyword "
                              "narrows the rows through the index)");
    }
    QString program() const override { return m_program; }
    bool runsInProcess() const override { return true; }

    // A keyword the index can answer is a like on the FTS5 table; a shorter one a like on
    // the plain table, as FTS5 would only scan for it (and SQLite 3.40's FTS5 finds no row
    // at all for a pattern of fewer than three characters but three or more bytes).
    //   ["黃河遠上", "A"]     -> id in (select rowid from trigram where content like '%黃河遠上%')
    //                           and content like '%A%'
    //   any ["孤舟漁", "寒江漁"] -> id in (select rowid from trigram where content like '%孤舟漁%'
    //                           union select rowid from trigram where content like '%寒江漁%')
    std::optional<PeerCommand> express(const PeerQuery& query) const override
    {
        std::vector<std::string> indexed, scanned;
        for (const std::string& k : query.keywords) {
            // % and _ are already like wildcards, but a bracket class has no like form, so any
            // keyword with [ is refused.
            if (k.empty() || k.find('[') != std::string::npos)
                return std::nullopt;
            (hasTrigram(k) ? indexed : scanned).push_back("content like " + sqlQuoted("%" + k + "%"));
        }
        std::string condition;
        if (query.any && !scanned.empty()) {
            // One keyword without a key: every record is read anyway.
            scanned.insert(scanned.end(), indexed.begin(), indexed.end());
            condition = joined(scanned, " or ");
            indexed.clear();
        } else {
            if (!indexed.empty()) {
                // Every keyword: one select with all the likes; any: a select a keyword, united.
                const std::vector<std::string> groups =
                    query.any ? indexed : std::vector<std::string>{joined(indexed, " and ")};
                std::vector<std::string> selects;
                for (const std::string& likes : groups)
                    selects.push_back("select rowid from trigram where " + likes);
                // The index select goes first, and the likes on the plain table then narrow its
                // rows.
                scanned.insert(scanned.begin(), "id in (" + joined(selects, " union ") + ")");
            }
            condition = joined(scanned, " and ");
        }
        PeerCommand c;
        c.sql = recordsStatement(condition, query.any);
        c.processArgs = sqliteArgs(m_db.path(), c.sql);
        // With no indexed keyword, every record's content is read; the table shows this as the
        // note "scan".
        if (indexed.empty())
            c.note = QStringLiteral("scan");
        return c;
    }
    RowList rows(const PeerCommand& command) override { return selectRows(m_db.handle(), command.sql); }

private:
    const PeerDatabase& m_db;
    QString m_program;
};

class RipgrepPeer : public Peer {
public:
    RipgrepPeer(const search::Catalogue& catalogue, QString exportFile, QString program)
        : m_catalogue(catalogue), m_export(std::move(exportFile)), m_program(std::move(program))
    {
    }
    QString name() const override { return QStringLiteral("rg"); }
    QString description() const override
    {
        return QStringLiteral("ripgrep -c over the texts one record a line (exact; Latin letters in either case); "
                              "only as a whole process");
    }
    QString program() const override { return m_program; }
    bool runsInProcess() const override { return false; }

    std::optional<PeerCommand> express(const PeerQuery& query) const override
    {
        if (query.keywords.empty())
            return std::nullopt;
        // Every keyword on one line: a lookahead for each (the PCRE2 engine); any: -e each.
        QStringList pattern{QStringLiteral("--no-config"), QStringLiteral("-a"), QStringLiteral("-i")};
        // One keyword needs no lookahead, so it stays on the default engine.
        if (query.any || query.keywords.size() == 1) {
            for (const std::string& k : query.keywords)
                pattern << QStringLiteral("-e") << QString::fromStdString(keywordRegex(k));
        } else {
            // ^ anchors the lookaheads at the start of the line, and each (?=.*?k) must find its
            // keyword on that same line, in any order.
            std::string all = "^";
            for (const std::string& k : query.keywords)
                all += "(?=.*?" + keywordRegex(k) + ")";
            pattern << QStringLiteral("-P") << QStringLiteral("-e") << QString::fromStdString(all);
        }
        PeerCommand c;
        // rg exits 1 when no line matches; that still counts as a finished run.
        c.okExit = 1;
        // -c prints only counts and serves the timed whole process. listArgs asks for line
        // numbers, and --max-columns 1 replaces each matching line's text with a short note so the
        // output stays small.
        c.processArgs = QStringList{QStringLiteral("-c")} + pattern + QStringList{m_export};
        c.listArgs = QStringList{QStringLiteral("-n"), QStringLiteral("--max-columns"), QStringLiteral("1")} +
                     pattern + QStringList{m_export};
        return c;
    }

    // "12:[Omitted long line with 1 matches]": line 12 holds record 11.
    RowList rows(const PeerCommand& command) override
    {
        QByteArray output;
        if (!runProcessMs(m_program, command.listArgs, 1, &output))
            fail(QStringLiteral("rg failed: ") + command.listArgs.join(QLatin1Char(' ')));
        RowList rows;
        for (const QByteArray& line : output.split('\n')) {
            bool ok = false;
            // The number before the first colon; a line without one, such as the empty piece after
            // the last newline, fails to parse and is skipped.
            const std::size_t lineNumber = line.left(line.indexOf(':')).toULongLong(&ok);
            // Line numbers start at 1 and must name a record; 0 or anything beyond the catalogue
            // is dropped.
            if (!ok || lineNumber == 0 || lineNumber > m_catalogue.size())
                continue;
            const std::size_t r = lineNumber - 1;
            // A missing subject or htm becomes an empty string in the row.
            rows.emplace_back(std::string(m_catalogue.subject(r).value_or("")),
                              std::string(m_catalogue.htm(r).value_or("")));
        }
        return rows;
    }

private:
    const search::Catalogue& m_catalogue;
    QString m_export;
    QString m_program;
};

}  // namespace

std::string spacedCharacters(std::string_view text)
{
    std::string spaced;
    spaced.reserve(text.size() + text.size() / 2);
    // Each character is followed by one blank, the last one too: "春風" gives "春 風 ".
    for (std::string_view ch : characters(text)) {
        spaced += ch;
        spaced += ' ';
    }
    return spaced;
}

PeerDatabase::PeerDatabase(const search::Catalogue& catalogue, const QString& path) : m_path(path)
{
    if (sqlite3_open(path.toUtf8().constData(), &m_db) != SQLITE_OK)
        fail(QStringLiteral("cannot create ") + path);
    // The database lives only for the run, so it is written without a journal or syncs.
    exec("pragma journal_mode=off; pragma synchronous=off");
    exec("create table records(id integer primary key, subject text, htm text, date text, content text)");
    // content='' makes the unigram table contentless: it keeps only the index, and each insert
    // must give its rowid.
    exec("create virtual table unigram using fts5(text, content='', tokenize='unicode61 remove_diacritics 0')");
    // An external-content table over records.content keyed by id; the rebuild in fillTrigram fills
    // it, not row inserts.
    exec("create virtual table trigram using fts5(content, content='records', content_rowid='id', "
         "tokenize='trigram')");
    // records must be filled before fillTrigram's rebuild reads them.
    const double recordsMs = fillRecords(catalogue);
    const double unigramMs = fillUnigram(catalogue);
    const double trigramMs = fillTrigram();
    // Content size in MB, at least 1, so the "x content" ratios never divide by zero and stay
    // moderate on tiny catalogues.
    const double content = std::max(1.0, double(catalogue.contentBytes()) / 1e6);
    m_report = QStringLiteral("peer database %1 MB: rows copied in %2 ms; unigram built in %3 ms, index %4 MB (%5 x "
                              "content); trigram built in %6 ms, index %7 MB (%8 x content)")
                   .arg(fmt(QFileInfo(path).size() / 1e6, 1), fmt(recordsMs, 0), fmt(unigramMs, 0))
                   .arg(fmt(indexMb("unigram_data"), 1), fmt(indexMb("unigram_data") / content, 2))
                   .arg(fmt(trigramMs, 0), fmt(indexMb("trigram_data"), 1), fmt(indexMb("trigram_data") / content, 2));
}

PeerDatabase::~PeerDatabase() { sqlite3_close(m_db); }

void PeerDatabase::exec(const std::string& sql)
{
    char* error = nullptr;
    // Any failing statement ends the program; "?" stands in when SQLite gives no message.
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
        fail(QStringLiteral("peer database: ") + QString::fromUtf8(error ? error : "?"));
}

double PeerDatabase::fillRecords(const search::Catalogue& catalogue)
{
    const auto start = Clock::now();
    exec("begin");
    sqlite3_stmt* ins = nullptr;
    // One prepared insert is reused for every row inside a single transaction.
    sqlite3_prepare_v2(m_db, "insert into records values(?,?,?,?,?)", -1, &ins, nullptr);
    for (std::size_t r = 0; r < catalogue.size(); ++r) {
        // id is the catalogue index r, which the unigram rowids and the rg line numbers (r + 1)
        // also follow.
        sqlite3_bind_int64(ins, 1, sqlite3_int64(r));
        const search::Catalogue::Column columns[] = {search::Catalogue::Column::Subject,
                                                     search::Catalogue::Column::Htm,
                                                     search::Catalogue::Column::Date,
                                                     search::Catalogue::Column::Content};
        for (int c = 0; c < 4; ++c) {
            const auto v = catalogue.value(r, columns[c]);
            if (v)
                sqlite3_bind_text64(ins, c + 2, v->data(), v->size(), SQLITE_STATIC, SQLITE_UTF8);
            else
                sqlite3_bind_null(ins, c + 2);
        }
        if (sqlite3_step(ins) != SQLITE_DONE)
            fail(QStringLiteral("peer database: ") + QString::fromUtf8(sqlite3_errmsg(m_db)));
        // Reset readies the statement for the next row; its bindings stay until they are rebound.
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    exec("commit");
    return msSince(start);
}

double PeerDatabase::fillUnigram(const search::Catalogue& catalogue)
{
    const auto start = Clock::now();
    exec("begin");
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(m_db, "insert into unigram(rowid, text) values(?,?)", -1, &ins, nullptr);
    for (std::size_t r = 0; r < catalogue.size(); ++r) {
        const auto content = catalogue.content(r);
        // A record without content gets no unigram row, so no unigram match can return it.
        if (!content)
            continue;
        const std::string spaced = spacedCharacters(*content);
        sqlite3_bind_int64(ins, 1, sqlite3_int64(r));
        // SQLITE_TRANSIENT makes SQLite copy the text, since spaced is destroyed at the end of
        // each loop pass.
        sqlite3_bind_text64(ins, 2, spaced.data(), spaced.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        if (sqlite3_step(ins) != SQLITE_DONE)
            fail(QStringLiteral("peer database: ") + QString::fromUtf8(sqlite3_errmsg(m_db)));
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    exec("commit");
    // Runs after the commit, merging the index's segments into one.
    exec("insert into unigram(unigram) values('optimize')");
    return msSince(start);
}

double PeerDatabase::fillTrigram()
{
    const auto start = Clock::now();
    // rebuild reads every records row into the trigram index; optimize then merges its segments.
    exec("insert into trigram(trigram) values('rebuild')");
    exec("insert into trigram(trigram) values('optimize')");
    return msSince(start);
}

double PeerDatabase::indexMb(const char* table)
{
    // Sums the block sizes of an FTS5 index's data table, such as "unigram_data"; a failed query
    // leaves 0.
    const std::string sql = std::string("select sum(length(block)) from ") + table;
    sqlite3_stmt* stmt = nullptr;
    double bytes = 0;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        bytes = sqlite3_column_double(stmt, 0);
    sqlite3_finalize(stmt);
    return bytes / 1e6;
}

QString exportRecordLines(const search::Catalogue& catalogue, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("cannot write ") + path);
    std::string line;
    for (std::size_t r = 0; r < catalogue.size(); ++r) {
        // A record with no content still writes an empty line, so line n always holds record n -
        // 1.
        line.assign(catalogue.content(r).value_or(std::string_view()));
        // Each break byte becomes one blank, so _ and [!...] still count it as a character.
        for (char& c : line)
            if (c == '\n' || c == '\r')
                c = ' ';
        line += '\n';
        file.write(line.data(), qint64(line.size()));
    }
    return path;
}

std::unique_ptr<Peer> unigramPeer(const PeerDatabase& db, const QString& sqliteProgram)
{
    return std::make_unique<UnigramPeer>(db, sqliteProgram);
}

std::unique_ptr<Peer> trigramPeer(const PeerDatabase& db, const QString& sqliteProgram)
{
    return std::make_unique<TrigramPeer>(db, sqliteProgram);
}

std::unique_ptr<Peer> ripgrepPeer(const search::Catalogue& catalogue, const QString& exportFile,
                                  const QString& rgProgram)
{
    return std::make_unique<RipgrepPeer>(catalogue, exportFile, rgProgram);
}

std::optional<double> runProcessMs(const QString& program, const QStringList& args, int okExit, QByteArray* output)
{
    QProcess p;
    const auto start = Clock::now();
    p.start(program, args);
    // Waits at most ten minutes. waitForFinished also returns false for a program that never
    // started.
    const bool finished = p.waitForFinished(600000);
    const double ms = msSince(start);
    // A timeout, a crash or an exit code above okExit gives no time.
    if (!finished || p.exitStatus() != QProcess::NormalExit || p.exitCode() > okExit)
        return std::nullopt;
    // Output is read only after a successful end, and is held in memory whole.
    if (output)
        *output = p.readAllStandardOutput();
    return ms;
}

}  // namespace orlemis::bench
