// Builds the variant table the search folds characters by, as C++ source, and scores a
// table against our labelled cases.
//
//   variantgen OUT.cpp --st STCharacters.txt --ts TSCharacters.txt --opencc FILE...
//              --unihan Unihan_Variants.txt --reviewed reviewed.txt --blocked blocked.txt
//              [--phrases STPhrases.txt [--kept-words keptwords.txt]] [--score labelled.txt]
//   variantgen --score labelled.txt --table variantdata.cpp
//
// Two characters fold when the texts write one for the other in every sense. The sources:
//   --st, --ts  OpenCC's simplified-to-traditional and traditional-to-simplified character
//               dictionaries ("key<TAB>value value ..."); multi-character entries (phrases)
//               are skipped
//   --opencc    more OpenCC character dictionaries of the same form (regional variants)
//   --unihan    the field kZVariant only: the same character in another glyph.
//               kSpecializedSemanticVariant is not read: such a pair is a variant in one
//               sense only (陸 for 六 on a cheque, 硬 for 應, 伍 for 五). kSemanticVariant
//               is not read either: most of its pairs hold in some texts or senses only
//               (只/子, 愈/愉, 予/余), and the pairs it has beyond OpenCC and kZVariant are
//               taken only when our reviewed list names them, so it would add nothing
//   --reviewed  our own list: each line a group of characters, every two of them a pair
// A character of two readings keeps its own: when STCharacters gives a character itself
// among its traditional forms (咸 -> 鹹 咸, 余 -> 餘 余, 面 -> 面 麪), it is a traditional
// character of its own as well as the simplified form of the others, and it does not fold
// with any character it is the simplified form of (in STCharacters or TSCharacters: 面 and
// 麵 too). Otherwise 余 would find every 餘. 发 -> 發 髮 and 历 -> 歷 曆 are not of this
// kind: neither stands for itself, so each folds with its traditional forms.
// Pairs are undirected. The reviewed pairs are added after that, then every pair named by
// a line of --blocked is removed, and each character gets the set of its direct mates: one
// step, never a chain, so 佗–它 and 它–牠 do not make 佗 a mate of 牠. Only characters
// from U+2E80 on take part (no Latin letters, whose case the matcher folds by itself).
//
// --phrases adds OpenCC's simplified-to-traditional phrase dictionary to the output, as
// text: one "key<TAB>value" line per phrase, in the byte order of the keys, the value
// being the first (default) conversion and left empty where it is the key itself. The
// phrases whose conversion is the key itself stay in: they settle how a word is cut into
// phrases (面色 keeps 面 as the face, not 麪). --kept-words names words of the classics
// that a dictionary of modern usage reads wrongly (川谷, a river valley in 本經, is not
// 川穀): each stays as it is, as a phrase of its own, so its characters are neither
// converted nor offered in another reading. Every line carries a comment after "#".
// Every line of the two lists of ours must carry a comment after "#": an entry nobody
// explained is refused.
//
// --score prints how the table does on the labelled cases (see labelled.txt): the pairs
// that must fold and are folded (recall), the share of folded labelled pairs that should
// fold (precision), and the table's size. With --table it scores a table generated before,
// which is how a change of the rules is measured against the table it replaces.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<char32_t> decodeUtf8(const std::string& s)
{
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + std::size_t(len) > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k < len; ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + std::size_t(k)]) & 0x3F);
        out.push_back(c);
        i += std::size_t(len);
    }
    return out;
}

std::string encodeUtf8(const std::vector<char32_t>& cs)
{
    std::string out;
    for (char32_t c : cs) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool takesPart(char32_t c) { return c >= 0x2E80 && c != 0xFFFD && c <= 0x10FFFF; }

using Pair = std::pair<char32_t, char32_t>;
Pair ordered(char32_t a, char32_t b) { return a < b ? Pair{a, b} : Pair{b, a}; }

struct Table {
    std::set<Pair> pairs;
    void add(char32_t a, char32_t b)
    {
        if (a != b && takesPart(a) && takesPart(b))
            pairs.insert(ordered(a, b));
    }
};

using Mates = std::map<char32_t, std::set<char32_t>>;
// A character dictionary of OpenCC: each key with its values, in the order given.
using Dictionary = std::map<char32_t, std::vector<char32_t>>;

std::vector<std::string> splitWs(const std::string& line)
{
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

bool readOpenCC(const std::string& path, Dictionary& dict)
{
    std::ifstream in(path);
    if (!in)
        return false;
    for (std::string line; std::getline(in, line);) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        const std::vector<char32_t> key = decodeUtf8(line.substr(0, tab));
        if (key.size() != 1)
            continue;
        for (const std::string& v : splitWs(line.substr(tab + 1))) {
            const std::vector<char32_t> value = decodeUtf8(v);
            if (value.size() == 1)
                dict[key[0]].push_back(value[0]);
        }
    }
    return true;
}

void addDictionary(const Dictionary& dict, Table& t)
{
    for (const auto& [key, values] : dict)
        for (char32_t v : values)
            t.add(key, v);
}

char32_t parseCodePoint(const std::string& s)
{
    // "U+5B83" or "U+5B83<kMatthews"
    if (s.size() < 3 || s[0] != 'U' || s[1] != '+')
        return 0;
    return char32_t(std::stoul(s.substr(2, s.find('<') - 2), nullptr, 16));
}

bool readUnihan(const std::string& path, Table& t)
{
    std::ifstream in(path);
    if (!in)
        return false;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string cp, field, rest;
        if (!std::getline(fields, cp, '\t') || !std::getline(fields, field, '\t') || !std::getline(fields, rest))
            continue;
        if (field != "kZVariant")
            continue;
        const char32_t a = parseCodePoint(cp);
        for (const std::string& v : splitWs(rest))
            t.add(a, parseCodePoint(v));
    }
    return true;
}

// The pairs a character of two readings must not make: the character with each one it is
// the simplified form of, when STCharacters also gives it as a traditional form of itself.
std::set<Pair> otherReadings(const Dictionary& st, const Dictionary& ts)
{
    std::set<char32_t> twoReadings;
    for (const auto& [key, values] : st)
        if (values.size() > 1 && std::find(values.begin(), values.end(), key) != values.end())
            twoReadings.insert(key);
    std::set<Pair> out;
    for (const auto& [key, values] : st)
        if (twoReadings.count(key))
            for (char32_t v : values)
                if (v != key)
                    out.insert(ordered(key, v));
    for (const auto& [key, values] : ts)
        for (char32_t v : values)
            if (v != key && twoReadings.count(v))
                out.insert(ordered(key, v));
    return out;
}

// The entries of a list of ours, one a line: the text before "#", and a comment after it
// that no entry may go without. Lines with nothing before "#" are skipped. `read` takes an
// entry and returns what is wrong with it, or nothing; the first complaint ends the reading
// with the file and line in front of it.
bool readEntries(const std::string& path, const char* noun, std::string& error,
                 const std::function<std::string(const std::string& entry, int line)>& read)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    int lineNo = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNo;
        const std::size_t hash = line.find('#');
        const std::string entry = line.substr(0, hash);
        if (entry.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        std::string comment = hash == std::string::npos ? std::string() : line.substr(hash + 1);
        comment.erase(0, comment.find_first_not_of(" \t"));
        std::string complaint =
            comment.empty() ? std::string(noun) + " needs a comment after #" : read(entry, lineNo);
        if (!complaint.empty()) {
            error = path + ":" + std::to_string(lineNo) + ": " + complaint;
            return false;
        }
    }
    return true;
}

// A line of our own lists: characters (blanks between them optional), "#", a comment.
// Returns false for a line with characters and no comment.
bool readGroups(const std::string& path, std::vector<std::vector<char32_t>>& groups, std::string& error)
{
    return readEntries(path, "an entry", error, [&](const std::string& entry, int) -> std::string {
        std::vector<char32_t> group;
        for (char32_t c : decodeUtf8(entry))
            if (c != ' ' && c != '\t' && c != '\r')
                group.push_back(c);
        if (group.size() < 2)
            return "an entry names at least two characters";
        groups.push_back(std::move(group));
        return {};
    });
}

// One case of labelled.txt: "fold A B", "apart A B" or "word SIMPLIFIED TRADITIONAL", each
// with a comment after "#".
struct Labelled {
    std::string kind;
    std::vector<char32_t> a, b;
    int line = 0;
};

bool readLabelled(const std::string& path, std::vector<Labelled>& cases, std::string& error)
{
    return readEntries(path, "a case", error, [&](const std::string& entry, int lineNo) -> std::string {
        const std::vector<std::string> words = splitWs(entry);
        if (words.size() != 3
            || (words[0] != "fold" && words[0] != "apart" && words[0] != "word" && words[0] != "keep"))
            return "expected fold|apart|word|keep and two entries";
        Labelled c{words[0], decodeUtf8(words[1]), decodeUtf8(words[2]), lineNo};
        const bool pair = c.kind == "fold" || c.kind == "apart";
        if ((pair && (c.a.size() != 1 || c.b.size() != 1 || c.a == c.b))
            || (!pair && (c.a.size() != c.b.size() || c.a == c.b)))
            return pair ? "a pair is two different characters" : "a word and its traditional form differ and have one length";
        cases.push_back(std::move(c));
        return {};
    });
}

// Reads back the arrays of a table this program wrote.
bool readGenerated(const std::string& path, Mates& mates, std::string& error)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    const std::string s = text.str();
    auto numbers = [&](const std::string& name) {
        std::vector<std::uint32_t> out;
        const std::size_t at = s.find(" " + name + "[] = {");
        if (at == std::string::npos)
            return out;
        const std::size_t open = s.find('{', at), close = s.find('}', at);
        std::istringstream list(s.substr(open + 1, close - open - 1));
        for (std::string item; std::getline(list, item, ',');)
            if (item.find_first_not_of(" \n") != std::string::npos)
                out.push_back(std::uint32_t(std::stoul(item, nullptr, 0)));
        return out;
    };
    const std::vector<std::uint32_t> keys = numbers("keys"), starts = numbers("starts"), all = numbers("mates");
    if (keys.empty() || starts.size() != keys.size() + 1 || starts.back() != all.size()) {
        error = path + " is not a variant table";
        return false;
    }
    for (std::size_t i = 0; i < keys.size(); ++i)
        for (std::uint32_t k = starts[i]; k < starts[i + 1]; ++k)
            mates[keys[i]].insert(all[k]);
    return true;
}

bool folds(const Mates& mates, char32_t a, char32_t b)
{
    const auto it = mates.find(a);
    return it != mates.end() && it->second.count(b);
}

void score(const Mates& mates, const std::vector<Labelled>& cases)
{
    std::size_t pairs = 0;
    for (const auto& [c, m] : mates)
        pairs += m.size();
    pairs /= 2;
    int mustFold = 0, folded = 0, mustNot = 0, wronglyFolded = 0, words = 0, wordsFound = 0;
    std::string missed, wrong;
    for (const Labelled& c : cases) {
        if (c.kind == "keep")
            continue;  // a matter of words, which the table does not decide: variantreport
        if (c.kind == "word") {
            // Would the traditional word with the switch on find the simplified one, and
            // the other way round? Only the fold of single characters is asked here.
            ++words;
            bool found = true;
            for (std::size_t i = 0; i < c.a.size(); ++i)
                found = found && (c.a[i] == c.b[i] || folds(mates, c.a[i], c.b[i]));
            wordsFound += found;
            continue;
        }
        const bool f = folds(mates, c.a[0], c.b[0]);
        const std::string name = encodeUtf8({c.a[0], c.b[0]});
        if (c.kind == "fold") {
            ++mustFold;
            folded += f;
            if (!f)
                missed += " " + name;
        } else {
            ++mustNot;
            wronglyFolded += f;
            if (f)
                wrong += " " + name;
        }
    }
    auto percent = [](int n, int d) {
        std::ostringstream o;
        o << std::fixed << std::setprecision(1) << (d ? 100.0 * n / d : 0.0) << "%";
        return o.str();
    };
    std::cout << "table: " << mates.size() << " characters with mates, " << pairs << " pairs\n"
              << "must fold: " << folded << " of " << mustFold << " folded, recall " << percent(folded, mustFold) << "\n"
              << "must not fold: " << wronglyFolded << " of " << mustNot << " folded\n"
              << "precision: " << folded << " / (" << folded << " + " << wronglyFolded << ") = "
              << percent(folded, folded + wronglyFolded) << "\n"
              << "words: " << wordsFound << " of " << words
              << " simplified words found by the traditional word, character by character\n";
    if (!missed.empty())
        std::cout << "not folded:" << missed << "\n";
    if (!wrong.empty())
        std::cout << "wrongly folded:" << wrong << "\n";
}

// One map as three arrays: `keys` ascending, `starts` (one more than the keys) and
// `values`, key i's values being values[starts[i]] up to values[starts[i + 1]].
void writeMap(std::ostream& out, const Mates& map, const char* count, const char* keys, const char* starts,
              const char* values)
{
    out << "extern const std::size_t " << count << " = " << map.size() << ";\n";
    out << "extern const std::uint32_t " << keys << "[] = {";
    std::size_t n = 0;
    for (const auto& [k, _] : map)
        out << (n++ % 12 == 0 ? "\n    " : " ") << "0x" << std::hex << std::uint32_t(k) << std::dec << ",";
    out << "\n};\n";
    out << "extern const std::uint32_t " << starts << "[] = {";
    std::size_t offset = 0;
    n = 0;
    for (const auto& [k, m] : map) {
        out << (n++ % 12 == 0 ? "\n    " : " ") << offset << ",";
        offset += m.size();
    }
    out << " " << offset << ",\n};\n";
    out << "extern const std::uint32_t " << values << "[] = {";
    n = 0;
    for (const auto& [k, m] : map)
        for (char32_t c : m)
            out << (n++ % 12 == 0 ? "\n    " : " ") << "0x" << std::hex << std::uint32_t(c) << std::dec << ",";
    // An empty map still has one element to name.
    out << (n == 0 ? " 0," : "") << "\n};\n";
}

// The mates, and the other readings that are offered instead of folded.
std::string writeTable(const Mates& mates, const Mates& readings)
{
    std::ostringstream out;
    out << "// Generated by tools/variantgen from the system's OpenCC and Unihan tables and the\n"
           "// project's reviewed and blocked lists. Do not edit.\n"
           "#include <cstddef>\n#include <cstdint>\n\n"
           "namespace orlemis::search::variantdata {\n\n";
    out << "// Key i's mates are mates[starts[i]] up to mates[starts[i + 1]].\n";
    writeMap(out, mates, "keyCount", "keys", "starts", "mates");
    out << "// The other readings of a character of two readings (余: 餘), likewise.\n";
    writeMap(out, readings, "readingKeyCount", "readingKeys", "readingStarts", "readings");
    out << "\n}  // namespace orlemis::search::variantdata\n";
    return out.str();
}

// OpenCC's phrase dictionary as the "key<TAB>value" text described above; false when
// the file cannot be read or holds no phrase.
bool writePhrases(const std::string& path, const std::vector<std::string>& kept, std::ostream& out)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::map<std::string, std::string> phrases;
    for (std::string line; std::getline(in, line);) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        const std::string key = line.substr(0, tab);
        const std::vector<std::string> values = splitWs(line.substr(tab + 1));
        // Written into a C++ string literal: nothing that would need escaping there.
        if (decodeUtf8(key).size() < 2 || values.empty() || line.find_first_of("\"\\") != std::string::npos)
            continue;
        phrases[key] = values.front() == key ? std::string() : values.front();
    }
    if (phrases.empty())
        return false;
    for (const std::string& word : kept)
        phrases[word] = std::string();
    out << "\n// OpenCC's simplified-to-traditional phrases: \"key\\tvalue\\n\" in key order, the\n"
           "// value empty where the phrase stays as it is.\n"
           "extern const char phraseText[] =";
    std::size_t size = 0;
    for (const auto& [key, value] : phrases) {
        out << "\n    \"" << key << "\\t" << value << "\\n\"";
        size += key.size() + value.size() + 2;
    }
    out << ";\nextern const std::size_t phraseTextSize = " << size << ";\n";
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: variantgen OUT.cpp --st FILE --ts FILE --opencc FILE... --unihan FILE --reviewed FILE\n"
                     "                  --blocked FILE [--phrases FILE] [--score LABELLED]\n"
                     "       variantgen --score LABELLED --table GENERATED.cpp\n";
        return 64;
    }
    std::string outPath;
    std::vector<std::string> opencc;
    std::string st, ts, unihan, reviewed, blocked, labelled, generated, phrases, keptWords;
    int i = 1;
    if (std::string(argv[1]).rfind("--", 0) != 0)
        outPath = argv[i++];
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--opencc") {
            while (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0)
                opencc.push_back(argv[++i]);
        } else if (a == "--st") {
            st = next();
        } else if (a == "--ts") {
            ts = next();
        } else if (a == "--unihan") {
            unihan = next();
        } else if (a == "--reviewed") {
            reviewed = next();
        } else if (a == "--blocked") {
            blocked = next();
        } else if (a == "--score") {
            labelled = next();
        } else if (a == "--phrases") {
            phrases = next();
        } else if (a == "--kept-words") {
            keptWords = next();
        } else if (a == "--table") {
            generated = next();
        } else {
            std::cerr << "variantgen: unknown argument " << a << "\n";
            return 64;
        }
    }
    std::string error;
    std::vector<Labelled> cases;
    if (!labelled.empty() && !readLabelled(labelled, cases, error)) {
        std::cerr << "variantgen: " << error << "\n";
        return 1;
    }
    if (!generated.empty()) {
        Mates mates;
        if (labelled.empty() || !outPath.empty() || !readGenerated(generated, mates, error)) {
            std::cerr << "variantgen: " << (error.empty() ? "--table goes with --score alone" : error) << "\n";
            return error.empty() ? 64 : 1;
        }
        score(mates, cases);
        return 0;
    }
    if (outPath.empty() || st.empty() || ts.empty()) {
        std::cerr << "variantgen: the table needs OUT.cpp, --st and --ts\n";
        return 64;
    }

    Table table;
    Dictionary stDict, tsDict;
    if (!readOpenCC(st, stDict) || !readOpenCC(ts, tsDict)) {
        std::cerr << "variantgen: cannot read " << st << " or " << ts << "\n";
        return 1;
    }
    addDictionary(stDict, table);
    addDictionary(tsDict, table);
    for (const std::string& f : opencc) {
        Dictionary dict;
        if (!readOpenCC(f, dict)) {
            std::cerr << "variantgen: cannot read " << f << "\n";
            return 1;
        }
        addDictionary(dict, table);
    }
    if (!unihan.empty() && !readUnihan(unihan, table)) {
        std::cerr << "variantgen: cannot read " << unihan << "\n";
        return 1;
    }
    const std::set<Pair> twoReadingPairs = otherReadings(stDict, tsDict);
    for (const Pair& p : twoReadingPairs)
        table.pairs.erase(p);
    std::vector<std::vector<char32_t>> ours, never;
    if (!readGroups(reviewed, ours, error) || !readGroups(blocked, never, error)) {
        std::cerr << "variantgen: " << error << "\n";
        return 1;
    }
    for (const auto& g : ours)
        for (std::size_t x = 0; x < g.size(); ++x)
            for (std::size_t y = x + 1; y < g.size(); ++y)
                table.add(g[x], g[y]);
    for (const auto& g : never)
        for (std::size_t x = 0; x < g.size(); ++x)
            for (std::size_t y = x + 1; y < g.size(); ++y)
                table.pairs.erase(ordered(g[x], g[y]));

    Mates mates;
    for (const auto& [a, b] : table.pairs) {
        mates[a].insert(b);
        mates[b].insert(a);
    }

    // The pairs of two readings that the reviewed list did not fold after all are offered
    // to the reader instead, both ways (余 offers 餘, and 餘 offers 余).
    Mates readings;
    for (const auto& [a, b] : twoReadingPairs) {
        if (table.pairs.count(ordered(a, b)))
            continue;
        readings[a].insert(b);
        readings[b].insert(a);
    }

    std::string text = writeTable(mates, readings);
    if (!phrases.empty()) {
        std::vector<std::string> kept;
        if (!keptWords.empty()
            && !readEntries(keptWords, "a word", error, [&](const std::string& entry, int) -> std::string {
                   const std::vector<std::string> words = splitWs(entry);
                   if (words.size() != 1 || decodeUtf8(words[0]).size() < 2
                       || words[0].find_first_of("\"\\") != std::string::npos)
                       return "expected one word of two characters or more";
                   kept.push_back(words[0]);
                   return {};
               })) {
            std::cerr << "variantgen: " << error << "\n";
            return 1;
        }
        std::ostringstream phraseOut;
        phraseOut << "\nnamespace orlemis::search::variantdata {\n";
        if (!writePhrases(phrases, kept, phraseOut)) {
            std::cerr << "variantgen: cannot read phrases from " << phrases << "\n";
            return 1;
        }
        phraseOut << "\n}  // namespace orlemis::search::variantdata\n";
        text += phraseOut.str();
    }
    std::ofstream file(outPath, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file) {
        std::cerr << "variantgen: cannot write " << outPath << "\n";
        return 1;
    }
    if (!labelled.empty())
        score(mates, cases);
    return 0;
}
