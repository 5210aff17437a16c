#pragma once
// A UDP socket with its own receive thread. Every datagram that arrives is
// handed to the receive handler on that thread, whole (up to the receive
// buffer's size; the rest of a longer datagram is discarded by the system).
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tessarel::platform {

class UdpSocket {
public:
    using Handler = std::function<void(std::span<const std::uint8_t> datagram)>;

    // Largest datagram taken whole.
    static constexpr std::size_t Receive_Buffer_Size = 8192;

    explicit UdpSocket(Handler onReceive);
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Opens the socket on `localPort` (0: any free port) of every local
    // address, or of `localAddress` when given, and starts the receive thread.
    // An active socket is closed first. Returns false with the reason in
    // `error` when the socket cannot be opened.
    bool open(std::uint16_t localPort, std::string* error = nullptr, const std::string& localAddress = {});
    // Stops the receive thread and closes the socket; nothing happens when closed.
    void close();
    bool active() const;
    // The local port of the active socket, 0 when closed.
    std::uint16_t localPort() const;

    // Takes datagrams only from the dotted IPv4 `address` (and, when `ports`
    // is not empty, from one of those ports): those of any other sender are
    // dropped before the handler and counted. An invalid address drops
    // everything. Until called, every sender is taken.
    void acceptOnlyFrom(const std::string& address, std::vector<std::uint16_t> ports = {});
    // Datagrams dropped because of their sender.
    std::size_t foreignDropped() const;

    // Sends one datagram to a dotted IPv4 address. Returns false when the
    // socket is closed, the address is not valid or the system refuses.
    bool send(const std::string& address, std::uint16_t port, std::span<const std::uint8_t> bytes);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tessarel::platform
