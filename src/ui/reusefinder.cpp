#include "reusefinder.h"

#include <QMetaObject>

#include <new>

namespace orlemis::ui {

namespace {
const QString OutOfMemory = QStringLiteral("記憶體不足，無法列出本筆見於他處的段落。");
}

ReuseFinder::ReuseFinder(QObject* parent) : QObject(parent) {}

void ReuseFinder::setCatalogue(std::shared_ptr<const search::Catalogue> catalogue,
                               std::shared_ptr<const search::ContentIndex> index)
{
    if (catalogue == m_catalogue && index == m_index)
        return;
    stop();
    m_catalogue = std::move(catalogue);
    m_index = std::move(index);
}

void ReuseFinder::request(const QString& documentPath, const search::ParallelOptions& options)
{
    if (!m_catalogue) {
        stop();
        emit found(documentPath, std::nullopt, {}, QString());
        return;
    }
    m_job.start([this, catalogue = m_catalogue, index = m_index, documentPath,
                 options](const std::atomic<bool>& cancel) -> BackgroundJob::Answer {
        search::ParallelOptions o = options;
        o.index = index.get();
        o.cancel = &cancel;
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
        return [this, documentPath, record, passages = std::move(passages), error] {
            emit found(documentPath, record, passages, error);
        };
    });
}

}  // namespace orlemis::ui
