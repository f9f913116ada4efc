// The Access reader on damaged files: the input is written to a file and read. It must
// come back with rows or with a message that names the file, never crash, hang or read
// outside what it was given (the sanitizers and libFuzzer's timeout watch for that).
// Seeds: the fixture databases, and one with a damaged property block in its system
// catalogue (scripts/fuzz.sh makes it); fuzz/accessreader.dict holds the structures' tokens.
#include "search/store/accessreader.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace orlemis::search;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/jst.mdb");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const Result<std::shared_ptr<Catalogue>> rows = readAccessMaindata(path);
    if (!rows && !rows.error().contains(path)) {
        std::fprintf(stderr, "failure without the file's name: %s\n", rows.error().toUtf8().constData());
        std::abort();
    }
    if (rows && !rows.value()) {
        std::fprintf(stderr, "success without a catalogue\n");
        std::abort();
    }
    return 0;
}
