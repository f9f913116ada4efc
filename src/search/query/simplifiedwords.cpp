#include "search/query/simplifiedwords.h"

#include <QStringList>

#include <string_view>
#include <unordered_map>

namespace orlemis::search {

namespace variantdata {
extern const char phraseText[];
extern const std::size_t phraseTextSize;
}  // namespace variantdata

namespace {

struct PhraseTable {
    std::unordered_map<std::u32string, std::u32string> phrases;  // value empty: stays as it is
    std::size_t longest = 0;                                     // in code points
};

const PhraseTable& phraseTable()
{
    static const PhraseTable table = [] {
        PhraseTable t;
        const std::string_view text(variantdata::phraseText, variantdata::phraseTextSize);
        t.phrases.reserve(60000);
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            if (end == std::string_view::npos)
                end = text.size();
            const std::string_view line = text.substr(at, end - at);
            at = end + 1;
            const std::size_t tab = line.find('\t');
            if (tab == std::string_view::npos)
                continue;
            std::u32string key = QString::fromUtf8(line.data(), qsizetype(tab)).toStdU32String();
            std::u32string value =
                QString::fromUtf8(line.data() + tab + 1, qsizetype(line.size() - tab - 1)).toStdU32String();
            t.longest = std::max(t.longest, key.size());
            t.phrases.emplace(std::move(key), std::move(value));
        }
        return t;
    }();
    return table;
}

// The characters of a run that phrases may cover: not a pattern character. A "[" opens a
// class up to its "]" (or is a character of its own with none), and either way ends a run,
// as does every character inside the class.
std::vector<bool> inRuns(const std::u32string& cps)
{
    std::vector<bool> run(cps.size(), true);
    for (std::size_t i = 0; i < cps.size(); ++i) {
        if (cps[i] == U'%' || cps[i] == U'_') {
            run[i] = false;
        } else if (cps[i] == U'[') {
            const std::size_t close = cps.find(U']', i + 1);
            const std::size_t last = close == std::u32string::npos ? i : close;
            for (std::size_t k = i; k <= last; ++k)
                run[k] = false;
            i = last;
        }
    }
    return run;
}

}  // namespace

PhraseConversion convertPhrases(const QString& keyword)
{
    const PhraseTable& table = phraseTable();
    const std::u32string cps = keyword.toStdU32String();
    const std::vector<bool> run = inRuns(cps);
    PhraseConversion out;
    out.settled.assign(cps.size(), false);
    std::u32string converted;
    converted.reserve(cps.size());
    for (std::size_t i = 0; i < cps.size();) {
        // The longest phrase from here that stays inside the run.
        std::size_t reach = 0;
        while (i + reach < cps.size() && run[i + reach] && reach < table.longest)
            ++reach;
        bool found = false;
        for (std::size_t n = reach; n >= 2; --n) {
            const auto it = table.phrases.find(cps.substr(i, n));
            if (it == table.phrases.end())
                continue;
            converted += it->second.empty() ? cps.substr(i, n) : it->second;
            for (std::size_t k = i; k < i + n; ++k)
                out.settled[k] = true;
            i += n;
            found = true;
            break;
        }
        if (!found)
            converted.push_back(cps[i++]);
    }
    out.converted = QString::fromStdU32String(converted);
    return out;
}

QStringList simplifiedWordForms(const QString& keyword)
{
    const QString converted = convertPhrases(keyword).converted;
    if (converted == keyword)
        return {};
    return {converted};
}

}  // namespace orlemis::search
