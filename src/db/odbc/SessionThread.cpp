#include "db/odbc/SessionThread.h"

#include <QCoreApplication>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace db::odbc {

namespace {

// The session threads still running. A thread given up may still be inside the driver when the
// program ends; the driver bounds its own waits, so the end of the program waits for it (within
// a limit) rather than tear the driver and Qt's database layer down under it.
class RunningThreads {
public:
    ~RunningThreads() { waitForAll(); }
    void waitForAll()
    {
        std::unique_lock lock(mutex_);
        ended_.wait_for(lock, std::chrono::seconds(60), [this] { return running_ == 0; });
    }
    void started()
    {
        std::lock_guard lock(mutex_);
        ++running_;
    }
    void ended()
    {
        std::lock_guard lock(mutex_);
        --running_;
        ended_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    int running_ = 0;
};

// Qt's own globals that a session's thread still uses (its SQL module's, made when the first
// session connects) are made after this object and so end before it; the wait therefore also runs
// when the application object ends, while they are still there.
RunningThreads& runningThreads()
{
    static RunningThreads* const threads = [] {
        static RunningThreads instance;
        qAddPostRoutine([] { runningThreads().waitForAll(); });
        return &instance;
    }();
    return *threads;
}

} // namespace

struct SessionThread::Queue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> work;
    bool ending = false;

    void serve()
    {
        for (;;) {
            std::function<void()> next;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [this] { return ending || !work.empty(); });
                if (work.empty())
                    return;
                next = std::move(work.front());
                work.pop_front();
            }
            next();
        }
    }
};

SessionThread::SessionThread()
    : queue_(std::make_shared<Queue>())
{
    // The thread shares the queue, so it outlives this object when work overran.
    RunningThreads& running = runningThreads();
    running.started();
    std::thread([queue = queue_, &running] {
        queue->serve();
        running.ended();
    }).detach();
}

SessionThread::~SessionThread()
{
    {
        std::lock_guard lock(queue_->mutex);
        queue_->ending = true;
    }
    queue_->changed.notify_one();
}

void SessionThread::post(std::function<void()> work)
{
    {
        std::lock_guard lock(queue_->mutex);
        queue_->work.push_back(std::move(work));
    }
    queue_->changed.notify_one();
}

} // namespace db::odbc
