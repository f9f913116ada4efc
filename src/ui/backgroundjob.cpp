#include "backgroundjob.h"

#include <QMetaObject>

namespace orlemis::ui {

void BackgroundJob::stop()
{
    ++m_generation;
    if (m_cancel)
        m_cancel->store(true);
    if (m_worker.joinable())
        m_worker.join();
    m_cancel.reset();
    m_running = false;
}

void BackgroundJob::start(Work work)
{
    stop();
    const unsigned generation = m_generation;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_cancel = cancel;
    m_running = true;
    m_worker = std::thread([this, work = std::move(work), cancel, generation] {
        Answer answer = work(*cancel);
        if (cancel->load())
            return;
        QMetaObject::invokeMethod(
            m_owner,
            [this, generation, answer = std::move(answer)] {
                if (generation != m_generation)
                    return;  // a later start or a stop has come
                if (m_worker.joinable())
                    m_worker.join();
                m_running = false;
                if (answer)
                    answer();
            },
            Qt::QueuedConnection);
    });
}

}  // namespace orlemis::ui
