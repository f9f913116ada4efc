#pragma once
// One piece of work at a time on a thread of its own, whose answer comes back on the
// thread of the object that owns the job, unless a later start or a stop has overtaken it.
//
//   BackgroundJob m_job{this};
//   m_job.start([input](const std::atomic<bool>& cancel) {
//       Result r = work(input, &cancel);              // on the job's thread
//       return [this, r] { show(r); };                // later, on the owner's thread
//   });
//   m_job.stop();     // sets the cancel flag and waits: nothing arrives for that work
//
// The thread holds what its work captures for as long as it runs; the job waits for it
// before the next start and before it goes, so an answer always has an owner to reach.

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace orlemis::ui {

class BackgroundJob {
public:
    // What the work hands back: the step that shows its answer, run on the owner's thread.
    using Answer = std::function<void()>;
    using Work = std::function<Answer(const std::atomic<bool>& cancel)>;

    explicit BackgroundJob(QObject* owner) : m_owner(owner) {}
    ~BackgroundJob() { stop(); }
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Stops the work that runs, then runs `work`. Its answer is not run when the work was
    // cancelled, or when another start or a stop has come since.
    void start(Work work);
    // Cancels the running work and waits for its thread; an answer already on its way is
    // dropped.
    void stop();
    // From start until the answer is run or the work is stopped.
    bool running() const { return m_running; }

private:
    QObject* m_owner;
    std::thread m_worker;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    unsigned m_generation = 0;
    bool m_running = false;
};

}  // namespace orlemis::ui
