#pragma once
// ICMP echo requests ("ping"): the unprivileged ICMP datagram socket of
// Linux, or a raw socket where that is not allowed but raw sockets are.
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace tessarel::platform {

struct EchoResult {
    enum class Status {
        Reply,   // an echo reply with the request's data came back
        Timeout, // nothing came back in time
        Failure, // the request could not be sent: `error` says why
    };
    Status status = Status::Failure;
    std::string error;
};

// One echo exchange at a time; tests supply their own.
class EchoTransport {
public:
    virtual ~EchoTransport() = default;
    // Sends one echo request carrying `payload` to the dotted IPv4 address
    // `host` and waits at most `timeout` for its reply.
    virtual EchoResult echo(const std::string& host, std::span<const std::uint8_t> payload,
                            std::chrono::milliseconds timeout) = 0;
    // The clock that times the exchanges.
    virtual std::chrono::steady_clock::time_point now() const { return std::chrono::steady_clock::now(); }
};

class IcmpEcho : public EchoTransport {
public:
    IcmpEcho();
    ~IcmpEcho() override;
    EchoResult echo(const std::string& host, std::span<const std::uint8_t> payload,
                    std::chrono::milliseconds timeout) override;

    enum class SocketKind { None, Datagram, Raw };
    // The kind of socket the last request used.
    SocketKind socketKind() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Whether `received`, as the socket delivered it (a raw socket: with the IP
// header, and every ICMP message of the host), is the echo reply to
// `request` (the ICMP message sent) that came from the address the request
// went to: the same sequence number and data, and on a raw socket the same
// identifier (the datagram socket sets the identifier itself).
bool Is_Echo_Reply(std::span<const std::uint8_t> received, bool rawSocket, bool fromTheHostAsked,
                   std::span<const std::uint8_t> request);

// Internet checksum (RFC 1071) of `bytes`.
std::uint16_t internetChecksum(std::span<const std::uint8_t> bytes);

} // namespace tessarel::platform
