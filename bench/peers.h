#pragma once
// The tools a user could otherwise search the same records with, set up from the store's
// rows in the benchmark's own run, so their answers and times stand beside ours:
//   unigram  SQLite FTS5 over each record's text with a blank between characters (unicode61
//            tokens: one character each), a keyword as a phrase of its characters;
//   trigram  SQLite FTS5 with its trigram tokenizer, a keyword as a like pattern;
//   rg       ripgrep over the texts exported one record a line.
// Both FTS5 tables live in one temporary database file beside a plain table of the rows
// (subject, htm, date, content), so the stock `sqlite3` program can run the same statement
// as a whole process.
//
// A peer takes a query's keywords and turns them into its own query when it can express
// them, e.g. for the query "春風 落花":
//   unigram  select subject,htm from records where id in (select rowid from unigram
//            where unigram match '"春 風" AND "落 花"') order by date desc
//   trigram  select subject,htm from records where content like '%春風%' and content like
//            '%落花%' order by date desc (no key of three characters: like on the plain table;
//            "黃河遠上": id in (select rowid from trigram where content like '%黃河遠上%'))
//   rg       rg -c -a -i -P '^(?=.*?春風)(?=.*?落花)' records.txt
// and "+梅花 杏花" (any keyword) as `OR`, `or` and `-e 梅花 -e 杏花`. Patterns: the
// unigram peer takes keywords without % _ and classes; trigram takes % and _ but no class;
// rg takes all (% as .*, _ as ., [!a-c] as [^a-c]).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;

namespace orlemis::search {
class Catalogue;
}

namespace orlemis::bench {

// Rows as (subject, htm) pairs, for comparing answers.
using RowList = std::vector<std::pair<std::string, std::string>>;

// A query as the peers take it: its keywords in UTF-8, with % _ [...] meaning what they
// mean to our search, and whether any one keyword will do ("+") or every one is needed.
struct PeerQuery {
    std::vector<std::string> keywords;
    bool any = false;
};

// A peer's form of one query.
struct PeerCommand {
    std::string sql;          // FTS5: the statement, run in process and by the sqlite3 program
    QStringList processArgs;  // the whole process that is timed
    QStringList listArgs;     // rg: a process listing the matching line numbers, for the check
    int okExit = 0;           // the highest exit code of a run that worked (rg: 1, no line)
    // Why the peer's time is not what its index gives ("scan": the trigram peer with no
    // keyword of three literal characters reads every row); empty otherwise.
    QString note;
};

class Peer {
public:
    virtual ~Peer() = default;
    virtual QString name() const = 0;
    // One line on what it is and on how its rows may differ from ours by its nature.
    virtual QString description() const = 0;
    // The program of the whole process; empty when it is not installed.
    virtual QString program() const = 0;
    virtual std::optional<PeerCommand> express(const PeerQuery& query) const = 0;
    // The rows it finds (any order). For the FTS5 peers this is their in-process run.
    virtual RowList rows(const PeerCommand& command) = 0;
    virtual bool runsInProcess() const = 0;
    // Whether it may find more rows than ours by its nature (phrases of single characters
    // match across punctuation and line breaks); rows it misses are a mismatch all the same.
    virtual bool mayFindMore() const { return false; }
};

// The temporary database file of the FTS5 peers, built from the catalogue's rows: a plain
// table `records(id, subject, htm, date, content)` with id the catalogue's record number,
// the contentless FTS5 table `unigram` and the FTS5 table `trigram` over records.content.
class PeerDatabase {
public:
    PeerDatabase(const search::Catalogue& catalogue, const QString& path);
    ~PeerDatabase();
    PeerDatabase(const PeerDatabase&) = delete;
    PeerDatabase& operator=(const PeerDatabase&) = delete;

    const QString& path() const { return m_path; }
    sqlite3* handle() const { return m_db; }
    // What building took, one line for the output.
    const QString& report() const { return m_report; }

private:
    void exec(const std::string& sql);
    double fillRecords(const search::Catalogue& catalogue);
    double fillUnigram(const search::Catalogue& catalogue);
    double fillTrigram();
    double indexMb(const char* table);
    QString m_path;
    sqlite3* m_db = nullptr;
    QString m_report;
};

// The text of the unigram table: a blank after every character.
//   spacedCharacters("春風，落花") -> "春 風 ， 落 花 "
std::string spacedCharacters(std::string_view text);

// The texts one record a line (record n on line n + 1), line breaks as blanks; written to
// `path`, which is returned.
QString exportRecordLines(const search::Catalogue& catalogue, const QString& path);

std::unique_ptr<Peer> unigramPeer(const PeerDatabase& db, const QString& sqliteProgram);
std::unique_ptr<Peer> trigramPeer(const PeerDatabase& db, const QString& sqliteProgram);
std::unique_ptr<Peer> ripgrepPeer(const search::Catalogue& catalogue, const QString& exportFile,
                                  const QString& rgProgram);

// Runs a program to its end: its milliseconds, or nullopt when it failed (an exit code above
// `okExit`). Its standard output is kept in `output` when given.
std::optional<double> runProcessMs(const QString& program, const QStringList& args, int okExit = 0,
                                   QByteArray* output = nullptr);

}  // namespace orlemis::bench
