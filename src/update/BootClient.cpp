/*
 * Runs the client side of the boot protocol over one UDP socket. The socket's receive thread
 * decodes each datagram and queues the replies under a mutex, then wakes the exchange, which runs
 * on the caller's thread. The exchange numbers and sends requests up to the window and waits for a
 * reply or the earliest deadline. It then matches replies by sequence number and sends timed-out
 * requests again with a doubled time-out. Round-trip samples feed a smoothed estimate that is kept
 * across exchanges, and each new request takes its time-out from that estimate.
 */
#include "update/BootClient.h"

#include "platform/Udp.h"

#include <algorithm>
#include <condition_variable>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <random>

namespace tessarel::update {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

struct BootClient::Impl {
    // Replies handed over by the socket's receive thread.
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Datagram> replies;
    platform::UdpSocket socket{[this](std::span<const std::uint8_t> bytes) {
        auto d = decode(bytes);
        if (!d || !(d->kind & Reply_Bit)) return; // damaged or not a reply: as if lost
        {
            std::lock_guard lock(mutex);
            replies.push_back(std::move(*d));
        }
        arrived.notify_one();
    }};

    // Round-trip estimate (smoothed time and its variation).
    bool measured = false;
    // Both are in microseconds and mean nothing until measured is set.
    double srttUs = 0, rttvarUs = 0;
    // The first sample sets the estimate to r and its variation to r/2. Each later sample blends
    // in a quarter of the deviation and an eighth of the sample. The variation is updated first,
    // so it uses the previous estimate. Example: 40 ms gives 40000 and 20000; a following 60 ms
    // gives a variation of 20000 and an estimate of 42500.
    void sample(microseconds rtt) {
        const double r = static_cast<double>(rtt.count());
        if (!measured) {
            srttUs = r;
            rttvarUs = r / 2;
            measured = true;
        } else {
            rttvarUs = 0.75 * rttvarUs + 0.25 * std::abs(srttUs - r);
            srttUs = 0.875 * srttUs + 0.125 * r;
        }
    }
    // The time-out is the estimate plus four variations, or the initial time-out before any
    // sample, clamped to the options' bounds. Example: 42500 + 4 × 20000 = 122500 µs, which lies
    // within the default 20 to 1000 ms.
    microseconds timeout(const TransferOptions& o) const {
        microseconds t = measured ? microseconds(static_cast<std::int64_t>(srttUs + 4 * rttvarUs))
                                  : std::chrono::duration_cast<microseconds>(o.initialTimeout);
        return std::clamp<microseconds>(t, o.minTimeout, o.maxTimeout);
    }
};

namespace {
// Where an operation's sequence numbers start: unknown to anyone who has not
// seen its requests, so a blind reply matches none of them.
std::uint32_t randomSequenceStart() {
    std::random_device device;
    return static_cast<std::uint32_t>(device());
}
} // namespace

// The sequence start is drawn once per client, so a later exchange continues counting from where
// the last one ended.
BootClient::BootClient(std::string ipAddress, TransferOptions options, const std::atomic<bool>* cancel)
    : impl_(std::make_unique<Impl>()), ip_(std::move(ipAddress)), options_(options), cancel_(cancel),
      nextSequence_(randomSequenceStart()) {}

// The socket is closed while the mutex, condition and queue that its receive callback uses still
// exist.
BootClient::~BootClient() { impl_->socket.close(); }

bool BootClient::open(std::string& error) { return impl_->socket.open(0, &error); }

std::optional<Failure> BootClient::exchange(std::vector<Request>& requests, const ReplyCheck& check,
                                            const Progress& progress) {
    struct Pending {
        std::size_t index;
        std::vector<std::uint8_t> bytes;
        Clock::time_point sentAt;
        Clock::time_point deadline;
        microseconds timeout;
        int tries;
    };
    // Each entry is keyed by the number the request got on its first send. A later send reuses the
    // same bytes and therefore the same number.
    std::map<std::uint32_t, Pending> pending; // by sequence number
    auto cancelled = [this] { return cancel_ && cancel_->load(); };
    // next is the first request not yet sent, and answered counts the accepted requests. An empty
    // list leaves the loop at once, having sent nothing.
    std::size_t next = 0, answered = 0;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->replies.clear(); // late answers of an earlier exchange
    }
    // Replies come from the device's address and the ports asked, nowhere else.
    std::vector<std::uint16_t> ports;
    for (const Request& r : requests)
        if (std::find(ports.begin(), ports.end(), r.port) == ports.end()) ports.push_back(r.port);
    impl_->socket.acceptOnlyFrom(ip_, std::move(ports));

    // Every send, first or repeated, restarts the deadline from now with the request's current
    // time-out and counts in tries and sent_. sent_ is counted even when the socket send fails.
    auto send = [&](Pending& p) {
        const Request& r = requests[p.index];
        p.sentAt = Clock::now();
        p.deadline = p.sentAt + p.timeout;
        ++p.tries;
        ++sent_;
        return impl_->socket.send(ip_, r.port, p.bytes);
    };

    while (answered < requests.size()) {
        // The failure names the next request to be sent, or the last request once all have been
        // sent.
        if (cancelled()) return Failure{"cancelled", requests[std::min(next, requests.size() - 1)].datagram.address};
        // Fill the window.
        while (next < requests.size() && pending.size() < static_cast<std::size_t>(std::max(options_.window, 1))) {
            Request& r = requests[next];
            // The number is written back into the caller's list, which is why the list is not
            // const.
            r.datagram.sequence = nextSequence_++;
            Pending p{next, encode(r.datagram), {}, {}, impl_->timeout(options_), 0};
            if (!send(p)) return Failure{"the address " + ip_ + " cannot be sent to", r.datagram.address};
            pending.emplace(r.datagram.sequence, std::move(p));
            ++next;
        }
        // Wait for replies until the earliest deadline.
        Clock::time_point earliest = Clock::time_point::max();
        // pending is never empty here: each unanswered request is either in flight or was just
        // sent, so the wait has a finite end.
        for (const auto& [seq, p] : pending) earliest = std::min(earliest, p.deadline);
        std::deque<Datagram> got;
        {
            std::unique_lock lock(impl_->mutex);
            impl_->arrived.wait_until(lock, earliest, [&] { return !impl_->replies.empty() || cancelled(); });
            // Every queued reply is taken at once, so matching happens after the lock is released.
            got.swap(impl_->replies);
        }
        const auto now = Clock::now();
        for (Datagram& reply : got) {
            auto it = pending.find(reply.sequence);
            if (it == pending.end()) continue; // a duplicate answer to a request sent twice
            const Request& r = requests[it->second.index];
            // A reply that does not echo its request's kind and address answers
            // something else: ignored, as if lost.
            if (reply.kind != (r.datagram.kind | Reply_Bit) || reply.address != r.datagram.address) continue;
            // One refusal ends the whole exchange, even with other requests still in flight.
            if (reply.status != Status::Ok)
                return Failure{std::string(statusText(reply.status)), r.datagram.address};
            // Only a first try tells the round-trip time unambiguously.
            if (it->second.tries == 1)
                impl_->sample(std::chrono::duration_cast<microseconds>(now - it->second.sentAt));
            if (check) {
                std::string why = check(r, reply);
                if (!why.empty()) return Failure{why, r.datagram.address};
            }
            pending.erase(it);
            ++answered;
            if (progress) progress(answered);
        }
        // Send again what timed out.
        for (auto& [seq, p] : pending) {
            if (now < p.deadline) continue;
            const Request& r = requests[p.index];
            // The exchange fails when the timed-out request has already been sent maxTries times;
            // with the defaults, that is when its eighth send times out.
            if (p.tries >= options_.maxTries)
                return Failure{"no answer from " + ip_ + ":" + std::to_string(r.port) + " after " +
                                   std::to_string(p.tries) + " tries",
                               r.datagram.address};
            // The time-out doubles from its current value up to maxTimeout, so 120 ms becomes 240,
            // then 480, then 960, and stays at 1000 after that.
            p.timeout = std::min<microseconds>(p.timeout * 2, options_.maxTimeout);
            ++resent_;
            if (!send(p)) return Failure{"the address " + ip_ + " cannot be sent to", r.datagram.address};
        }
    }
    return std::nullopt;
}

// The check only copies the reply out and never fails, so the outcome depends on status, time-outs
// and cancel alone.
std::optional<Failure> BootClient::exchange(Request request, Datagram* reply) {
    std::vector<Request> one{std::move(request)};
    return exchange(one, [reply](const Request&, const Datagram& d) {
        if (reply) *reply = d;
        return std::string();
    });
}

} // namespace tessarel::update
