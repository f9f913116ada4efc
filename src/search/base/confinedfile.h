#pragma once
// Reading the files of a content store as data from elsewhere: a stored path may point
// anywhere ("..\..\etc\passwd", a link planted in the store, a FIFO, a device), so a file
// is only read when it really lies inside the store folder, is a regular file, and fits in
// a bounded buffer.
//
//   confinedPath("/s", "/s/books/a.htm")          -> "/s/books/a.htm"
//   confinedPath("/s", "/s/books/../../etc/passwd") -> ""   (resolves outside /s)
//   confinedPath("/s", "/s/link")  with link -> /etc   -> ""   (links are followed)
//   confinedPath("/s", "/s/inner") with inner -> /s/books -> "/s/books"
//   confinedPath("/s", "/s/none.htm")             -> ""   (nothing there)

#include <QByteArray>
#include <QString>

namespace orlemis::search {

// The real path of `path` (links followed) when it exists and lies inside `folder` (also
// resolved); empty otherwise, and always empty for an empty folder.
QString confinedPath(const QString& folder, const QString& path);

// The largest document the record view reads: far beyond any text of the library (the
// largest known are a few megabytes; 200 MB documents are still shown), and a bound on what
// a stored path to a huge or endless file can make the program read. Below it, running out
// of memory is caught where the document is read and marked.
inline constexpr qint64 MaxDocumentBytes = qint64(1024) * 1024 * 1024;

struct FileRead {
    enum class Error { None, Missing, NotRegular, TooLarge, Unreadable };
    Error error = Error::None;
    QByteArray bytes;
    QString cause;  // the system's reason, for Unreadable
    bool ok() const { return error == Error::None; }
};

// Reads a regular file whole, at most maxBytes: opened without blocking and without
// following a final link, its type checked on the open file, so a FIFO or a device never
// stalls or floods the reader. Running out of memory is TooLarge, never an exception.
FileRead readRegularFile(const QString& path, qint64 maxBytes);

}  // namespace orlemis::search
