/*
 * Carries out an UpdatePlan against the boot loader, one operation after another. Each operation
 * opens its own BootClient. It sends single commands to the operation's command port and data
 * blocks to its data port in batches. Any failure is thrown as Aborted, and run turns it into one
 * message naming the operation and address. state_ is shared progress that the callback receives
 * after each step and during transfers.
 */
#include "update/Updater.h"

#include <algorithm>
#include <cstdio>

namespace tessarel::update {

namespace {

std::string hex(std::uint32_t v) {
    char buf[16];
    // At least five hex digits, so 0x8000 prints as "0x08000".
    std::snprintf(buf, sizeof buf, "0x%05X", static_cast<unsigned>(v));
    return buf;
}

Datagram request(Kind kind, std::uint32_t address, std::vector<std::uint8_t> payload = {}) {
    Datagram d;
    d.kind = static_cast<std::uint8_t>(kind);
    d.address = address;
    d.payload = std::move(payload);
    return d;
}

// The requests that carry `bytes` (or, with `read`, ask for them back) in blocks.
std::vector<Request> blocks(const Operation& op, std::uint16_t port, bool read) {
    std::vector<Request> out;
    for (std::size_t at = 0; at < op.bytes.size(); at += Max_Payload) {
        const std::size_t n = std::min(Max_Payload, op.bytes.size() - at);
        const auto address = static_cast<std::uint32_t>(op.startAddress + at);
        std::vector<std::uint8_t> payload;
        if (read) putLE(payload, static_cast<std::uint32_t>(n), 2);
        else payload.assign(op.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            op.bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
        out.push_back({port, request(read ? Kind::Read : Kind::Write, address, std::move(payload))});
    }
    return out;
}

} // namespace

Updater::Updater(UpdatePlan plan, TransferOptions options) : plan_(std::move(plan)), options_(options) {
    state_.operations = plan_.operations.size();
    // Read back counts every byte a second time, so a 1000-byte file with read back adds 2000 to
    // the total.
    for (const auto& op : plan_.operations) state_.total += op.bytes.size() * (op.readBack ? 2 : 1);
}

// The first failing operation stops the run, and later ones are never started. An empty string
// means every operation finished.
std::string Updater::run(const ProgressFn& progress) {
    for (std::size_t i = 0; i < plan_.operations.size(); ++i) {
        try {
            runOperation(i, progress);
        } catch (const Aborted& a) {
            const Operation& op = plan_.operations[i];
            return "Operation " + std::to_string(i + 1) + " of " + std::to_string(plan_.operations.size()) + " (" +
                   op.fileName.filename().string() + " to " + hex(op.startAddress) + ") failed at address " +
                   hex(a.failure.address) + ": " + a.failure.cause + ".";
        }
    }
    return {};
}

void Updater::runOperation(std::size_t index, const ProgressFn& progress) {
    const Operation& op = plan_.operations[index];
    // An operation without its own address uses the plan's address.
    const std::string ip = op.ipAddress.empty() ? plan_.ipAddress : op.ipAddress;
    const std::string name = op.fileName.filename().string();
    state_.operation = index + 1;
    auto report = [&](std::string step) {
        state_.step = std::move(step);
        if (progress) progress(state_);
    };

    BootClient client(ip, options_, &cancel_);
    std::string error;
    // The failure is reported at the operation's start address.
    if (!client.open(error)) throw Aborted{{"no local UDP socket: " + error, op.startAddress}};
    struct Count {
        BootClient& c;
        std::size_t& total;
        // The destructor adds this client's resends to resent_ also when an Aborted leaves the
        // function.
        ~Count() { total += c.resent(); }
    } count{client, resent_};
    auto command = [&](Datagram d, Datagram* reply = nullptr) {
        const std::uint32_t address = d.address;
        if (auto f = client.exchange({op.port, std::move(d)}, reply)) {
            // A failure reported at address 0 takes the command's own address, so the message
            // points at the request that failed.
            if (f->address == 0) f->address = address;
            throw Aborted{*f};
        }
    };

    report("connecting to " + ip);
    // The jumps to boot or application come before Hello, so Hello talks to the code that runs
    // after them.
    if (op.goToBootBefore) command(request(Kind::Go_To_Boot, 0));
    if (op.goToAppBefore) command(request(Kind::Go_To_App, 0));

    Datagram hello;
    command(request(Kind::Hello, op.startAddress), &hello);
    // The first 4 reply bytes, little-endian, give the device's memory size. The sum is taken in
    // 64 bits, so 0x80000 plus 600000 bytes gives 1124288, which exceeds 1048576 and aborts. A
    // shorter reply skips the check.
    if (hello.payload.size() >= 4) {
        const std::uint64_t flash = getLE(hello.payload, 0, 4);
        if (op.startAddress + static_cast<std::uint64_t>(op.bytes.size()) > flash)
            throw Aborted{{"the file (" + std::to_string(op.bytes.size()) + " bytes) does not fit into the device's " +
                               std::to_string(flash) + " bytes of memory",
                           op.startAddress}};
    }

    std::vector<std::uint8_t> codes;
    // Each protection code goes as 2 little-endian bytes, in plan order.
    for (std::uint16_t c : plan_.protections) putLE(codes, c, 2);
    command(request(Kind::Unlock, plan_.addressProtection, std::move(codes)));

    std::vector<std::uint8_t> begin;
    // Begin carries 6 bytes: the size as 4 little-endian bytes, then the memory type and the bank
    // type.
    putLE(begin, static_cast<std::uint32_t>(op.bytes.size()), 4);
    begin.push_back(static_cast<std::uint8_t>(op.memoryType));
    begin.push_back(static_cast<std::uint8_t>(op.bankType));
    command(request(Kind::Begin, op.startAddress, std::move(begin)));

    if (op.eraseMemory) {
        std::vector<std::uint8_t> length;
        putLE(length, static_cast<std::uint32_t>(op.bytes.size()), 4);
        command(request(Kind::Erase, op.startAddress, std::move(length)));
    }

    // The data blocks go to the data port, several in flight.
    auto transfer = [&](bool read) {
        std::vector<Request> requests = blocks(op, op.portSec, read);
        // A read back starts from where the write left done, so both passes add to one total.
        const std::size_t before = state_.done;
        report((read ? "reading back " : "writing ") + name);
        BootClient::ReplyCheck check;
        if (read)
            check = [&op](const Request& r, const Datagram& reply) -> std::string {
                // The reply must echo the block's address and requested length. Then each byte is
                // compared with the file, and the first difference ends the check with its address
                // and both values.
                const std::size_t offset = r.datagram.address - op.startAddress;
                const std::size_t n = getLE(r.datagram.payload, 0, 2);
                if (reply.address != r.datagram.address || reply.payload.size() != n)
                    return "the boot loader answered the read with " + std::to_string(reply.payload.size()) +
                           " bytes instead of " + std::to_string(n);
                for (std::size_t i = 0; i < n; ++i)
                    if (reply.payload[i] != op.bytes[offset + i]) {
                        char buf[96];
                        std::snprintf(buf, sizeof buf, "read back 0x%02X at 0x%05X where 0x%02X was written",
                                      reply.payload[i], static_cast<unsigned>(r.datagram.address + i),
                                      op.bytes[offset + i]);
                        return buf;
                    }
                return {};
            };
        auto progressOf = [&](std::size_t answered) {
            // answered times Max_Payload, capped at the file size, estimates the bytes done. The
            // callback fires every 16 answers and at the last one.
            state_.done = before + std::min(op.bytes.size(), answered * Max_Payload);
            if (progress && (answered % 16 == 0 || answered == requests.size())) progress(state_);
        };
        if (auto f = client.exchange(requests, check, progressOf)) throw Aborted{*f};
        // Sets the exact count once the batch is through, whatever the estimate said.
        state_.done = before + op.bytes.size();
    };
    transfer(false);
    // Read back starts only after the whole file is written.
    if (op.readBack) transfer(true);

    if (op.writeCss) {
        report("writing the check record of " + name);
        // Payload of 13 bytes: the command byte, then start address, size and CRC-32 of the file,
        // each 4 bytes little-endian.
        std::vector<std::uint8_t> css{op.commandCss};
        putLE(css, op.startAddress, 4);
        putLE(css, static_cast<std::uint32_t>(op.bytes.size()), 4);
        putLE(css, crc32(op.bytes), 4);
        command(request(Kind::Write_CSS, op.addressCss, std::move(css)));
    }
    if (op.writeInternalData) {
        report("writing internal data");
        std::vector<std::uint8_t> wid{op.widCommand};
        wid.insert(wid.end(), op.widData.begin(), op.widData.end());
        command(request(Kind::Write_Internal, op.widAddress, std::move(wid)));
    }
    // Locking follows all writes of the operation, at the same protection address used to unlock
    // it.
    if (op.protectionEnabled) command(request(Kind::Lock, plan_.addressProtection));
    if (op.goToAppAfter) {
        report("starting the application");
        command(request(Kind::Go_To_App, 0));
    }
    report("done: " + name);
}

} // namespace tessarel::update
