#pragma once
// HTML as text: the plain text of a document, the text of its title, and its characters
// escaped for writing into a document.

#include <QByteArray>
#include <QString>

namespace orlemis::makestore {

// The plain text of an HTML document: tags removed, entities decoded, runs of ASCII
// white space folded to one blank, one line per block ("\r\n" between lines, empty lines
// dropped), and nothing from <head>, <script>, <style> or comments.
//   "<p>a  &amp;\n b</p><p>&#20013;</p>"  -> "a & b\r\n中"
QString htmlToPlainText(QStringView html);

// The text of the first <title>, decoded and folded like the body; empty when none.
QString htmlTitle(QStringView html);

// Entities decoded: "&lt;&#x4E2D;&#20013;&nbsp;" -> "<中中\u00A0". Unknown or malformed
// entities stay as written.
QString decodeEntities(QStringView text);

// "a<b & c" -> "a&lt;b &amp; c"
QString escapeHtml(QStringView text);

// A document's text: UTF-8 when the file starts with a UTF-8 byte-order mark or declares
// charset utf-8 near its top, otherwise Windows code page 950.
QString decodeDocument(const QByteArray& bytes);

} // namespace orlemis::makestore
