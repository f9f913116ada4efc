#pragma once
// Whole files as bytes, for tests that write a file, run the code under test and compare
// what is on disk afterwards.

#include <QByteArray>
#include <QString>

namespace orlemis::testing {

// The file's bytes, or `whenMissing` when it cannot be opened; the default tells a missing
// file from an empty one in a comparison.
//   existing "a.txt" holding "ab" -> "ab"      missing "b.txt" -> "<missing>"
QByteArray readBytes(const QString& path, const QByteArray& whenMissing = QByteArrayLiteral("<missing>"));

// Writes `bytes` as the whole file, making its parent folders first. True when every byte
// was written.
//   ("/tmp/x/new/a.htm", "abc") -> makes /tmp/x/new, writes 3 bytes, true
bool writeBytes(const QString& path, const QByteArray& bytes);

}  // namespace orlemis::testing
