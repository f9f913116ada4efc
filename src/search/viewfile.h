#pragma once
// The view file: the marked copy of the current document that the record view shows.
//
// Its file steps run one after another, and a step that fails is skipped: the next step
// works with what the earlier ones left. Nothing is shown to the user; the report says
// which steps failed, for logging and tests.

#include "queryswitches.h"

#include <QString>

namespace orlemis::search {

inline constexpr auto ViewFileName = "TmpVELORA.htm";

// Where the view file lives for a program folder: "<folder>/tmp/TmpVELORA.htm" when the
// program folder (or its tmp folder) can be written; otherwise a per-user scratch folder
// (the user's cache folder's "tmp"), so that the record view never points at a file that
// cannot exist. The per-user parent is created here; "tmp" itself is left to markToViewFile.
QString chooseViewFile(const QString& programFolder);

struct ViewFileReport {
    bool scratchFolderFailed = false;  // the scratch folder was missing and could not be made
    bool readFailed = false;           // no document text: missing, unreadable, or not a file
    bool deleteFailed = false;         // an earlier view file was there and could not be removed
    bool createFailed = false;         // the empty view file could not be created
    bool writeFailed = false;          // the marked text could not be written
    QString documentFile;              // the real path the document was looked for at
    qsizetype bytesWritten = 0;

    bool ok() const { return !scratchFolderFailed && !readFailed && !deleteFailed && !createFailed && !writeFailed; }
    QString describe() const;
};

// MarkKeywords: reads the document (program folder + "\" + documentPath, with backslashes
// and letter case resolved), decodes it from code page 950, marks the keywords of
// keywordsText, and writes the result to viewFile in code page 950. Outside the inserted
// tags the bytes written are the bytes read, undecodable ones included.
ViewFileReport markToViewFile(const QString& programFolder, const QString& viewFile, const QString& documentPath,
                              const QString& keywordsText);
// The same with the search switches: with any of them on, the decoded document is marked
// by markWithSwitches (every variant, hits across punctuation, NEAR and NOT read as
// operators); with all off, exactly the marking above.
ViewFileReport markToViewFile(const QString& programFolder, const QString& viewFile, const QString& documentPath,
                              const QString& keywordsText, QuerySwitches switches);

// The unload step: removes the view file when there is one. True when none is left.
bool removeViewFile(const QString& viewFile);

// The full path of a stored document path, as markToViewFile reads it.
QString documentFilePath(const QString& programFolder, const QString& documentPath);

}  // namespace orlemis::search
