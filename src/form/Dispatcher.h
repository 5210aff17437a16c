#pragma once
// Hands work from a worker thread to the user-interface thread.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace tessarel::form {

class Dispatcher {
public:
    virtual ~Dispatcher() = default;
    // Queues `work` to run later on the user-interface thread. Thread-safe.
    virtual void post(std::function<void()> work) = 0;
};

// What an object that hands work to the user-interface thread holds while it
// lives: work posted with its watch runs only if the object still lives when
// the work's turn comes. The watch is taken on the user-interface thread (a
// worker thread gets a copy), and the object goes on that thread too, so the
// check and the end never race.
class LifetimeToken {
public:
    LifetimeToken() : alive_(std::make_shared<char>(0)) {}
    // The owner is going: work still queued will not run.
    void end() { alive_.reset(); }
    std::weak_ptr<const void> watch() const { return alive_; }

private:
    std::shared_ptr<char> alive_;
};

// Queues `work` on `dispatcher`; it runs only while the owner of `watch` lives.
void postWhileAlive(Dispatcher& dispatcher, std::weak_ptr<const void> watch, std::function<void()> work);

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
