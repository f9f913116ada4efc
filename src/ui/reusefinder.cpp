#include "reusefinder.h"

#include <QMetaObject>

#include <new>

namespace orlemis::ui {

namespace {
const QString OutOfMemory = QStringLiteral("記憶體不足，無法列出本筆見於他處的段落。");
}

ReuseFinder::ReuseFinder(QObject* parent) : QObject(parent) {}

ReuseFinder::~ReuseFinder() { stop(); }

void ReuseFinder::setCatalogue(std::shared_ptr<const search::Catalogue> catalogue,
                               std::shared_ptr<const search::ContentIndex> index)
{
    if (catalogue == m_catalogue && index == m_index)
        return;
    stop();
    m_catalogue = std::move(catalogue);
    m_index = std::move(index);
}

void ReuseFinder::stop()
{
    ++m_generation;
    if (m_cancel)
        m_cancel->store(true);
    if (m_worker.joinable())
        m_worker.join();
    m_cancel.reset();
    m_searching = false;
}

void ReuseFinder::request(const QString& documentPath, const search::ParallelOptions& options)
{
    stop();
    const unsigned generation = m_generation;
    if (!m_catalogue) {
        emit found(documentPath, std::nullopt, {}, QString());
        return;
    }
    m_searching = true;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_cancel = cancel;
    // The thread holds the store and the index while it runs; the finder waits for it before
    // the next request and before it goes, so an answer always has a finder to reach.
    m_worker = std::thread([this, catalogue = m_catalogue, index = m_index, cancel, documentPath, options, generation] {
        search::ParallelOptions o = options;
        o.index = index.get();
        o.cancel = cancel.get();
        std::optional<std::uint32_t> record = search::recordWithPath(*catalogue, documentPath);
        std::vector<search::ReusedPassage> passages;
        QString error;
        if (record) {
            try {
                auto map = search::reuseMap(*catalogue, *record, o);
                if (map)
                    passages = std::move(map).value();
                else
                    error = map.error();
            } catch (const std::bad_alloc&) {
                passages.clear();
                error = OutOfMemory;
            }
        }
        if (cancel->load())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, generation, documentPath, record, passages = std::move(passages), error]() {
                if (generation != m_generation)
                    return;  // a later request has begun
                if (m_worker.joinable())
                    m_worker.join();
                m_searching = false;
                emit found(documentPath, record, passages, error);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace orlemis::ui
