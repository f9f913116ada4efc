/*
 * Each function returns one ready-made user-visible text, built from a literal and, for most,
 * completed with QString::arg, whose arguments fill %1, %2 by their number, not by where they
 * appear. Callers pass only the paths, causes or names to show. The functions are inline, so the
 * header can be included from several files. The texts fall into three areas: opening the store,
 * the record view, and condition files.
 */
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
    // The connection string is shown as given, after the explanation, so the user sees which value
    // gave no file location.
    return QStringLiteral("連線字串無法解析，找不到資料庫檔案的位置：%1").arg(connString);
}
inline QString storeMissing(const QString& path)
{
    return QStringLiteral("找不到資料庫檔案：%1").arg(path);
}
inline QString storeUnreadable(const QString& path, const QString& cause)
{
    // With both values passed to one arg call, the two places are filled in a single pass, so a
    // path that itself holds "%2" is not replaced by the cause.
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
    // Here %2 stands before %1 in the text, but arg(path, column) still gives the path to %1. For
    // column "date" and path "a.db", the column name comes first and the path last.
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

// The record view: why the marked copy of a document could not be made or written. These
// go to the log of the window and to standard error of "orlemis show".
inline QString viewScratchFailed(const QString& folder)
{
    return QStringLiteral("無法建立暫存資料夾：%1").arg(folder);
}
inline QString viewScratchOutside(const QString& folder)
{
    return QStringLiteral("暫存資料夾 %1 是指向程式資料夾以外的連結，為了安全，顯示檔不寫在那裡").arg(folder);
}
inline QString viewDocumentMissing(const QString& path) { return QStringLiteral("無法讀取文件 %1").arg(path); }
inline QString viewDocumentOutside(const QString& path)
{
    return QStringLiteral("文件位於程式資料夾之外，不予讀取：%1").arg(path);
}
inline QString viewDocumentNotRegular(const QString& path)
{
    return QStringLiteral("文件不是一般檔案（可能是裝置或管道），不予讀取：%1").arg(path);
}
inline QString viewDocumentTooLarge(const QString& path)
{
    return QStringLiteral("文件太大，記憶體不足以顯示：%1").arg(path);
}
inline QString viewDocumentUnreadable(const QString& path, const QString& cause)
{
    return QStringLiteral("無法讀取文件 %1（%2）").arg(path, cause);
}
// These two texts take no argument, so no file name appears in them.
inline QString viewDeleteFailed() { return QStringLiteral("無法刪除舊的顯示檔"); }
inline QString viewCreateFailed() { return QStringLiteral("無法建立顯示檔"); }
inline QString viewWriteFailed(const QString& cause)
{
    // An empty cause drops the parentheses entirely rather than showing an empty pair.
    return cause.isEmpty() ? QStringLiteral("無法寫入顯示檔") : QStringLiteral("無法寫入顯示檔（%1）").arg(cause);
}
inline QString fileSizeLimitReached() { return QStringLiteral("檔案大小超過系統的限制"); }
inline QString diskFull() { return QStringLiteral("磁碟空間不足"); }

// Condition files: reading, writing and the file list of the condition editor.
inline QString conditionNoSelection() { return QStringLiteral("請先在檔案清單中選擇一個檔案"); }
inline QString conditionIsFolder(const QString& path)
{
    return QStringLiteral("這是資料夾，不是檔案：%1").arg(path);
}
inline QString conditionMissing(const QString& path)
{
    return QStringLiteral("找不到檔案（可能已被移走或刪除）：%1").arg(path);
}
inline QString conditionUnreadable(const QString& path, const QString& cause)
{
    return QStringLiteral("無法讀取檔案：%1（%2）").arg(path, cause);
}
inline QString conditionReadOnly(const QString& path)
{
    return QStringLiteral("檔案是唯讀的，無法存檔：%1").arg(path);
}
inline QString conditionFolderMissing(const QString& folder)
{
    return QStringLiteral("找不到資料夾，無法存檔：%1").arg(folder);
}
inline QString conditionFolderNotWritable(const QString& folder, const QString& cause)
{
    return QStringLiteral("無法在這個資料夾寫入檔案（沒有權限，或是唯讀的媒體）：%1（%2）").arg(folder, cause);
}
inline QString conditionDiskFull(const QString& path)
{
    return QStringLiteral("磁碟空間不足，無法存檔：%1。原有的檔案內容沒有改變。").arg(path);
}
inline QString conditionWriteFailed(const QString& path, const QString& cause)
{
    return QStringLiteral("寫入檔案時發生錯誤，無法存檔：%1（%2）。原有的檔案內容沒有改變。").arg(path, cause);
}
// `characters` lists each character once, already quoted for display.
inline QString conditionUnrepresentable(const QString& path, const QString& characters)
{
    // The two literals join into one text. As in storeNoColumn, the characters (%2) come before
    // the path (%1), and because `characters` is already quoted, no marks are added around it
    // here.
    return QStringLiteral("下列字元無法以 Big5（代碼頁 950）存入檔案：%2。檔案沒有寫入：%1。"
                          "請改用其他字元後再存檔。")
        .arg(path, characters);
}
inline QString conditionDriveNotReady(const QString& drive)
{
    return QStringLiteral("磁碟機尚未就緒，無法讀取：%1").arg(drive);
}
inline QString conditionFolderUnreadable(const QString& folder)
{
    return QStringLiteral("無法開啟資料夾（不存在或沒有權限）：%1").arg(folder);
}

}  // namespace orlemis::search::messages
