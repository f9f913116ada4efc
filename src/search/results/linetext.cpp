#include "search/results/linetext.h"

#include "search/base/utf8.h"

namespace orlemis::search {

namespace {
constexpr char Replacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
}  // namespace

bool isLineControl(char32_t c)
{
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    switch (c) {
    case 0x061C:
    case 0x200E:
    case 0x200F:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    }
}

void appendLineText(QByteArray& out, std::string_view text)
{
    std::size_t copied = 0;  // bytes of `text` up to here are in `out`
    for (std::size_t pos = 0; pos < text.size();) {
        const auto b = static_cast<unsigned char>(text[pos]);
        if (b >= 0x20 && b < 0x7F) {
            ++pos;  // printable ASCII, most of a path: no decoding
            continue;
        }
        const std::size_t at = pos;
        const char32_t c = nextCodePoint(text, pos);
        // nextCodePoint reads a byte that is not UTF-8 as U+DC00 + byte; a real U+DCxx
        // is never decoded, being a surrogate.
        if (isLineControl(c) || (c >= 0xDC80 && c <= 0xDCFF)) {
            out.append(text.data() + copied, qsizetype(at - copied));
            out.append(Replacement, 3);
            copied = pos;
        }
    }
    out.append(text.data() + copied, qsizetype(text.size() - copied));
}

QByteArray lineText(std::string_view utf8)
{
    QByteArray out;
    out.reserve(qsizetype(utf8.size()));
    appendLineText(out, utf8);
    return out;
}

QString lineText(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return QString::fromUtf8(lineText(std::string_view(utf8.constData(), std::size_t(utf8.size()))));
}

QString withoutTerminalControls(QString text)
{
    // Every control of the rule lies in the BMP: one code unit each.
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u != u'\t' && u != u'\n' && u != u'\r' && isLineControl(u))
            c = QChar::ReplacementCharacter;
    }
    return text;
}

}  // namespace orlemis::search
