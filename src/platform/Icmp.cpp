/*
 * Sends ICMP echo requests over IPv4 and recognises their replies. IcmpEcho::echo builds each
 * request from the process identifier and a sequence number that rises with every call, and sets
 * its checksum with internetChecksum. It sends the request on the socket Impl::open made at the
 * first call, then reads packets until the deadline and hands each one to Is_Echo_Reply. The
 * socket stays open for later calls and is closed when the object is destroyed.
 */
#include "platform/Icmp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace tessarel::platform {

namespace {
constexpr std::uint8_t kEchoRequest = 8;
constexpr std::uint8_t kEchoReply = 0;
constexpr std::size_t kIcmpHeader = 8;
} // namespace

bool Is_Echo_Reply(std::span<const std::uint8_t> icmp, bool rawSocket, bool fromTheHostAsked,
                   std::span<const std::uint8_t> request) {
    if (!fromTheHostAsked || icmp.empty() || request.size() < kIcmpHeader) return false;
    if (rawSocket) {
        // The low four bits of the first IPv4 byte give the header length in 32-bit words: 0x45
        // means 5 × 4 = 20 bytes before the ICMP message.
        const std::size_t ipHeader = static_cast<std::size_t>(icmp[0] & 0x0F) * 4;
        if (icmp.size() < ipHeader) return false;
        icmp = icmp.subspan(ipHeader);
    }
    if (icmp.size() < kIcmpHeader || icmp[0] != kEchoReply) return false;
    // Bytes 4-5 hold the identifier and bytes 6-7 the sequence number, both high byte first, as
    // echo() writes them.
    const bool ours = !rawSocket || (icmp[4] == request[4] && icmp[5] == request[5]);
    const bool thisRequest = icmp[6] == request[6] && icmp[7] == request[7];
    const auto data = icmp.subspan(kIcmpHeader);
    const auto sent = request.subspan(kIcmpHeader);
    // The four-iterator std::equal also requires equal lengths, so a reply whose data is cut short
    // or extended does not match.
    return ours && thisRequest && std::equal(data.begin(), data.end(), sent.begin(), sent.end());
}

std::uint16_t internetChecksum(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    // The bytes are summed as big-endian 16-bit words, and an odd last byte counts as the high
    // byte of a word whose low byte is zero.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) sum += static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    if (bytes.size() % 2) sum += static_cast<std::uint32_t>(bytes.back() << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

struct IcmpEcho::Impl {
    int fd = -1;
    SocketKind kind = SocketKind::None;
    // Cut to the process id's low 16 bits, and used on a raw socket to tell this process's replies
    // apart.
    std::uint16_t identifier = static_cast<std::uint16_t>(::getpid());
    std::uint16_t sequence = 0;

    // Opens a socket once: the datagram kind first, then the raw kind.
    bool open(std::string& error) {
        if (fd >= 0) return true;
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd >= 0) {
            kind = SocketKind::Datagram;
            return true;
        }
        // errno is saved before the second socket call can overwrite it, so the message can name
        // both causes.
        const int dgramError = errno;
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd >= 0) {
            kind = SocketKind::Raw;
            return true;
        }
        const int rawError = errno;
        error = "ICMP echo requests are not allowed for this program: the ICMP datagram socket was refused (" +
                std::string(std::strerror(dgramError)) +
                "; the group of the program must lie in net.ipv4.ping_group_range) and so was the raw socket (" +
                std::string(std::strerror(rawError)) + "; it needs the capability CAP_NET_RAW)";
        return false;
    }
};

IcmpEcho::IcmpEcho() : impl_(std::make_unique<Impl>()) {}

IcmpEcho::~IcmpEcho() {
    if (impl_->fd >= 0) ::close(impl_->fd);
}

IcmpEcho::SocketKind IcmpEcho::socketKind() const { return impl_->kind; }

EchoResult IcmpEcho::echo(const std::string& host, std::span<const std::uint8_t> payload,
                          std::chrono::milliseconds timeout) {
    EchoResult result;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    if (::inet_pton(AF_INET, host.c_str(), &to.sin_addr) != 1) {
        result.error = "\"" + host + "\" is not an IPv4 address";
        return result;
    }
    if (!impl_->open(result.error)) return result;

    // Pre-increment makes the first sequence number 1, and after 65535 it wraps to 0.
    const std::uint16_t seq = ++impl_->sequence;
    std::vector<std::uint8_t> packet(kIcmpHeader + payload.size(), 0);
    packet[0] = kEchoRequest;
    packet[4] = static_cast<std::uint8_t>(impl_->identifier >> 8);
    packet[5] = static_cast<std::uint8_t>(impl_->identifier);
    packet[6] = static_cast<std::uint8_t>(seq >> 8);
    packet[7] = static_cast<std::uint8_t>(seq);
    std::copy(payload.begin(), payload.end(), packet.begin() + kIcmpHeader);
    const std::uint16_t sum = internetChecksum(packet); // the datagram socket fills in its own
    packet[2] = static_cast<std::uint8_t>(sum >> 8);
    packet[3] = static_cast<std::uint8_t>(sum);
    if (::sendto(impl_->fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
        result.error = "the echo request to " + host + " cannot be sent: " + std::strerror(errno);
        return result;
    }

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // 65536 bytes holds the largest IPv4 packet, so a raw socket's reply is not cut even with its
    // IP header.
    std::vector<std::uint8_t> buffer(65536);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{impl_->fd, POLLIN, 0};
        // One millisecond is added because the cast truncates: with 2.7 ms left, left is 2 and
        // poll waits 3, so the wait does not end before the deadline.
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()) + 1);
        // A signal that interrupts poll restarts the wait with the time then left. Any other
        // failure, or poll timing out, ends in Timeout.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(impl_->fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n <= 0) continue;
        if (Is_Echo_Reply(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)),
                          impl_->kind == SocketKind::Raw, from.sin_addr.s_addr == to.sin_addr.s_addr, packet)) {
            result.status = EchoResult::Status::Reply;
            return result;
        }
    }
    result.status = EchoResult::Status::Timeout;
    return result;
}

} // namespace tessarel::platform
