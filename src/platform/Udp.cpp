/*
 * Wraps an asio UDP socket that receives on its own thread. open() binds an IPv4 endpoint, starts
 * a chain of asynchronous receives and runs the io_context on a new thread, where each datagram
 * goes to the handler unless acceptOnlyFrom's filter rejects its sender, which is then only
 * counted. Sends are posted to the same io_context, so socket operations run on that thread. One
 * mutex guards socket, io_context and filter; close() stops the loop, joins the thread, then frees
 * the socket.
 */
#include "platform/Udp.h"

#include <asio.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <mutex>
#include <thread>
#include <vector>

namespace tessarel::platform {

struct UdpSocket::Impl {
    explicit Impl(Handler h) : handler(std::move(h)) {}

    Handler handler;
    mutable std::mutex mutex; // guards socket state against open/close/send from several threads
    std::unique_ptr<asio::io_context> io;
    std::unique_ptr<asio::ip::udp::socket> socket;
    std::thread thread;
    // One buffer serves every datagram: the handler's span is valid only during its call, and
    // longer datagrams are cut to Receive_Buffer_Size.
    std::array<std::uint8_t, Receive_Buffer_Size> buffer{};
    asio::ip::udp::endpoint sender;
    // The only sender taken, when set (guarded by `mutex`).
    bool filtered = false;
    // Empty while filtered when the address failed to parse, so every datagram is then dropped.
    std::optional<asio::ip::address_v4> peer;
    // Empty: any port of the peer is taken.
    std::vector<std::uint16_t> peerPorts;
    // Atomic so foreignDropped reads it without the mutex.
    std::atomic<std::size_t> foreign{0};

    bool fromPeer() {
        std::lock_guard lock(mutex);
        if (!filtered) return true;
        // IPv6 senders never match an IPv4 peer.
        if (!peer || !sender.address().is_v4() || sender.address().to_v4() != *peer) return false;
        return peerPorts.empty() ||
               std::find(peerPorts.begin(), peerPorts.end(), sender.port()) != peerPorts.end();
    }

    void receiveNext() {
        socket->async_receive_from(asio::buffer(buffer), sender, [this](const asio::error_code& ec, std::size_t n) {
            // Closing the socket aborts the pending receive, which ends the chain here.
            if (ec == asio::error::operation_aborted) return;
            if (!ec && !fromPeer()) {
                ++foreign;
            } else if (!ec && handler) {
                // The handler runs on the network thread, without the mutex held.
                handler(std::span<const std::uint8_t>(buffer.data(), n));
            }
            // A refused earlier send (ICMP port unreachable) or a cut datagram
            // ends no reception.
            if (socket && socket->is_open()) receiveNext();
        });
    }
};

UdpSocket::UdpSocket(Handler onReceive) : impl_(std::make_unique<Impl>(std::move(onReceive))) {}

UdpSocket::~UdpSocket() { close(); }

bool UdpSocket::open(std::uint16_t localPort, std::string* error, const std::string& localAddress) {
    // Reopening closes the previous socket first; close takes the mutex itself, so this comes
    // before the lock.
    close();
    std::lock_guard lock(impl_->mutex);
    auto io = std::make_unique<asio::io_context>();
    auto socket = std::make_unique<asio::ip::udp::socket>(*io);
    asio::error_code ec;
    // An empty localAddress binds all interfaces; port 0 lets the system choose, readable through
    // localPort().
    asio::ip::address address = asio::ip::address_v4::any();
    if (!localAddress.empty()) {
        address = asio::ip::make_address_v4(localAddress, ec);
        if (ec) {
            if (error) *error = "not an IPv4 address: " + localAddress;
            return false;
        }
    }
    asio::ip::udp::endpoint endpoint(address, localPort);
    socket->open(endpoint.protocol(), ec);
    if (!ec) socket->bind(endpoint, ec);
    if (ec) {
        if (error) *error = ec.message();
        return false;
    }
    // Assigned only after a successful bind, so a failure leaves the object closed.
    impl_->io = std::move(io);
    impl_->socket = std::move(socket);
    // The receive is queued before run() starts, so run() has work and does not return at once.
    impl_->receiveNext();
    // The raw pointer stays valid until close() resets io, which happens only after the join.
    impl_->thread = std::thread([io = impl_->io.get()] { io->run(); });
    return true;
}

void UdpSocket::close() {
    std::unique_lock lock(impl_->mutex);
    if (!impl_->socket) return;
    impl_->io->stop();
    std::thread thread = std::move(impl_->thread);
    // The mutex is released before the join because fromPeer on the network thread takes it;
    // holding it would deadlock.
    lock.unlock();
    // The handler may be running: let it finish before the socket goes.
    if (thread.joinable()) thread.join();
    lock.lock();
    asio::error_code ec;
    impl_->socket->close(ec);
    // Sends posted but not yet run are discarded with the io_context.
    impl_->socket.reset();
    impl_->io.reset();
}

bool UdpSocket::active() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->socket != nullptr;
}

std::uint16_t UdpSocket::localPort() const {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->socket) return 0;
    asio::error_code ec;
    auto endpoint = impl_->socket->local_endpoint(ec);
    return ec ? 0 : endpoint.port();
}

void UdpSocket::acceptOnlyFrom(const std::string& address, std::vector<std::uint16_t> ports) {
    asio::error_code ec;
    const auto parsed = asio::ip::make_address_v4(address, ec);
    std::lock_guard lock(impl_->mutex);
    impl_->filtered = true;
    // A bad address keeps the filter on with no peer, rejecting all senders.
    impl_->peer = ec ? std::nullopt : std::optional(parsed);
    impl_->peerPorts = std::move(ports);
}

std::size_t UdpSocket::foreignDropped() const { return impl_->foreign.load(); }

bool UdpSocket::send(const std::string& address, std::uint16_t port, std::span<const std::uint8_t> bytes) {
    asio::error_code ec;
    auto target = asio::ip::make_address_v4(address, ec);
    if (ec) return false;
    std::lock_guard lock(impl_->mutex);
    if (!impl_->socket) return false;
    // The socket is used by the receive thread: the send runs there too.
    asio::post(*impl_->io, [this, endpoint = asio::ip::udp::endpoint(target, port),
                            data = std::vector<std::uint8_t>(bytes.begin(), bytes.end())] {
        asio::error_code sendError;
        if (impl_->socket) impl_->socket->send_to(asio::buffer(data), endpoint, 0, sendError);
    });
    return true;
}

} // namespace tessarel::platform
