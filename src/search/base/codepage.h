#pragma once
// The code page of documents, view files and condition files: Windows code page 950
// (Big5 as Windows has it), read and written losslessly.
//
// decode() never fails and encode(decode(b)) == b for every byte string b. A byte that
// does not start a valid character, and a two-byte code whose character would be written
// back as other bytes, is carried as an escape: the lone low surrogate U+DC00 + byte.
// Escapes match no keyword typed by a user, and encode() turns them back into their byte.
//
//   decode("\xA4\xA4")     -> "中"
//   decode("\xA4")         -> U+DCA4          (a lead byte at the end of the text)
//   encode("中<b>")        -> "\xA4\xA4<b>"
//   encode("简") reports U+7B80 as unrepresentable and writes "?" in its place.

#include <QByteArray>
#include <QString>

namespace orlemis::search::codepage {

QString decode(QByteArrayView bytes);

struct Encoded {
    QByteArray bytes;
    // Characters the code page cannot hold; each was written as "?".
    QString unrepresentable;
};
Encoded encode(QStringView text);

// How many bytes the character starting at bytes[at] takes as decode() reads it: 2 for a
// two-byte code (a valid one, or one decode() carries as two escapes), else 1.
int characterLength(QByteArrayView bytes, qsizetype at);

// The byte an escape stands for, or -1 when c is no escape.
inline int escapedByte(char16_t c)
{
    return (c >= 0xDC00 && c <= 0xDCFF) ? int(c - 0xDC00) : -1;
}

}  // namespace orlemis::search::codepage
