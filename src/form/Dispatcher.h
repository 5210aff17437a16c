#pragma once
// Hands work from a worker thread to the user-interface thread.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace tessarel::form {

class Dispatcher {
public:
    virtual ~Dispatcher() = default;
    // Queues `work` to run later on the user-interface thread. Thread-safe.
    virtual void post(std::function<void()> work) = 0;
};

// A dispatcher whose queue the owner drains (tests, headless programs).
class QueueDispatcher : public Dispatcher {
public:
    void post(std::function<void()> work) override;
    // Runs every queued item, including items posted while draining; returns how many ran.
    int drain();
    // Waits until work is queued or `limit` has passed; true when work is queued.
    bool waitForWork(std::chrono::milliseconds limit);

private:
    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::function<void()>> queue_;
};

} // namespace tessarel::form
