// Builds the variant table the search folds characters by, as C++ source.
//
//   variantgen OUT.cpp --opencc FILE... --unihan Unihan_Variants.txt
//              --reviewed reviewed.txt --blocked blocked.txt
//
// Every source gives pairs of characters that are variants of each other:
//   --opencc    text dictionaries ("key<TAB>value value ..."), one character per key and
//               value; multi-character entries (phrases) are skipped
//   --unihan    the fields kSemanticVariant, kZVariant and kSpecializedSemanticVariant
//   --reviewed  our own list: each line a group of characters, every two of them a pair
// Pairs are undirected. Then every pair named by a line of --blocked is removed, and each
// character gets the set of its direct mates: one step, never a chain, so 佗–它 and 它–牠
// do not make 佗 a mate of 牠. Only characters from U+2E80 on take part (no Latin letters,
// whose case the matcher folds by itself). Every line of the two lists of ours must carry
// a comment after "#": an entry nobody explained is refused.

#include <algorithm>
#include <cstdio>
#include <fstream>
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

std::vector<std::string> splitWs(const std::string& line)
{
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

bool readOpenCC(const std::string& path, Table& t)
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
                t.add(key[0], value[0]);
        }
    }
    return true;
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
        if (field != "kSemanticVariant" && field != "kZVariant" && field != "kSpecializedSemanticVariant")
            continue;
        const char32_t a = parseCodePoint(cp);
        for (const std::string& v : splitWs(rest))
            t.add(a, parseCodePoint(v));
    }
    return true;
}

// A line of our own lists: characters (blanks between them optional), "#", a comment.
// Returns false for a line with characters and no comment.
bool readGroups(const std::string& path, std::vector<std::vector<char32_t>>& groups, std::string& error)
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
        std::vector<char32_t> group;
        for (char32_t c : decodeUtf8(line.substr(0, hash)))
            if (c != ' ' && c != '\t' && c != '\r')
                group.push_back(c);
        if (group.empty())
            continue;
        std::string comment = hash == std::string::npos ? std::string() : line.substr(hash + 1);
        comment.erase(0, comment.find_first_not_of(" \t"));
        if (comment.empty()) {
            error = path + ":" + std::to_string(lineNo) + ": an entry needs a comment after #";
            return false;
        }
        if (group.size() < 2) {
            error = path + ":" + std::to_string(lineNo) + ": an entry names at least two characters";
            return false;
        }
        groups.push_back(std::move(group));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: variantgen OUT.cpp --opencc FILE... --unihan FILE --reviewed FILE --blocked FILE\n";
        return 64;
    }
    const std::string outPath = argv[1];
    std::vector<std::string> opencc;
    std::string unihan, reviewed, blocked;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--opencc") {
            while (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0)
                opencc.push_back(argv[++i]);
        } else if (a == "--unihan") {
            unihan = next();
        } else if (a == "--reviewed") {
            reviewed = next();
        } else if (a == "--blocked") {
            blocked = next();
        } else {
            std::cerr << "variantgen: unknown argument " << a << "\n";
            return 64;
        }
    }

    Table table;
    for (const std::string& f : opencc) {
        if (!readOpenCC(f, table)) {
            std::cerr << "variantgen: cannot read " << f << "\n";
            return 1;
        }
    }
    if (!unihan.empty() && !readUnihan(unihan, table)) {
        std::cerr << "variantgen: cannot read " << unihan << "\n";
        return 1;
    }
    std::string error;
    std::vector<std::vector<char32_t>> ours, never;
    if (!readGroups(reviewed, ours, error) || !readGroups(blocked, never, error)) {
        std::cerr << "variantgen: " << error << "\n";
        return 1;
    }
    for (const auto& g : ours)
        for (std::size_t i = 0; i < g.size(); ++i)
            for (std::size_t j = i + 1; j < g.size(); ++j)
                table.add(g[i], g[j]);
    for (const auto& g : never)
        for (std::size_t i = 0; i < g.size(); ++i)
            for (std::size_t j = i + 1; j < g.size(); ++j)
                table.pairs.erase(ordered(g[i], g[j]));

    std::map<char32_t, std::set<char32_t>> mates;
    for (const auto& [a, b] : table.pairs) {
        mates[a].insert(b);
        mates[b].insert(a);
    }

    std::ostringstream out;
    out << "// Generated by tools/variantgen from the system's OpenCC and Unihan tables and the\n"
           "// project's reviewed and blocked lists. Do not edit.\n"
           "#include <cstddef>\n#include <cstdint>\n\n"
           "namespace orlemis::search::variantdata {\n\n";
    out << "extern const std::size_t keyCount = " << mates.size() << ";\n";
    out << "extern const std::uint32_t keys[] = {";
    std::size_t n = 0;
    for (const auto& [k, _] : mates)
        out << (n++ % 12 == 0 ? "\n    " : " ") << "0x" << std::hex << std::uint32_t(k) << std::dec << ",";
    out << "\n};\n// Key i's mates are mates[starts[i]] up to mates[starts[i + 1]].\n";
    out << "extern const std::uint32_t starts[] = {";
    std::size_t offset = 0;
    n = 0;
    for (const auto& [k, m] : mates) {
        out << (n++ % 12 == 0 ? "\n    " : " ") << offset << ",";
        offset += m.size();
    }
    out << " " << offset << ",\n};\n";
    out << "extern const std::uint32_t mates[] = {";
    n = 0;
    for (const auto& [k, m] : mates)
        for (char32_t c : m)
            out << (n++ % 12 == 0 ? "\n    " : " ") << "0x" << std::hex << std::uint32_t(c) << std::dec << ",";
    out << "\n};\n\n}  // namespace orlemis::search::variantdata\n";

    const std::string text = out.str();
    std::ofstream file(outPath, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file) {
        std::cerr << "variantgen: cannot write " << outPath << "\n";
        return 1;
    }
    return 0;
}
