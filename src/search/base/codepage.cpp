#include "search/base/codepage.h"

#include <unicode/ucnv.h>

#include <array>
#include <memory>
#include <mutex>
#include <vector>

namespace orlemis::search::codepage {
namespace {

// Tables built once from ICU's "windows-950" converter. Only codes that survive a round
// trip (bytes -> character -> the same bytes) go in; everything else is escaped.
// A valid two-byte code whose character is written back as other bytes: both bytes are
// escaped, so the trail byte is not mistaken for the start of the next character.
constexpr char16_t NonRoundTrip = 0xFFFF;

struct Tables {
    // Decoding: single bytes, and two-byte codes indexed by (lead << 8 | trail). 0 = none.
    std::array<char16_t, 256> single{};
    std::vector<char16_t> pair = std::vector<char16_t>(65536, 0);
    // Encoding: a BMP character to its code (one byte when < 0x100). 0 = none.
    std::vector<std::uint16_t> reverse = std::vector<std::uint16_t>(65536, 0);
};

bool convertOne(UConverter* conv, const char* bytes, int length, char16_t& out)
{
    UErrorCode status = U_ZERO_ERROR;
    UChar buffer[4];
    ucnv_reset(conv);
    const int n = ucnv_toUChars(conv, buffer, 4, bytes, length, &status);
    if (U_FAILURE(status) || n != 1 || buffer[0] == 0xFFFD || buffer[0] == 0x1A)
        return false;
    if (buffer[0] >= 0xD800 && buffer[0] <= 0xDFFF)
        return false;
    out = buffer[0];
    return true;
}

bool encodesBackTo(UConverter* conv, char16_t c, const char* bytes, int length)
{
    UErrorCode status = U_ZERO_ERROR;
    char out[8];
    ucnv_reset(conv);
    const int n = ucnv_fromUChars(conv, out, sizeof out, reinterpret_cast<const UChar*>(&c), 1, &status);
    return U_SUCCESS(status) && n == length && std::equal(out, out + n, bytes);
}

std::unique_ptr<Tables> buildTables()
{
    auto tables = std::make_unique<Tables>();
    UErrorCode status = U_ZERO_ERROR;
    UConverter* conv = ucnv_open("windows-950", &status);
    if (U_FAILURE(status) || !conv) {
        // Without ICU's table we still read and write ASCII; every other byte is escaped.
        for (int b = 0; b < 0x80; ++b)
            tables->single[b] = char16_t(b);
        return tables;
    }
    // Substitution would hide unmapped codes: make them errors instead.
    ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);

    for (int b = 0; b < 0x100; ++b) {
        const char byte = char(b);
        char16_t c;
        if (b < 0x80) {
            tables->single[b] = char16_t(b);
            tables->reverse[b] = std::uint16_t(b);
        } else if (convertOne(conv, &byte, 1, c) && encodesBackTo(conv, c, &byte, 1)) {
            tables->single[b] = c;
            tables->reverse[c] = std::uint16_t(b);
        }
    }
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const char bytes[2] = {char(lead), char(trail)};
            char16_t c;
            if (!convertOne(conv, bytes, 2, c))
                continue;
            if (encodesBackTo(conv, c, bytes, 2)) {
                tables->pair[(lead << 8) | trail] = c;
                tables->reverse[c] = std::uint16_t((lead << 8) | trail);
            } else {
                tables->pair[(lead << 8) | trail] = NonRoundTrip;
            }
        }
    }
    ucnv_close(conv);
    return tables;
}

const Tables& tables()
{
    static std::once_flag once;
    static std::unique_ptr<Tables> built;
    std::call_once(once, [] { built = buildTables(); });
    return *built;
}

}  // namespace

QString decode(QByteArrayView bytes)
{
    const Tables& t = tables();
    QString out;
    out.resize(bytes.size() + 1);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    qsizetype n = 0;
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const unsigned char b = src[i];
        if (b < 0x80) {
            dst[n++] = char16_t(b);
            ++i;
            continue;
        }
        if (i + 1 < size) {
            const char16_t c = t.pair[(b << 8) | src[i + 1]];
            if (c == NonRoundTrip) {
                dst[n++] = char16_t(0xDC00 + b);
                dst[n++] = char16_t(0xDC00 + src[i + 1]);
                i += 2;
                continue;
            }
            if (c != 0) {
                dst[n++] = c;
                i += 2;
                continue;
            }
        }
        const char16_t c = t.single[b];
        dst[n++] = c != 0 ? c : char16_t(0xDC00 + b);
        ++i;
    }
    out.truncate(n);
    return out;
}

int characterLength(QByteArrayView bytes, qsizetype at)
{
    const auto b = static_cast<unsigned char>(bytes[at]);
    if (b < 0x80 || at + 1 >= bytes.size())
        return 1;
    return tables().pair[(b << 8) | static_cast<unsigned char>(bytes[at + 1])] != 0 ? 2 : 1;
}

Encoded encode(QStringView text)
{
    const Tables& t = tables();
    Encoded result;
    result.bytes.reserve(text.size() * 2);
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            result.bytes.append(char(c));
            continue;
        }
        if (const int b = escapedByte(c); b >= 0) {
            result.bytes.append(char(b));
            continue;
        }
        const std::uint16_t code = t.reverse[c];
        if (code >= 0x100) {
            result.bytes.append(char(code >> 8));
            result.bytes.append(char(code & 0xFF));
        } else if (code != 0) {
            result.bytes.append(char(code));
        } else {
            // A surrogate pair is one character the code page cannot hold.
            if (QChar::isHighSurrogate(c) && i + 1 < size && text[i + 1].isLowSurrogate()) {
                result.unrepresentable.append(text.mid(i, 2));
                ++i;
            } else {
                result.unrepresentable.append(QChar(c));
            }
            result.bytes.append('?');
        }
    }
    return result;
}

}  // namespace orlemis::search::codepage
