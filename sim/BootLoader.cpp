/*
 * Simulates a converter's boot loader answering update datagrams over loopback UDP. BootLoaderCore
 * holds a flash image that starts all 0xFF. It decodes each request, applies it and encodes a
 * reply, while recording written bytes as merged ranges and counting refused unlocks and
 * application starts. BootLoader serves two sockets from an asio thread: a datagram from an IPv4
 * loopback sender may be dropped or damaged by the fault options, is handled under a mutex that
 * every accessor also takes, and an application start dumps memory to the dump folder when one is
 * set. stop, also run by the destructor, joins the thread before closing the sockets.
 */
#include "sim/BootLoader.h"

#include "platform/Files.h"
#include "sim/ConverterSim.h"

#include <asio.hpp>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <thread>

namespace tessarel::sim {

using update::Datagram;
using update::getLE;
using update::Kind;
using update::Status;

namespace {
constexpr std::uint32_t kSectorSize = 0x1000; // an erase takes whole sectors
}

// stuckCell, when given, names one address that reads 0xFF after any write covering it.
BootLoaderCore::BootLoaderCore(std::array<std::uint16_t, 3> codes, std::uint32_t protectionAddress,
                               std::optional<std::uint32_t> stuckCell)
    : codes_(codes), protectionAddress_(protectionAddress), stuckCell_(stuckCell), flash_(update::Flash_Size, 0xFF) {}

// Returns an empty vector when the range leaves the flash.
std::vector<std::uint8_t> BootLoaderCore::read(std::uint32_t address, std::size_t length) const {
    if (!inFlash(address, length)) return {};
    return {flash_.begin() + address, flash_.begin() + static_cast<std::ptrdiff_t>(address + length)};
}

// store does no range check; each caller in apply checks inFlash first. The stuck cell is reset
// after the copy, so the write to that cell appears lost.
void BootLoaderCore::store(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    std::copy(bytes.begin(), bytes.end(), flash_.begin() + address);
    if (stuckCell_ && *stuckCell_ >= address && *stuckCell_ - address < bytes.size()) flash_[*stuckCell_] = 0xFF;
    auto start = address;
    auto end = static_cast<std::uint32_t>(address + bytes.size());
    // Merge with every range that overlaps or touches [start, end).
    auto it = written_.upper_bound(start);
    // A range ending exactly at start is included, and the loop absorbs every later range
    // beginning at or before end: {0x100:0x200} plus a write of 0x10 bytes at 0x200 becomes
    // {0x100:0x210}.
    if (it != written_.begin() && std::prev(it)->second >= start) --it;
    while (it != written_.end() && it->first <= end) {
        start = std::min(start, it->first);
        end = std::max(end, it->second);
        it = written_.erase(it);
    }
    written_[start] = end;
}

// A reply echoes the request's sequence and address and adds the reply bit to its kind; a refusal
// carries only its status, with no payload.
std::optional<std::vector<std::uint8_t>> BootLoaderCore::handle(std::span<const std::uint8_t> bytes) {
    auto request = update::decode(bytes);
    if (!request || (request->kind & update::Reply_Bit)) return std::nullopt; // damaged: as if never received
    Datagram reply;
    reply.kind = static_cast<std::uint8_t>(request->kind | update::Reply_Bit);
    reply.sequence = request->sequence;
    reply.address = request->address;
    reply.status = apply(*request, reply);
    if (reply.status != Status::Ok) reply.payload.clear();
    return update::encode(reply);
}

// Every request is idempotent: a request sent again after a lost reply does no harm.
Status BootLoaderCore::apply(const Datagram& rq, Datagram& reply) {
    const auto& p = rq.payload;
    const std::uint32_t a = rq.address;
    // Begin and every memory-changing kind need the unlock, while Read does not. Payload size is
    // checked first, so a malformed request reports Bad_Request even while locked.
    switch (static_cast<Kind>(rq.kind)) {
    case Kind::Hello:
        // Answers with 4 bytes of flash size, then 2 bytes of largest payload, whether unlocked or
        // not.
        update::putLE(reply.payload, static_cast<std::uint32_t>(flash_.size()), 4);
        update::putLE(reply.payload, static_cast<std::uint32_t>(update::Max_Payload), 2);
        return Status::Ok;
    case Kind::Unlock: {
        // Three codes make a 6-byte payload, two bytes per code in order, and the address must
        // equal the protection address; a mismatch relocks, so a wrong attempt also cancels an
        // earlier unlock.
        if (p.size() != 2 * codes_.size()) return Status::Bad_Request;
        bool match = a == protectionAddress_;
        for (std::size_t i = 0; i < codes_.size(); ++i) match = match && getLE(p, 2 * i, 2) == codes_[i];
        if (!match) {
            unlocked_ = false;
            ++refusedUnlocks_;
            return Status::Protection_Refused;
        }
        unlocked_ = true;
        return Status::Ok;
    }
    case Kind::Begin:
        // Bytes 0..3 give the length and byte 4 the memory type, which must be 0; Begin only
        // checks the range and changes nothing.
        if (p.size() != 6) return Status::Bad_Request;
        if (!unlocked_) return Status::Locked;
        if (p[4] != 0) return Status::Memory_Type;
        return inFlash(a, getLE(p, 0, 4)) ? Status::Ok : Status::Out_Of_Range;
    case Kind::Erase: {
        if (p.size() != 4) return Status::Bad_Request;
        if (!unlocked_) return Status::Locked;
        // Address 0x1234 with length 0x10 erases 0x1000 up to 0x2000, the whole sector holding
        // both ends; 64-bit sums keep address plus length from wrapping before the bound check.
        const std::uint64_t first = a / kSectorSize * kSectorSize;
        const std::uint64_t end = (static_cast<std::uint64_t>(a) + getLE(p, 0, 4) + kSectorSize - 1) / kSectorSize * kSectorSize;
        if (end > flash_.size()) return Status::Out_Of_Range;
        std::fill(flash_.begin() + static_cast<std::ptrdiff_t>(first), flash_.begin() + static_cast<std::ptrdiff_t>(end), 0xFF);
        return Status::Ok;
    }
    case Kind::Write:
        if (p.empty()) return Status::Bad_Request;
        if (!unlocked_) return Status::Locked;
        if (!inFlash(a, p.size())) return Status::Out_Of_Range;
        store(a, p);
        return Status::Ok;
    case Kind::Read: {
        if (p.size() != 2) return Status::Bad_Request;
        // At most Max_Payload, the largest payload that Hello announces.
        const std::size_t n = getLE(p, 0, 2);
        if (n > update::Max_Payload) return Status::Bad_Request;
        if (!inFlash(a, n)) return Status::Out_Of_Range;
        reply.payload = read(a, n);
        return Status::Ok;
    }
    case Kind::Write_CSS: {
        // The check record: command, start, length and CRC-32 of the written
        // memory; stored only when the CRC-32 matches what the flash holds.
        if (p.size() != 13) return Status::Bad_Request;
        if (!unlocked_) return Status::Locked;
        // Byte 0 holds the command, bytes 1..4 the start, 5..8 the length and 9..12 the CRC-32;
        // both the checked area and the 13 bytes stored at the request's address must lie in
        // flash.
        const std::uint32_t start = getLE(p, 1, 4), length = getLE(p, 5, 4);
        if (!inFlash(start, length) || !inFlash(a, p.size())) return Status::Out_Of_Range;
        const auto crc = update::crc32(std::span(flash_).subspan(start, length));
        if (crc != getLE(p, 9, 4)) return Status::Check_Mismatch;
        store(a, p);
        return Status::Ok;
    }
    case Kind::Write_Internal:
        // Byte 0 is not stored, so at least one data byte is needed and the range checked is one
        // shorter than the payload.
        if (p.size() < 2) return Status::Bad_Request;
        if (!unlocked_) return Status::Locked;
        if (!inFlash(a, p.size() - 1)) return Status::Out_Of_Range;
        store(a, std::span(p).subspan(1));
        return Status::Ok;
    case Kind::Lock:
        unlocked_ = false;
        return Status::Ok;
    case Kind::Go_To_App:
        unlocked_ = false;
        // This count rising is what makes receiveNext dump memory after the request.
        ++appStarts_;
        return Status::Ok;
    // Accepted without changing the lock or the flash.
    case Kind::Go_To_Boot:
        return Status::Ok;
    }
    // Reached only by kinds outside the enumeration.
    return Status::Bad_Request;
}

// Writes flash.bin with the whole image, plus one file per written range named by its start: a
// range at 0x8000 goes to 0x00008000.bin. Returns the first failing write's text, or empty when
// all succeed; a failure to create the folder is discarded here.
std::string dumpMemory(const BootLoaderCore& core, const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    auto write = [&](const std::string& name, std::span<const std::uint8_t> bytes) {
        return platform::writeFileAtomic(folder / name,
                                         std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    };
    if (auto why = write("flash.bin", core.flash()); !why.empty()) return why;
    for (const auto& [start, end] : core.written()) {
        char name[32];
        std::snprintf(name, sizeof name, "0x%08X.bin", static_cast<unsigned>(start));
        if (auto why = write(name, std::span(core.flash()).subspan(start, end - start)); !why.empty()) return why;
    }
    return {};
}

// ---------------------------------------------------------------------------

struct BootLoader::Impl {
    // The core always checks against update::Address_Protection. Seeding from the fault options
    // means a given seed repeats the same fault pattern for the same sequence of datagrams.
    Impl(BootFaults f, std::array<std::uint16_t, 3> codes)
        : faults(f), core(codes, update::Address_Protection, f.stuckCell), random(f.seed) {}

    BootFaults faults;
    mutable std::mutex mutex; // guards the core, the counters and the dump folder
    BootLoaderCore core;
    std::mt19937 random;
    // Empty means no dump on an application start.
    std::filesystem::path dumpFolder;
    std::size_t receivedCount = 0, faultedCount = 0;
    asio::io_context io;
    std::thread thread;

    struct Port {
        std::unique_ptr<asio::ip::udp::socket> socket;
        std::array<std::uint8_t, 2048> buffer{};
        asio::ip::udp::endpoint sender;
    };
    // Index 0 serves port and index 1 portSec, as start binds them.
    std::array<Port, 2> ports;

    // True when the fault options lose this datagram; may damage it instead.
    bool fault(std::vector<std::uint8_t>& d) {
        // A drop excludes corruption, which XORs one random byte with 0x5A; both outcomes count in
        // faultedCount. Faults are applied to the request and again to the reply, so a reply can
        // be lost after the core has already acted.
        std::uniform_real_distribution<double> share(0.0, 1.0);
        if (faults.dropShare > 0 && share(random) < faults.dropShare) {
            ++faultedCount;
            return true;
        }
        if (faults.corruptShare > 0 && share(random) < faults.corruptShare && !d.empty()) {
            d[std::uniform_int_distribution<std::size_t>(0, d.size() - 1)(random)] ^= 0x5A;
            ++faultedCount;
        }
        return false;
    }

    void receiveNext(Port& port) {
        port.socket->async_receive_from(asio::buffer(port.buffer), port.sender, [this, &port](const asio::error_code& ec, std::size_t n) {
            // A cancelled receive ends this port's chain without re-arming.
            if (ec == asio::error::operation_aborted) return;
            // Other senders and receive errors are skipped, but the next receive is still armed
            // below.
            if (!ec && port.sender.address().is_v4() && port.sender.address().to_v4().is_loopback()) {
                std::vector<std::uint8_t> request(port.buffer.begin(), port.buffer.begin() + static_cast<std::ptrdiff_t>(n));
                std::optional<std::vector<std::uint8_t>> reply;
                std::filesystem::path dumpTo;
                {
                    std::lock_guard lock(mutex);
                    ++receivedCount;
                    if (!fault(request)) {
                        const int starts = core.applicationStarts();
                        reply = core.handle(request);
                        // Comparing the start counts around handle decides on a dump, which runs
                        // under the lock so no request changes the flash meanwhile.
                        if (core.applicationStarts() != starts) dumpTo = dumpFolder;
                        if (reply && fault(*reply)) reply.reset();
                    }
                    if (!dumpTo.empty()) {
                        if (auto why = dumpMemory(core, dumpTo); !why.empty())
                            std::fprintf(stderr, "converter-sim: the memory cannot be written to %s: %s\n",
                                         dumpTo.string().c_str(), why.c_str());
                    }
                }
                if (reply) {
                    asio::error_code sendError;
                    // Sent back on the same port; send errors are ignored.
                    port.socket->send_to(asio::buffer(*reply), port.sender, 0, sendError);
                }
            }
            receiveNext(port);
        });
    }
};

BootLoader::BootLoader(BootFaults faults, std::array<std::uint16_t, 3> codes)
    : impl_(std::make_unique<Impl>(faults, codes)) {}

BootLoader::~BootLoader() { stop(); }

bool BootLoader::start(const std::string& address, std::uint16_t port, std::uint16_t portSec, std::string& error) {
    // Stopping first lets start rebind; a failed bind drops both sockets, leaving the loader
    // stopped.
    stop();
    if (!isLoopback(address)) {
        error = address + " is not a loopback address (127.0.0.0/8)";
        return false;
    }
    // A number of 0 lets the system choose; port() and portSec() report the numbers actually
    // bound.
    const std::array<std::uint16_t, 2> numbers{port, portSec};
    for (std::size_t i = 0; i < 2; ++i) {
        asio::error_code ec;
        asio::ip::udp::endpoint endpoint(asio::ip::make_address_v4(address), numbers[i]);
        auto socket = std::make_unique<asio::ip::udp::socket>(impl_->io);
        socket->open(endpoint.protocol(), ec);
        if (!ec) socket->bind(endpoint, ec);
        if (ec) {
            error = address + ":" + std::to_string(numbers[i]) + ": " + ec.message();
            for (auto& p : impl_->ports) p.socket.reset();
            return false;
        }
        impl_->ports[i].socket = std::move(socket);
    }
    // restart is needed because run returns at once on an io_context that was stopped.
    impl_->io.restart();
    for (auto& p : impl_->ports) impl_->receiveNext(p);
    // Receives are armed before run, so run has work and does not return immediately.
    impl_->thread = std::thread([this] { impl_->io.run(); });
    return true;
}

void BootLoader::stop() {
    // No first socket means never started or already stopped, so repeated stops, and the
    // destructor, then do nothing.
    if (!impl_->ports[0].socket) return;
    impl_->io.stop();
    // Joining before closing means no handler runs while the sockets close.
    if (impl_->thread.joinable()) impl_->thread.join();
    for (auto& p : impl_->ports) {
        asio::error_code ec;
        p.socket->close(ec);
        p.socket.reset();
    }
}

namespace {
// Returns 0 when the socket is absent or its endpoint cannot be read.
std::uint16_t localPort(const std::unique_ptr<asio::ip::udp::socket>& s) {
    if (!s) return 0;
    asio::error_code ec;
    auto e = s->local_endpoint(ec);
    return ec ? 0 : e.port();
}
} // namespace

std::uint16_t BootLoader::port() const { return localPort(impl_->ports[0].socket); }
std::uint16_t BootLoader::portSec() const { return localPort(impl_->ports[1].socket); }

// Applies from the next application start.
void BootLoader::setDumpFolder(std::filesystem::path folder) {
    std::lock_guard lock(impl_->mutex);
    impl_->dumpFolder = std::move(folder);
}

std::string BootLoader::dump(const std::filesystem::path& folder) const {
    std::lock_guard lock(impl_->mutex);
    return dumpMemory(impl_->core, folder);
}

std::vector<std::uint8_t> BootLoader::read(std::uint32_t address, std::size_t length) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->core.read(address, length);
}

// Counts the bytes written contiguously from address to the end of its range: with [0x100,0x210),
// address 0x180 gives 0x90, while 0x210 and 0x80 give 0.
std::size_t BootLoader::writtenFrom(std::uint32_t address) const {
    std::lock_guard lock(impl_->mutex);
    const auto& ranges = impl_->core.written();
    auto it = ranges.upper_bound(address);
    if (it == ranges.begin()) return 0;
    --it;
    return it->second > address ? it->second - address : 0;
}

int BootLoader::applicationStarts() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->core.applicationStarts();
}

int BootLoader::refusedUnlocks() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->core.refusedUnlocks();
}

// Counts every datagram from a loopback sender, including those the faults drop.
std::size_t BootLoader::received() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->receivedCount;
}

// A request damaged on arrival whose reply is also faulted counts twice.
std::size_t BootLoader::faulted() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->faultedCount;
}

} // namespace tessarel::sim
