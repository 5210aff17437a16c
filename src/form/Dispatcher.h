#pragma once
// Hands work from a worker thread to the user-interface thread.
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

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
};

} // namespace tessarel::form
