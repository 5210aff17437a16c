#pragma once
// The updater's side of the boot protocol: sends requests to the boot
// loader, several at a time, matches the replies by sequence number and
// sends again what is not answered in time, a bounded number of times.
#include "update/BootProtocol.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessarel::update {

struct TransferOptions {
    // Time-out of a request: from the measured round-trip time, within these bounds,
    // doubled at each try of the same request.
    std::chrono::milliseconds initialTimeout{250};
    std::chrono::milliseconds minTimeout{20};
    std::chrono::milliseconds maxTimeout{1000};
    int maxTries = 8;   // sends of one request before the transfer fails
    int window = 16;    // requests awaiting their reply at one time
};

struct Request {
    std::uint16_t port = 0;
    Datagram datagram; // its sequence number is given by the client
};

// Why an exchange failed.
struct Failure {
    std::string cause;
    std::uint32_t address = 0;
};

class BootClient {
public:
    // `cancel`, when given, ends a running exchange with "cancelled" once set (from any thread).
    explicit BootClient(std::string ipAddress, TransferOptions options = {},
                        const std::atomic<bool>* cancel = nullptr);
    ~BootClient();
    BootClient(const BootClient&) = delete;
    BootClient& operator=(const BootClient&) = delete;

    // Opens the local socket; false with the reason in `error`.
    bool open(std::string& error);

    // Called with each accepted reply, in the order they arrive; a non-empty
    // result fails the exchange with that cause.
    using ReplyCheck = std::function<std::string(const Request& request, const Datagram& reply)>;
    // Called after each answered request with the number answered so far.
    using Progress = std::function<void(std::size_t answered)>;

    // Sends every request and waits until each is answered with status Ok.
    // A refusal, a check that fails, a request unanswered after the last try
    // or a cancel ends it with the failure.
    std::optional<Failure> exchange(std::vector<Request>& requests, const ReplyCheck& check = {},
                                    const Progress& progress = {});
    // One request; its reply in `reply`.
    std::optional<Failure> exchange(Request request, Datagram* reply);

    // Datagrams sent, those sent again after a time-out included.
    std::size_t sent() const { return sent_; }
    std::size_t resent() const { return resent_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string ip_;
    TransferOptions options_;
    const std::atomic<bool>* cancel_;
    std::uint32_t nextSequence_; // from a random start, counting up (and wrapping)
    std::size_t sent_ = 0;
    std::size_t resent_ = 0;
};

} // namespace tessarel::update
