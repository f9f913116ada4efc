// orlemis-mkaccess TEMPLATE SOURCE OUT
//
// Writes the `maindata` rows of the store SOURCE (either format) into a new Access 2000
// database OUT made from TEMPLATE (an Access 2000 file with an empty maindata table, such as
// tests/fixtures/mdb/maindata_empty.mdb), then reads OUT back with the program's own Access
// reader and checks that every value equals the source's.

#include "accesswriter.h"

#include "search/store/accessreader.h"
#include "search/store/catalogue.h"
#include "search/index/storeload.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

using namespace orlemis;

namespace {

int fail(const QString& why)
{
    std::fprintf(stderr, "orlemis-mkaccess: %s\n", qPrintable(why));
    return 1;
}

QString shown(search::Catalogue::Value v)
{
    if (!v)
        return QStringLiteral("NULL");
    return QStringLiteral("\"%1\" (%2 bytes)")
        .arg(QString::fromUtf8(v->data(), qsizetype(std::min<std::size_t>(v->size(), 60))))
        .arg(v->size());
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return fail(QStringLiteral("usage: orlemis-mkaccess TEMPLATE SOURCE OUT"));
    const QString templatePath = args[1], sourcePath = args[2], outPath = args[3];

    const auto source = search::loadCatalogue(sourcePath);
    if (!source)
        return fail(source.error());
    const search::Catalogue& rows = **source;
    if (const search::Status written = bench::writeAccessStore(templatePath, rows, outPath); !written)
        return fail(written.error());

    const auto back = search::readAccessMaindata(outPath);
    if (!back)
        return fail(QStringLiteral("the file written does not read back: ") + back.error());
    const search::Catalogue& read = **back;
    if (read.size() != rows.size())
        return fail(QStringLiteral("%1 records written, %2 read back").arg(rows.size()).arg(read.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < search::Catalogue::ColumnCount; ++c) {
            const auto column = search::Catalogue::Column(c);
            if (rows.value(r, column) != read.value(r, column)) {
                return fail(QStringLiteral("record %1 column %2 reads back as %3, written %4")
                                .arg(r + 1)
                                .arg(c)
                                .arg(shown(read.value(r, column)), shown(rows.value(r, column))));
            }
        }
    }
    std::printf("%s: %zu records, %.1f MB, every value reads back as written\n", qPrintable(outPath), rows.size(),
                double(QFileInfo(outPath).size()) / 1e6);
    return 0;
}
