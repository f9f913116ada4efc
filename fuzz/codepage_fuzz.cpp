// The code page layer: any bytes decode and encode back to the same bytes, with nothing
// reported unrepresentable; and any text that encodes without a report decodes back to
// itself (a save never changes a character silently).
#include "search/base/codepage.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

using namespace orlemis::search;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    const QString text = codepage::decode(bytes);
    const codepage::Encoded back = codepage::encode(text);
    if (back.bytes != bytes || !back.unrepresentable.isEmpty()) {
        std::fprintf(stderr, "bytes not kept: %s -> %s\n", bytes.toByteArray().toHex().constData(),
                     back.bytes.toHex().constData());
        std::abort();
    }

    // The same input read as UTF-16 text (lone surrogates and all). Escapes are left out:
    // an escape stands for one byte of a file, and two of them side by side may well be
    // one character when read again.
    const QString typed(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
    bool escapes = false;
    for (QChar c : typed)
        escapes = escapes || codepage::escapedByte(c.unicode()) >= 0;
    const codepage::Encoded encoded = codepage::encode(typed);
    if (!escapes && encoded.unrepresentable.isEmpty() && codepage::decode(encoded.bytes) != typed) {
        std::fprintf(stderr, "text changed by encode/decode: %s -> %s\n", typed.toUtf8().toHex().constData(),
                     codepage::decode(encoded.bytes).toUtf8().toHex().constData());
        std::abort();
    }
    return 0;
}
