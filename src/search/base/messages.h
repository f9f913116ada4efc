/*
 * Returns every user-visible text of the search core as a small inline function, grouped by where
 * it appears: the search window, the command line, export, the store and its cache, the Access
 * reader's causes of damage, the record view, condition files and the search plan. Functions with
 * arguments fill Qt's %1, %2 placeholders with QString::arg, so the placeholder order decides
 * where each argument lands in the sentence. Several texts nest: a cause goes inside the brackets
 * of storeCorrupt, storeUnsupported or storeUnreadable, and conditionSaveFailed joins a cause with
 * an outcome.
 */
#pragma once
// The user-visible texts of the search core, in one place.

#include <QString>
#include <QStringList>

namespace orlemis::search::messages {

inline QString applicationTitle() { return QStringLiteral("Talvene Orlemis"); }

// " 全文檢索搜尋　[ " + keyword text + " ]　資料不存在": blank, ideographic space (U+3000),
// bracket and blank in front; blank, bracket, ideographic space behind.
inline QString noResult(const QString& keywordText)
{
    // The keyword text is joined in unchanged, so whatever the user typed appears between the
    // brackets as is.
    return QStringLiteral(" 全文檢索搜尋\u3000[ ") + keywordText + QStringLiteral(" ]\u3000資料不存在");
}

// The search window's note while the store's index is built in the background (searches
// scan meanwhile; its tooltip says so).
inline QString indexBuilding() { return QStringLiteral("正在建立索引…"); }
// The tooltip says that, until the index is done, a search compares the full text record by record
// and is slower.
inline QString indexBuildingTip() { return QStringLiteral("索引完成前，搜尋會逐筆比對全文，較慢"); }
// The header line of an exported result list: title, path, hits, snippet.
inline QString csvHeader(int column)
{
    // column picks a name by position: 0 title, 1 path, 2 hits, 3 snippet.
    static const char16_t* const Names[] = {u"標題", u"位置", u"次數", u"摘錄"};
    return QString::fromUtf16(Names[column]);
}
// The header line of the books of a result as CSV: records, folder, label.
inline QString booksCsvHeader(int column)
{
    // column picks a name by position: 0 records, 1 folder, 2 label.
    static const char16_t* const Names[] = {u"筆數", u"資料夾", u"書名"};
    return QString::fromUtf16(Names[column]);
}

// The command line (orlemis search, books and index).
//   contextOutOfRange("5000", 1000) -> "--context 必須是 0 到 1000 的整數（第一個命中處前後各取幾個字）：5000"
inline QString contextOutOfRange(const QString& given, int most)
{
    // The number fills %1 first and the given text fills %2 last, so the user's text is not
    // scanned again for placeholders after it is inserted.
    return QStringLiteral("--context 必須是 0 到 %1 的整數（第一個命中處前後各取幾個字）：%2").arg(most).arg(given);
}
// `snippets`: the result was read with snippets, whose --context can be made shorter.
inline QString outOfMemoryForResult(bool snippets)
{
    // Both variants tell the user to narrow --scope; only the snippet variant also suggests fewer
    // --context characters.
    return snippets ? QStringLiteral("記憶體不足，無法列出查詢結果；請以 --scope 縮小範圍，或減少 --context 的字數")
                    : QStringLiteral("記憶體不足，無法列出查詢結果；請以 --scope 縮小範圍");
}
inline QString outOfMemoryForToc() { return QStringLiteral("記憶體不足，無法列出目錄"); }
inline QString outOfMemoryForIndex() { return QStringLiteral("記憶體不足，無法建立索引"); }

// Reading a result list in the search window.
// orlemis toc: no record lies in the book named.
inline QString noSuchBook(const QString& folder) { return QStringLiteral("找不到書目：%1").arg(folder); }
inline QString scopeEmpty()
{
    // Tells the user to tick other books, or to turn off the book limit and search everything.
    return QStringLiteral("勾選的書目中沒有這次查詢的結果；請改勾其他書目，或關閉「限定書目」查全部資料。");
}
inline QString nothingToExport() { return QStringLiteral("目前沒有可以匯出的查詢結果。"); }
inline QString exportTitle() { return QStringLiteral("匯出查詢結果"); }
inline QString exportDefaultName() { return QStringLiteral("查詢結果.csv"); }
inline QString exportFilter() { return QStringLiteral("CSV 檔 (*.csv);;所有檔案 (*)"); }
inline QString exportFailed(const QString& path, const QString& cause)
{
    // The two-argument arg fills %1 and %2 in one pass, so a % sequence inside the path or the
    // cause stays literal.
    return QStringLiteral("無法寫入檔案：%1（%2）").arg(path, cause);
}
inline QString nothingSelected() { return QStringLiteral("請先在內容區選取要引用的文字，再複製引文。"); }
// Names F9 as the key that looks for the places where the selected passage appears elsewhere.
inline QString selectForParallels() { return QStringLiteral("請先在內容區選取一段文字，再按 F9 找它的互見之處。"); }
inline QString parallelsStoreUnreadable() { return QStringLiteral("無法讀取資料庫，找不到互見之處。"); }
inline QString showRecordForReuse() { return QStringLiteral("請先查詢並點選一筆記錄，再找本筆見於他處的段落。"); }
inline QString recordNotInStore(const QString& documentPath)
{
    return QStringLiteral("資料庫中沒有文件路徑為 %1 的記錄，無法列出它見於他處的段落。").arg(documentPath);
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
inline QString storeNotRegular(const QString& path)
{
    // Names named pipes, devices and other special files as what the store path turned out to be.
    return QStringLiteral("資料庫檔案不是一般檔案（是具名管線、裝置或其他特殊檔案），無法讀取：%1").arg(path);
}
// The store cache.
inline QString cacheWriteFailed(const QString& path)
{
    return QStringLiteral("無法寫入索引快取：%1").arg(path);
}
inline QString cacheDiskFull(const QString& path)
{
    // Adds that searching goes on as usual, only without the cache.
    return QStringLiteral("磁碟空間不足，無法寫入索引快取：%1（搜尋照常進行，只是不用快取）").arg(path);
}
inline QString cacheFolderUnsafe(const QString& path)
{
    // Lists the refusals: the cache folder belongs to another user, is a link, or can be written
    // by others.
    return QStringLiteral("索引快取資料夾不屬於目前的使用者，或是連結、或其他人可以寫入，不予使用：%1").arg(path);
}
inline QString cacheNotUsed()
{
    // Says this run reads the store directly, and that orlemis index rebuilds the cache.
    return QStringLiteral("索引快取與資料庫不符或已損壞，這次直接讀取資料庫；執行 orlemis index 可重建快取");
}
inline QString storeChangedWhileIndexing(const QString& path)
{
    return QStringLiteral("資料庫檔案在讀取或建立索引時變更了，未寫入快取：%1").arg(path);
}
inline QString storeMaindataIsView(const QString& path)
{
    return QStringLiteral("資料庫檔案的 maindata 不是一般的資料表，而是檢視表，無法讀取：%1").arg(path);
}
inline QString storeMaindataIsVirtual(const QString& path)
{
    return QStringLiteral("資料庫檔案的 maindata 不是一般的資料表，而是虛擬資料表，無法讀取：%1").arg(path);
}
inline QString storeNotDatabase(const QString& path)
{
    // Says the file is neither a SQLite nor an Access database.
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
    // The column fills %2, which comes first in the sentence: storeNoColumn("/d.db", "title")
    // gives "資料庫檔案的 maindata 資料表缺少欄位 title：/d.db".
    return QStringLiteral("資料庫檔案的 maindata 資料表缺少欄位 %2：%1").arg(path, column);
}
// Causes inside storeUnreadable, storeCorrupt and storeUnsupported.
inline QString causeIsFolder() { return QStringLiteral("這是資料夾，不是檔案"); }
inline QString causeEmpty() { return QStringLiteral("檔案是空的"); }
inline QString causeLocked() { return QStringLiteral("檔案被其他程式鎖定"); }
// Names Access formats from 2007 on as the unsupported kind.
inline QString causeLaterAccess() { return QStringLiteral("Access 2007 以後的格式"); }
inline QString storeTooLarge(const QString& path)
{
    return QStringLiteral("資料庫檔案太大，記憶體不足以載入：%1").arg(path);
}
inline QString statementRejected(const QString& path, const QString& cause)
{
    return QStringLiteral("查詢無法執行（資料庫檔案：%1）：%2").arg(path, cause);
}

// Why an Access file reads as damaged or cannot be read: the causes shown inside the
// brackets of storeCorrupt and storeUnsupported.
namespace access {
inline QString fileEmpty() { return QStringLiteral("檔案是空的（0 位元組）"); }
inline QString fileTooShort(qint64 bytes)
{
    return QStringLiteral("檔案太短，不是完整的資料庫（%1 位元組）").arg(bytes);
}
inline QString accdbFormat() { return QStringLiteral("Access 2007 以後的 .accdb 格式"); }
inline QString laterFormat(int version)
{
    // The version code read from the file is shown as a number: laterFormat(3) gives "Access 2007
    // 以後的格式（版本代碼 3）".
    return QStringLiteral("Access 2007 以後的格式（版本代碼 %1）").arg(version);
}
inline QString headerPageType() { return QStringLiteral("檔頭第一頁的類型不正確"); }
inline QString notWholePages(qint64 bytes)
{
    return QStringLiteral("檔案長度 %1 位元組不是完整頁面的倍數，檔案可能被截斷").arg(bytes);
}
inline QString tooFewPages(qint64 pages) { return QStringLiteral("檔案只有 %1 頁，缺少系統資料表").arg(pages); }
inline QString tooManyPages() { return QStringLiteral("檔案的頁數超出格式上限"); }
inline QString cannotOpen() { return QStringLiteral("無法開啟資料庫"); }

inline QString pageOutsideFile(quint32 page, quint32 pages)
{
    // The page numbers go in one after the other: pageOutsideFile(900, 512) gives "第 900
    // 頁超出檔案範圍（檔案只有 512 頁），檔案可能被截斷".
    return QStringLiteral("第 %1 頁超出檔案範圍（檔案只有 %2 頁），檔案可能被截斷").arg(page).arg(pages);
}
inline QString mappedPageOutsideFile(quint32 page, quint32 pages)
{
    return QStringLiteral("頁面使用對照表指向第 %1 頁，超出檔案範圍（檔案只有 %2 頁），檔案可能被截斷")
        .arg(page)
        .arg(pages);
}
inline QString pageUnreadable(quint32 page) { return QStringLiteral("無法讀取第 %1 頁").arg(page); }
inline QString rowCountImplausible(int rows) { return QStringLiteral("資料頁的列數不合理（%1）").arg(rows); }
inline QString notTableDefinition(quint32 page)
{
    return QStringLiteral("第 %1 頁應為資料表定義頁，內容卻不是").arg(page);
}
inline QString definitionChainBroken(quint32 page)
{
    return QStringLiteral("資料表定義頁的鏈結損壞（第 %1 頁）").arg(page);
}
inline QString definitionDamaged(quint32 page) { return QStringLiteral("資料表定義損壞（第 %1 頁）").arg(page); }
inline QString usageMapMissing() { return QStringLiteral("找不到資料表的頁面使用對照表"); }
inline QString usageMapDamaged() { return QStringLiteral("資料表的頁面使用對照表損壞"); }
inline QString notUsageMapPage(quint32 page)
{
    return QStringLiteral("第 %1 頁應為頁面使用對照頁，內容卻不是").arg(page);
}
inline QString usageMapUnknown(int type) { return QStringLiteral("不明的頁面使用對照表類型（%1）").arg(type); }
inline QString rowPositionDamaged(quint32 page, int row)
{
    return QStringLiteral("第 %1 頁第 %2 列的位置損壞").arg(page).arg(row);
}
inline QString relocationDamaged(quint32 page) { return QStringLiteral("第 %1 頁的搬移列指標損壞").arg(page); }
inline QString relocationTargetMissing(quint32 page, int row)
{
    return QStringLiteral("搬移列指向的第 %1 頁第 %2 列不存在").arg(page).arg(row);
}
inline QString rowsShort(quint32 recorded, quint32 read)
{
    // rowsShort(100, 80) says the table records 100 rows but only 80 were read.
    return QStringLiteral("資料表記載 %1 筆資料，只讀到 %2 筆，檔案可能被截斷或損壞").arg(recorded).arg(read);
}
inline QString rowDamaged() { return QStringLiteral("資料列的結構損壞"); }

inline QString memoLengthDamaged() { return QStringLiteral("備忘欄位的長度資訊損壞"); }
inline QString memoLengthMismatch() { return QStringLiteral("備忘欄位的長度與內容不符"); }
inline QString memoTargetMissing(quint32 page, int row)
{
    return QStringLiteral("備忘欄位指向的第 %1 頁第 %2 列不存在").arg(page).arg(row);
}
inline QString memoShorter() { return QStringLiteral("備忘欄位的內容比記載的長度短"); }
inline QString memoLonger() { return QStringLiteral("備忘欄位的內容比記載的長度長"); }
inline QString memoUnknownFormat() { return QStringLiteral("不明的備忘欄位格式"); }
inline QString memoChainBroken() { return QStringLiteral("備忘欄位的頁面鏈結在內容讀完前中斷"); }
inline QString memoChainDamaged() { return QStringLiteral("備忘欄位的頁面鏈結損壞"); }

// The prefix functions nest: inMaindata(inColumn("title", memoShorter())) gives "maindata 資料表：欄位
// title：備忘欄位的內容比記載的長度短". The cause is appended after arg, so it is never scanned for placeholders.
inline QString inSystemCatalogue(const QString& cause) { return QStringLiteral("系統資料表：") + cause; }
inline QString systemColumnsDamaged() { return QStringLiteral("系統資料表的欄位定義損壞"); }
inline QString propertiesDamaged() { return QStringLiteral("物件的屬性資料損壞"); }
inline QString objectNameDamaged() { return QStringLiteral("物件名稱的文字編碼損壞"); }
inline QString inMaindata(const QString& cause) { return QStringLiteral("maindata 資料表：") + cause; }
inline QString inColumn(const QString& column, const QString& cause)
{
    return QStringLiteral("欄位 %1：").arg(column) + cause;
}
inline QString dateOutOfRange(const QString& column)
{
    return QStringLiteral("欄位 %1 的日期值超出範圍").arg(column);
}
inline QString textDamaged(const QString& column)
{
    return QStringLiteral("欄位 %1 的文字編碼損壞").arg(column);
}
// `type` is the column's type code.
inline QString columnTypeUnreadable(const QString& column, int type)
{
    // Three type codes get a name (0x0A text, 0x0C memo, 0x08 date/time); any other code is shown
    // as its number. columnTypeUnreadable("x", 0x0C) gives "maindata 資料表的欄位 x 是備忘型別，無法讀取".
    QString name;
    switch (type) {
    case 0x0A:
        name = QStringLiteral("文字");
        break;
    case 0x0C:
        name = QStringLiteral("備忘");
        break;
    case 0x08:
        name = QStringLiteral("日期/時間");
        break;
    default:
        name = QStringLiteral("型別代碼 %1").arg(type);
        break;
    }
    return QStringLiteral("maindata 資料表的欄位 %1 是%2型別，無法讀取").arg(column, name);
}
}  // namespace access
// The record view: why the marked copy of a document could not be made or written. These
// go to the log of the window and to standard error of "orlemis show".
inline QString viewScratchFailed(const QString& folder)
{
    return QStringLiteral("無法建立暫存資料夾：%1").arg(folder);
}
inline QString viewScratchOutside(const QString& folder)
{
    // Says that, for safety, the view file is not written into a scratch folder that links outside
    // the program folder.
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
inline QString viewDeleteFailed() { return QStringLiteral("無法刪除舊的顯示檔"); }
inline QString viewCreateFailed() { return QStringLiteral("無法建立顯示檔"); }
inline QString viewWriteFailed(const QString& cause)
{
    // An empty cause gives the short text with no brackets; any other cause is shown in brackets.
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
inline QString conditionNotRegularFile(const QString& path)
{
    return QStringLiteral("這不是一般的檔案，無法存檔：%1").arg(path);
}
// Why a write failed, from the system's error number; conditionSaveFailed puts it first.
inline QString conditionCauseDiskFull() { return QStringLiteral("磁碟空間不足"); }
inline QString conditionCauseTooLarge() { return QStringLiteral("檔案大小超過系統允許的上限"); }
inline QString conditionCauseReadOnlyMedium() { return QStringLiteral("磁碟或媒體是唯讀的"); }
inline QString conditionCauseNoPermission() { return QStringLiteral("沒有寫入這個檔案的權限"); }
inline QString conditionCauseIo() { return QStringLiteral("磁碟讀寫錯誤"); }
inline QString conditionCauseOther(int code, const QString& system)
{
    // conditionCauseOther(5, text) shows the number and the system's own wording together in one
    // bracket.
    return QStringLiteral("寫入檔案時發生錯誤（系統錯誤 %1：%2）").arg(code).arg(system);
}
// What became of the file after a failed save; conditionSaveFailed puts it last.
inline QString conditionKeptEarlier() { return QStringLiteral("原有的檔案內容沒有改變。"); }
inline QString conditionNotCreated() { return QStringLiteral("檔案沒有建立。"); }
inline QString conditionMayBeIncomplete()
{
    return QStringLiteral("檔案可能只寫入了一部分，請檢查它的內容，再存檔一次。");
}
//   ("/c/a.txt", "磁碟空間不足", "原有的檔案內容沒有改變。")
//     -> "磁碟空間不足，無法存檔：/c/a.txt。原有的檔案內容沒有改變。"
inline QString conditionSaveFailed(const QString& path, const QString& cause, const QString& outcome)
{
    // The three-argument arg fills cause, path and outcome in one pass, so a % sequence in any of
    // them stays literal.
    return QStringLiteral("%1，無法存檔：%2。%3").arg(cause, path, outcome);
}
// `characters` lists each character once, already quoted for display.
inline QString conditionUnrepresentable(const QString& path, const QString& characters)
{
    // The characters fill %2, which the sentence names before the path in %1; both go in through
    // one call.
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

// Lines that describe the position filter of a search under the switches (queryswitches.h).
inline QString planIgnorePunct(const QStringList& keywords)
{
    // The keywords are joined with the ideographic enumeration comma; an empty list leaves nothing
    // after the colon.
    return QStringLiteral("忽略標點：以上列敘述取出候選記錄，再略去標點、空白與換行，逐筆比對：%1")
        .arg(keywords.join(QStringLiteral("、")));
}
inline QString planNear(const QString& a, const QString& b, int distance)
{
    // planNear("甲", "乙", 5) gives "進階語法：甲 與 乙 相距不超過 5 字（前後皆可，重疊亦算）".
    return QStringLiteral("進階語法：%1 與 %2 相距不超過 %3 字（前後皆可，重疊亦算）").arg(a, b).arg(distance);
}
inline QString planNot(const QString& x)
{
    return QStringLiteral("進階語法：排除含有 %1 的記錄").arg(x);
}
inline QString planNotInside(const QString& x, const QStringList& guarded)
{
    // The guarded keywords are joined with the ideographic enumeration comma and follow the
    // excluded term x.
    return QStringLiteral("進階語法：不計 %1 之內的 %2").arg(x, guarded.join(QStringLiteral("、")));
}
// Says the search succeeds when any one keyword, or any one NEAR group, holds.
inline QString planAny() { return QStringLiteral("進階語法：任一關鍵字（或 NEAR 組）成立即可"); }

}  // namespace orlemis::search::messages
