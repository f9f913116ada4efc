#include "search/store/accessreader.h"

#include "search/store/jetformat.h"
#include "search/store/jetpagereader.h"
#include "search/store/jetvalues.h"
#include "search/base/messages.h"
#include "search/store/storeheader.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// How the table is read, in four steps: the header check (format version, whole pages),
// finding `maindata` in the system catalogue, its columns, and the row loop. libmdb only
// opens the file and reads its pages (jetpagereader.h); the catalogue, the table definitions,
// the rows and their values are decoded here and in jetvalues.h, every page number,
// offset and length checked before it is used. The number of live rows found is checked
// against the count the table definition records, so a damaged file fails instead of
// yielding a short list.

namespace orlemis::search {
namespace {

using namespace jet;
namespace causes = messages::access;

struct FileLayout {
    FormatInfo format;
    qint64 fileSize = 0;
    std::uint32_t pages = 0;
};

// Step 1: the header and the size, checked before anything reads pages.
Result<FileLayout> checkHeader(const QString& path)
{
    const auto corrupt = [&](const QString& cause) { return Failure{messages::storeCorrupt(path, cause)}; };
    const Result<StoreHeader> start = readStoreHeader(path, 0x20);
    if (!start)
        return Failure{start.error()};
    const qint64 fileSize = start->fileSize;
    const QByteArray& header = start->bytes;
    if (fileSize == 0)
        return corrupt(causes::fileEmpty());
    if (header.size() < 0x20)
        return corrupt(causes::fileTooShort(fileSize));
    const QByteArray magic = header.mid(4, 16);
    if (magic.startsWith("Standard ACE DB"))
        return Failure{messages::storeUnsupported(path, causes::accdbFormat())};
    if (!magic.startsWith("Standard Jet DB"))
        return Failure{messages::storeNotDatabase(path)};
    if (header[0] != 0)
        return corrupt(causes::headerPageType());
    FileLayout layout;
    layout.fileSize = fileSize;
    const int version = static_cast<std::uint8_t>(header[HeaderVersionOffset]);
    if (version == 0)
        layout.format = Jet3Format;
    else if (version == 1)
        layout.format = Jet4Format;
    else
        return Failure{messages::storeUnsupported(path, causes::laterFormat(version))};
    if (fileSize % layout.format.pageSize != 0)
        return corrupt(causes::notWholePages(fileSize));
    const qint64 pages = fileSize / layout.format.pageSize;
    if (pages <= qint64(SystemCatalogPage))
        return corrupt(causes::tooFewPages(pages));
    if (pages > qint64(0xFFFFFF))
        return corrupt(causes::tooManyPages());
    layout.pages = std::uint32_t(pages);
    return layout;
}

// Step 2: the definition page of the local table `maindata` (by name, without regard to
// letter case), from the system catalogue. The catalogue is a table of its own, read like
// any other; each object's property block is checked for damage on the way.
Result<std::optional<std::uint32_t>> findMaindata(const JetPageReader& reader)
{
    const FormatInfo& format = reader.format();
    TableDefinition system;
    if (Status s = reader.tableDefinition(SystemCatalogPage, &system); !s)
        return Failure{causes::inSystemCatalogue(s.error())};
    const auto column = [&](const char* name) {
        for (std::size_t i = 0; i < system.columns.size(); ++i) {
            if (system.columns[i].name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return int(i);
        }
        return -1;
    };
    const int idColumn = column("Id");
    const int nameColumn = column("Name");
    const int typeColumn = column("Type");
    const int propsColumn = column("LvProp");
    const auto fixedOfSize = [&](int c, int size) {
        return c >= 0 && system.columns[std::size_t(c)].fixed && system.columns[std::size_t(c)].size == size;
    };
    if (!fixedOfSize(idColumn, 4) || !fixedOfSize(typeColumn, 2) || nameColumn < 0
        || system.columns[std::size_t(nameColumn)].type != ColumnText)
        return Failure{causes::systemColumnsDamaged()};

    std::optional<std::uint32_t> found;
    const RowCracker objects{format, system.columns, system.varColumns};
    std::vector<std::optional<Bytes>> fields;
    std::string text;
    const auto visitObject = [&](Bytes row) -> Status {
        if (Status s = objects.crack(row, &fields); !s)
            return s;
        if (propsColumn >= 0 && fields[std::size_t(propsColumn)]) {
            if (Status s = reader.longValue(*fields[std::size_t(propsColumn)], &text); !s)
                return s;
            if (!propertiesWellFormed(text))
                return Failure{causes::propertiesDamaged()};
        }
        const std::optional<Bytes>& id = fields[std::size_t(idColumn)];
        const std::optional<Bytes>& type = fields[std::size_t(typeColumn)];
        const std::optional<Bytes>& name = fields[std::size_t(nameColumn)];
        if (found || !id || !type || !name || get16(type->data) != ObjectTable)
            return {};
        if (!decodeText(format, name->data, name->size, &text))
            return Failure{causes::objectNameDamaged()};
        if (QString::fromStdString(text).compare(QLatin1String("maindata"), Qt::CaseInsensitive) == 0)
            found = get32(id->data) & TablePageMask;
        return {};
    };
    if (Status s = reader.forEachLiveRow(SystemCatalogPage, system, visitObject); !s)
        return Failure{causes::inSystemCatalogue(s.error())};
    return found;
}

// Step 3: where the four columns are among the table's, found by name without regard to
// letter case: text or memo, and for `date` also date/time.
Result<std::array<int, Catalogue::ColumnCount>> findColumns(const QString& path, const TableDefinition& table)
{
    static const char* const wanted[Catalogue::ColumnCount] = {"subject", "htm", "content", "date"};
    std::array<int, Catalogue::ColumnCount> index{};
    for (int c = 0; c < Catalogue::ColumnCount; ++c) {
        index[std::size_t(c)] = -1;
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            if (table.columns[i].name.compare(QLatin1String(wanted[c]), Qt::CaseInsensitive) == 0) {
                index[std::size_t(c)] = int(i);
                break;
            }
        }
        if (index[std::size_t(c)] < 0)
            return Failure{messages::storeNoColumn(path, QString::fromLatin1(wanted[c]))};
        const ColumnRef& col = table.columns[std::size_t(index[std::size_t(c)])];
        const bool textual = col.type == ColumnText || col.type == ColumnMemo;
        const bool ok = textual || (c == int(Catalogue::Column::Date) && col.type == ColumnDateTime);
        if (!ok || (col.type == ColumnDateTime && col.size != 8))
            return Failure{messages::storeUnsupported(path, causes::columnTypeUnreadable(col.name, col.type))};
    }
    return index;
}

// One value of a row as UTF-8 text in `out`.
Status decodeValue(const JetPageReader& reader, const ColumnRef& col, Bytes field, std::string* scratch,
                   std::string* out)
{
    const FormatInfo& format = reader.format();
    switch (col.type) {
    case ColumnDateTime:
        if (!dateText(dateField(field.data), out))
            return Failure{causes::dateOutOfRange(col.name)};
        return {};
    case ColumnMemo:
        if (Status s = reader.longValue(field, scratch); !s)
            return Failure{causes::inColumn(col.name, s.error())};
        if (!decodeText(format, reinterpret_cast<const std::uint8_t*>(scratch->data()), scratch->size(), out))
            return Failure{causes::textDamaged(col.name)};
        return {};
    default:
        if (!decodeText(format, field.data, field.size, out))
            return Failure{causes::textDamaged(col.name)};
        return {};
    }
}

// Step 4: every live row of the table into the catalogue.
Status readRows(const JetPageReader& reader, std::uint32_t tdefPage, const TableDefinition& table,
                const std::array<int, Catalogue::ColumnCount>& index, Catalogue& catalogue)
{
    const RowCracker cracker{reader.format(), table.columns, table.varColumns};
    std::vector<std::optional<Bytes>> fields;
    std::string scratch;
    std::string text[Catalogue::ColumnCount];
    const auto visitRow = [&](Bytes row) -> Status {
        if (Status s = cracker.crack(row, &fields); !s)
            return s;
        Catalogue::Value values[Catalogue::ColumnCount];
        for (int c = 0; c < Catalogue::ColumnCount; ++c) {
            const std::size_t column = std::size_t(index[std::size_t(c)]);
            if (!fields[column])
                continue;
            if (Status s = decodeValue(reader, cracker.allColumns[column], *fields[column], &scratch, &text[c]); !s)
                return s;
            values[c] = std::string_view(text[c]);
        }
        catalogue.append(values[0], values[1], values[2], values[3]);
        return {};
    };
    return reader.forEachLiveRow(tdefPage, table, visitRow);
}

}  // namespace

Result<std::shared_ptr<Catalogue>> readAccessMaindata(const QString& path)
{
    const auto corrupt = [&](const QString& cause) { return Failure{messages::storeCorrupt(path, cause)}; };

    const Result<FileLayout> layout = checkHeader(path);
    if (!layout)
        return Failure{layout.error()};
    Result<std::unique_ptr<JetPageReader>> opened = JetPageReader::open(path, layout->format, layout->pages);
    if (!opened)
        return corrupt(opened.error());
    const JetPageReader& reader = *opened.value();

    const Result<std::optional<std::uint32_t>> found = findMaindata(reader);
    if (!found)
        return corrupt(found.error());
    if (!found.value())
        return Failure{messages::storeNoTable(path)};
    const std::uint32_t tdefPage = *found.value();
    TableDefinition table;
    if (Status s = reader.tableDefinition(tdefPage, &table); !s)
        return corrupt(causes::inMaindata(s.error()));
    const Result<std::array<int, Catalogue::ColumnCount>> index = findColumns(path, table);
    if (!index)
        return Failure{index.error()};

    auto catalogue = std::make_shared<Catalogue>();
    // The recorded count only sizes the first allocation; a damaged file may overstate it.
    // The content, as UTF-8, takes at most 1.5 times the file's bytes (3 bytes for each
    // 2-byte character): reserved at once, the large buffer is not copied on every regrowth.
    // The pages reserved but never written are not touched, and shrink() trims the rest.
    // Only a hint: when that much cannot be had at once, the rows are read without it.
    try {
        catalogue->reserve(std::min<std::size_t>(table.numRows, std::size_t(layout->pages) * 256),
                           std::size_t(layout->fileSize) / 2 * 3);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // A store larger than the memory available fails with its message, as in our own format.
    try {
        if (Status s = readRows(reader, tdefPage, table, index.value(), *catalogue); !s)
            return corrupt(causes::inMaindata(s.error()));
        catalogue->shrink();
    } catch (const std::bad_alloc&) {
        return Failure{messages::storeTooLarge(path)};
    } catch (const std::length_error&) {
        return Failure{messages::storeTooLarge(path)};
    }
    return catalogue;
}

}  // namespace orlemis::search
