#pragma once
// The user-visible texts of the search core, in one place.

#include <QString>

namespace orlemis::search::messages {

inline QString applicationTitle() { return QStringLiteral("Talvene Orlemis"); }

// " 全文檢索搜尋　[ " + keyword text + " ]　資料不存在": blank, ideographic space (U+3000),
// bracket and blank in front; blank, bracket, ideographic space behind.
inline QString noResult(const QString& keywordText)
{
    return QStringLiteral(" 全文檢索搜尋\u3000[ ") + keywordText + QStringLiteral(" ]\u3000資料不存在");
}

inline QString badConnString(const QString& connString)
{
    return QStringLiteral("連線字串無法解析，找不到資料庫檔案的位置：%1").arg(connString);
}
inline QString storeMissing(const QString& path)
{
    return QStringLiteral("找不到資料庫檔案：%1").arg(path);
}
inline QString storeUnreadable(const QString& path, const QString& cause)
{
    return QStringLiteral("無法讀取資料庫檔案：%1（%2）").arg(path, cause);
}
inline QString storeNotDatabase(const QString& path)
{
    return QStringLiteral("資料庫檔案格式無法辨識：%1（不是 SQLite 或 Access 資料庫）").arg(path);
}
inline QString storeUnsupported(const QString& path, const QString& format)
{
    return QStringLiteral("不支援這種資料庫格式：%1（%2）").arg(path, format);
}
inline QString storeCorrupt(const QString& path, const QString& cause)
{
    return QStringLiteral("資料庫檔案已損壞：%1（%2）").arg(path, cause);
}
inline QString storeNoTable(const QString& path)
{
    return QStringLiteral("資料庫檔案中沒有 maindata 資料表：%1").arg(path);
}
inline QString storeNoColumn(const QString& path, const QString& column)
{
    return QStringLiteral("資料庫檔案的 maindata 資料表缺少欄位 %2：%1").arg(path, column);
}
inline QString storeTooLarge(const QString& path)
{
    return QStringLiteral("資料庫檔案太大，記憶體不足以載入：%1").arg(path);
}
inline QString statementRejected(const QString& path, const QString& cause)
{
    return QStringLiteral("查詢無法執行（資料庫檔案：%1）：%2").arg(path, cause);
}

}  // namespace orlemis::search::messages
