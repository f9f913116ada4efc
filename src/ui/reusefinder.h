#pragma once
// The passages of the record in view that other records hold (its reuse map), found off the
// window's thread for the record view's marks and the 互見 tab.
//
//   finder->setCatalogue(catalogue, index);
//   finder->request("books\\shang\\1.htm", options);   returns at once; a request while
//                                                       another runs cancels that one
//   -> found("books\\shang\\1.htm", record, passages, "")  later, on the window's thread
//   -> found(path, nullopt, {}, "")      the store has no record at that path
//   -> found(path, record, {}, message)  the map could not be made (memory, say)
//
// The map is search::reuseMap, the same as `orlemis parallels --record`.

#include "search/store/catalogue.h"
#include "search/index/contentindex.h"
#include "search/passages/parallels.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace orlemis::ui {

class ReuseFinder : public QObject {
    Q_OBJECT
public:
    explicit ReuseFinder(QObject* parent = nullptr);
    ~ReuseFinder() override;

    void setCatalogue(std::shared_ptr<const search::Catalogue> catalogue,
                      std::shared_ptr<const search::ContentIndex> index = {});
    std::shared_ptr<const search::Catalogue> catalogue() const { return m_catalogue; }

    void request(const QString& documentPath, const search::ParallelOptions& options = {});
    // Stops the running request; nothing is reported for it.
    void stop();
    bool searching() const { return m_searching; }

signals:
    void found(const QString& documentPath, std::optional<std::uint32_t> record,
               const std::vector<search::ReusedPassage>& passages, const QString& error);

private:
    std::shared_ptr<const search::Catalogue> m_catalogue;
    std::shared_ptr<const search::ContentIndex> m_index;
    std::thread m_worker;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    unsigned m_generation = 0;
    bool m_searching = false;
};

}  // namespace orlemis::ui
