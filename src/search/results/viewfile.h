#pragma once
// The view file: the marked copy of the current document that the record view shows.
//
// Its file steps run one after another, and a step that fails is skipped: the next step
// works with what the earlier ones left. Nothing is shown to the user; the report says
// which steps failed, for logging and tests.

#include "search/results/hits.h"
#include "search/query/queryswitches.h"

#include <QString>

namespace orlemis::search {

inline constexpr auto ViewFileName = "TmpVELORA.htm";

// Where the view file lives for a program folder: "<folder>/tmp/TmpVELORA.htm" when the
// program folder (or its tmp folder) can be written; otherwise a per-user scratch folder
// (the user's cache folder's "tmp"), so that the record view never points at a file that
// cannot exist. The per-user parent is created here; "tmp" itself is left to markToViewFile.
QString chooseViewFile(const QString& programFolder);

struct ViewFileReport {
    enum class ReadProblem { None, Missing, OutsideStore, NotRegular, TooLarge, Unreadable };

    bool scratchFolderFailed = false;   // the scratch folder was missing and could not be made
    bool scratchFolderRefused = false;  // the scratch folder is a link that leads out of its folder
    bool readFailed = false;            // no document text: see readProblem
    bool deleteFailed = false;          // after a failed write, the earlier view file could not be removed
    bool createFailed = false;          // the view file could not be created or put in place
    bool writeFailed = false;           // the marked text did not reach the view file
    ReadProblem readProblem = ReadProblem::None;
    QString readCause;                  // the system's reason when the document was unreadable
    QString writeCause;                 // the reason the view file could not be written, when known
    QString documentFile;               // the path the document was looked for at (its real path when read)
    QString scratchFolder;              // the folder of the view file
    qsizetype bytesWritten = 0;
    // The marked text of this run: what its record view shows. Another program run on the
    // same folder writes the same view file, so the view never reads the file back.
    QByteArray marked;

    bool ok() const
    {
        return !scratchFolderFailed && !scratchFolderRefused && !readFailed && !deleteFailed && !createFailed
               && !writeFailed;
    }
    QString describe() const;
};

// MarkKeywords: reads the document (program folder + "\" + documentPath, with backslashes
// and letter case resolved), decodes it from code page 950, marks the keywords of
// keywordsText, and writes the result to viewFile in code page 950. Outside the inserted
// tags the bytes written are the bytes read, undecodable ones included.
//
// The document is read only when it really lies inside the program folder (links followed)
// and is a regular file of at most MaxDocumentBytes; otherwise it counts as missing. The
// view file is written to a fresh file beside it, created without following links, and
// renamed into place: a link planted at the view file's name is replaced, never written
// through, and a failed write leaves no partial file. A scratch folder that is a link out of
// the folder that holds it is not written into at all.
ViewFileReport markToViewFile(const QString& programFolder, const QString& viewFile, const QString& documentPath,
                              const QString& keywordsText);
// The same with the search switches: with any of them on, the decoded document is marked
// by markWithSwitches (every variant, hits across punctuation, NEAR and NOT read as
// operators); with all off, exactly the marking above. Every keyword is red unless the
// reader chose a colour per keyword (KeywordColours::EachOwn), with or without switches.
// `chosen` holds the spellings the reader ticked for some keywords (see planQuery).
ViewFileReport markToViewFile(const QString& programFolder, const QString& viewFile, const QString& documentPath,
                              const QString& keywordsText, QuerySwitches switches,
                              KeywordColours colours = KeywordColours::AllRed, const SpellingChoice& chosen = {});

// The unload step: removes the view file when there is one. True when none is left.
bool removeViewFile(const QString& viewFile);

// The full path of a stored document path, as markToViewFile reads it.
QString documentFilePath(const QString& programFolder, const QString& documentPath);

}  // namespace orlemis::search
