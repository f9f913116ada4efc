// Condition files: any bytes read into a text whose lines all end in CR LF; that text
// saves (nothing in it is refused) to the file's bytes with lone CRs made CR LF, an
// unterminated last line terminated, and one CR LF added; and reading the saved bytes
// gives the text back with that one CR LF more. A save and a load through real files
// agree with the byte functions, and the editor's view of the text leads back to it.
#include "search/query/conditionfile.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace orlemis::search;

namespace {

void fail(const char* what, const QByteArray& input)
{
    std::fprintf(stderr, "%s (input %s)\n", what, input.toHex().constData());
    std::abort();
}

// The bytes a save of the loaded text must give, worked out on the bytes themselves.
QByteArray normalised(const QByteArray& in)
{
    QByteArray out;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '\r') {
            out += in.mid(lineStart, i - lineStart);
            out += "\r\n";
            if (i + 1 < in.size() && in[i + 1] == '\n')
                ++i;
            lineStart = i + 1;
        }
    }
    if (lineStart < in.size()) {
        out += in.mid(lineStart);
        out += "\r\n";
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = conditionfile::textFromBytes(input);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n'))
            fail("loaded text holds a CR that is no line end", input);
    }
    if (!text.isEmpty() && !text.endsWith(QStringLiteral("\r\n")))
        fail("loaded text does not end its last line", input);

    const Result<QByteArray> saved = conditionfile::bytesFromText(text, QStringLiteral("x.txt"));
    if (!saved)
        fail("a loaded text was refused on save", input);
    if (*saved != normalised(input) + "\r\n")
        fail("saved bytes differ from the file's normalised bytes", input);
    if (conditionfile::textFromBytes(*saved) != text + QStringLiteral("\r\n"))
        fail("reading the saved bytes does not give the text back", input);

    // The editor shows the text and saves what it shows: the same text comes back.
    const QString shown = conditionfile::editorTextFromText(text);
    QStringList lines = shown.split(u'\n');
    if (conditionfile::textFromEditorLines(lines) != text && !input.contains("\xE2\x90\x8A")
        && !text.contains(QChar(0x240A)) && !text.contains(QChar(0x2028)))
        fail("the editor's lines do not give the loaded text back", input);

    // Through real files, now and then (the byte functions above carry the format).
    if (size % 8 == 0) {
        static QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/cond.txt");
        const Status s = conditionfile::save(path, text);
        if (!s)
            fail("saving into a writable folder failed", input);
        const Result<QString> back = conditionfile::load(path);
        if (!back || *back != text + QStringLiteral("\r\n"))
            fail("load after save does not give the text back with one CR LF more", input);
    }
    return 0;
}
