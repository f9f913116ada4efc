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

#include "search/base/result.h"

#include <QByteArray>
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

// The raw write of a save, with pwrite's contract: writes up to `size` bytes of `data` at
// `offset` of the open file `fd` and returns how many it wrote, or -1 with errno set.
// Tests put a failing one here (a full disk, an I/O error).
using Writer = std::function<qint64(int fd, const char* data, qint64 size, qint64 offset)>;

// Saves `text` to `path`. A save never leaves a half-written file where it can help it:
// - The bytes go into a new file beside the target, which replaces the target only once it
//   is complete and on the disk; the target keeps its permissions, and a link stays a link
//   (the file it points to is replaced).
// - When no new file can be made there (a folder the user may not write in, or one out of
//   room), the target is rewritten in place: first the part beyond its present length, then
//   the rest, then it is cut to the new length. The earlier bytes are kept in memory and
//   written back when a step fails, so a full disk or a file-size limit leaves the earlier
//   content as it was.
// - A new file that cannot be written completely is removed again.
// A read-only file (no write permission for anybody, or not writable by this process) and
// anything but a regular file are refused. A failure says why in words (full disk, file-size
// limit, read-only medium, ...) and what became of the file.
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
