/*
 * Implements the queue-backed dispatcher: post appends under the mutex and wakes waiters, and
 * drain runs the items one at a time. postWhileAlive wraps work in a liveness check.
 */
#include "form/Dispatcher.h"

namespace tessarel::form {

void QueueDispatcher::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    queued_.notify_all();
}

bool QueueDispatcher::waitForWork(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return queued_.wait_for(lock, limit, [this] { return !queue_.empty(); });
}

int QueueDispatcher::drain() {
    int ran = 0;
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) return ran;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        // The lock is released before the work runs, so work can post more items without
        // deadlocking on the mutex, and the loop runs those too.
        work();
        ++ran;
    }
}

void postWhileAlive(Dispatcher& dispatcher, std::weak_ptr<const void> watch, std::function<void()> work) {
    dispatcher.post([watch = std::move(watch), work = std::move(work)] {
        // The watch is checked when the item runs, not when it is posted.
        if (!watch.expired()) work();
    });
}

} // namespace tessarel::form
