// The store cache as hostile bytes with checksums that vouch for them. Input: records'
// texts separated by 0xFE bytes, then a 0xFD byte, then changes to the written file, five
// bytes each (a little-endian offset into the file, taken modulo its size, and the byte to
// put there). The first byte picks the index's block size and, by its top bit, whether the
// checksums are made to match the changed bytes (they are, mostly: otherwise every change
// is refused at the checksum and nothing behind it is tried).
//
// A cache written and left alone must open and search as the rows it was written from. A
// changed one may open or not; if it does, every value it gives out lies within its
// buffers, and searching it with and without its index reads nothing out of bounds (the
// sanitizers tell). Run with -malloc_limit_mb (scripts/fuzz.sh sets it) so that no size the
// file declares can make a reader allocate more than the file holds.
#include "input.h"

#include "search/engine/cataloguesearch.h"
#include "search/index/contentindex.h"
#include "search/index/storecache.h"
#include "search/index/storecacheformat.h"
#include "search/store/storestamp.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <stdlib.h>

namespace {

// A folder of this run's for the cache and the stand-in database (only its stamp counts).
const QString& database()
{
    static const QString path = [] {
        char folder[] = "/tmp/orlemis-cache-fuzz-XXXXXX";
        if (!mkdtemp(folder))
            std::abort();
        qputenv("XDG_CACHE_HOME", QByteArray(folder) + "/cache");
        const QString db = QString::fromLocal8Bit(folder) + "/jst.mdb";
        QFile f(db);
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        f.write("stand-in");
        return db;
    }();
    return path;
}

bool within(const std::string_view inner, const std::string_view outer)
{
    return inner.data() >= outer.data() && inner.size() <= outer.size()
           && std::size_t(inner.data() - outer.data()) <= outer.size() - inner.size();
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace orlemis::search;
    if (size == 0)
        return 0;
    const std::size_t blockBytes = 1 + data[0] % 64;
    const bool reseal = (data[0] & 0x80) != 0;
    const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t split = in.find('\xFD');
    const std::vector<std::string_view> texts = orlemis::fuzz::cut(in.substr(0, split), '\xFE');
    const std::string_view changes = split == std::string_view::npos ? std::string_view() : in.substr(split + 1);

    Catalogue catalogue;
    for (std::size_t r = 0; r < texts.size(); ++r)
        catalogue.append(r % 4 == 1 ? Catalogue::Value() : "題", "h.htm", r % 3 == 2 ? Catalogue::Value() : texts[r],
                         r % 5 == 0 ? Catalogue::Value() : "2020-01-01");
    catalogue.setReadStamp(storeStampOf(database()));
    const auto index = ContentIndex::build(catalogue, blockBytes);
    const Result<QString> written = writeStoreCache(database(), catalogue, *index);
    if (!written)
        fail("the cache could not be written");

    QFile file(written.value());
    if (!file.open(QIODevice::ReadWrite))
        fail("the cache could not be read back");
    QByteArray bytes = file.readAll();
    for (std::size_t at = 0; at + 5 <= changes.size(); at += 5) {
        std::uint32_t offset = 0;
        for (int k = 0; k < 4; ++k)
            offset |= std::uint32_t(std::uint8_t(changes[at + std::size_t(k)])) << (8 * k);
        bytes[qsizetype(offset % std::uint32_t(bytes.size()))] = changes[at + 4];
    }
    if (reseal)
        cachefile::reseal({reinterpret_cast<unsigned char*>(bytes.data()), std::size_t(bytes.size())});
    file.resize(0);
    file.seek(0);
    file.write(bytes);
    file.close();

    const std::optional<CachedStore> cached = openStoreCache(database());
    if (changes.size() < 5 && !cached)
        fail("a cache left as written does not open");
    if (!cached)
        return 0;
    const Catalogue& c = *cached->catalogue;
    for (std::size_t r = 0; r < c.size(); ++r) {
        for (int col = 0; col < Catalogue::ColumnCount; ++col) {
            const Catalogue::Value v = c.value(r, Catalogue::Column(col));
            const bool isContent = col == int(Catalogue::Column::Content);
            if (v && !within(*v, isContent ? c.contentBuffer() : c.metaBuffer()))
                fail("a value lies outside its buffer");
        }
    }
    std::vector<std::string> patterns = {"%%", "%題%"};
    for (std::string_view t : texts) {
        if (t.size() >= 2)
            patterns.push_back("%" + std::string(t.substr(0, 2)) + "%");
        if (patterns.size() > 6)
            break;
    }
    for (const std::string& p : patterns) {
        StatementPlan plan;
        plan.patterns = {p};
        plan.newestFirst = true;
        SearchOptions options;
        options.index = cached->index.get();
        const auto indexed = searchCatalogue(c, plan, options);
        const auto scanned = searchCatalogue(c, plan);
        if (changes.size() < 5 && (indexed != scanned || scanned != searchCatalogue(catalogue, plan)))
            fail("a cache left as written searches otherwise than its rows");
    }
    return 0;
}
