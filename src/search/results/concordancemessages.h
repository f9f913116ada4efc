#pragma once
// The user-visible texts of the concordance (逐處), shared by `orlemis kwic` and the window.

#include <QLocale>
#include <QString>

#include <cstdint>

namespace orlemis::search::messages {

// The header of the concordance's CSV: path, position, left context, keyword, right context.
inline QString concordanceCsvHeader(int column)
{
    static const char16_t* const Names[] = {u"位置", u"字位", u"左文", u"關鍵字", u"右文"};
    return QString::fromUtf16(Names[column]);
}

// The command line's --context for a concordance: characters before and after every hit.
//   concordanceContextOutOfRange("5000", 1000) -> "--context 必須是 0 到 1000
//   的整數（每個命中處前後各取幾個字）：5000"
inline QString concordanceContextOutOfRange(const QString& given, int most)
{
    return QStringLiteral("--context 必須是 0 到 %1 的整數（每個命中處前後各取幾個字）：%2").arg(most).arg(given);
}

// A count as the window and the messages write it: 200000 -> "200,000".
inline QString concordanceCount(std::uint64_t n)
{
    return QLocale(QLocale::English).toString(qulonglong(n));
}

//   concordanceCapped(250000, 200000) -> "共 250,000 處命中，只列出前 200,000 處；…"
inline QString concordanceCapped(std::uint64_t total, std::uint64_t shown, bool commandLine)
{
    return QStringLiteral("共 %1 處命中，只列出前 %2 處；%3")
        .arg(concordanceCount(total), concordanceCount(shown),
             commandLine ? QStringLiteral("請以 --scope 縮小範圍，或改用較明確的關鍵字。")
                         : QStringLiteral("請限定書目，或改用較明確的關鍵字。"));
}

// A query whose result has no keyword to list (an empty query lists every record).
inline QString concordanceNoKeywords()
{
    return QStringLiteral("這次查詢沒有關鍵字，無法逐處列出。");
}

}  // namespace orlemis::search::messages
