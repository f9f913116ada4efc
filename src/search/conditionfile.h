#pragma once
// Condition files: the plain-text files of search conditions the condition editor browses,
// loads and saves. Code page 950, no header, no byte-order mark.
//
// Reading: a line ends at CR LF or at a lone CR; a lone LF is an ordinary character. The
// loaded text is every line followed by CR LF, so the line ends come back as CR LF:
//   ""              -> ""
//   "a\r\nb"        -> "a\r\nb\r\n"
//   "a\rb\r"        -> "a\r\nb\r\n"
//   "a\nb\n"        -> "a\nb\n\r\n"           (one line that keeps its LFs)
// Writing: the whole text followed by one CR LF. Loading and saving a file therefore adds
// one CR LF at its end each time; that is how condition files have always behaved.
//   ""              -> "\r\n"
//   "a\r\nb\r\n"    -> "a\r\nb\r\n\r\n"

#include "result.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>

#include <functional>

namespace orlemis::search::conditionfile {

// The path of the file `name` in `folder`: a folder that ends in a separator (the root "/")
// is followed directly by the name, any other by "/" and the name.
//   ("/", "a.txt") -> "/a.txt"     ("/conds", "a.txt") -> "/conds/a.txt"
QString chosenPath(const QString& folder, const QString& name);

// True for the names the file list shows: ending in ".txt" or ".set" in any letter case,
// and not hidden (a name starting with a dot).
bool isListedName(const QString& name);

// Bytes of a condition file -> the loaded text (see above).
QString textFromBytes(QByteArrayView bytes);

// The saved bytes of a text, or a failure naming the characters code page 950 cannot hold:
// writing them as "?" would change the user's conditions without a word, so nothing is
// written instead. `path` only goes into the message.
Result<QByteArray> bytesFromText(QStringView text, const QString& path = {});

// Reads a condition file into its loaded text.
Result<QString> load(const QString& path);

// Writes the bytes of a save into the new file; returns the number of bytes written, or
// -1 with the file's error set. Tests put a failing writer here.
using Writer = std::function<qint64(QFileDevice& file, QByteArrayView bytes)>;

// Saves `text` to `path`. The bytes go into a new file beside the target, and the target is
// replaced only once the new file is complete, so a failing write (full disk, removed
// medium) leaves the earlier content intact. A read-only file (no write permission for
// anybody, or not writable by this process) is refused.
Status save(const QString& path, const QString& text, const Writer& writer = {});

// The text box shows the text with its CR LF pairs as line breaks. A lone LF is part of a
// line, not a line break, so the text box shows it as the symbol U+240A (␊) instead.
//   "a\r\nb\nc\r\n" -> "a\nb␊c\n"
QString editorTextFromText(QStringView text);
// The text box's lines (as typed, split at its line breaks) -> the text that is saved:
// the lines joined with CR LF, every ␊ back to an LF, every line separator (Shift+Enter)
// a CR LF.
QString textFromEditorLines(const QStringList& lines);

}  // namespace orlemis::search::conditionfile
