#pragma once
// The converter's boot loader on a loopback address: the other side of the
// updater's transfer protocol. Keeps a memory image of the flash, unlocks
// it only with the protection codes, and can write what it received into a
// folder.
#include "update/BootProtocol.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace tessarel::sim {

struct BootFaults {
    double dropShare = 0;    // datagrams lost, each way
    double corruptShare = 0; // datagrams with a byte changed, each way
    std::uint32_t seed = 1;
    // A defective flash cell: writes do not take there, it stays erased (0xFF).
    std::optional<std::uint32_t> stuckCell;
};

// The boot loader's logic without the network: a request in, the reply
// (if any) out. Not thread-safe; BootLoader serialises the calls.
class BootLoaderCore {
public:
    explicit BootLoaderCore(std::array<std::uint16_t, 3> codes = update::Protection_Codes,
                            std::uint32_t protectionAddress = update::Address_Protection,
                            std::optional<std::uint32_t> stuckCell = std::nullopt);

    std::optional<std::vector<std::uint8_t>> handle(std::span<const std::uint8_t> request);

    // The flash as it is now (erased bytes are 0xFF).
    const std::vector<std::uint8_t>& flash() const { return flash_; }
    std::vector<std::uint8_t> read(std::uint32_t address, std::size_t length) const;
    // Written address ranges, [start, end), merged where they touch.
    const std::map<std::uint32_t, std::uint32_t>& written() const { return written_; }
    bool unlocked() const { return unlocked_; }
    int applicationStarts() const { return appStarts_; }
    int refusedUnlocks() const { return refusedUnlocks_; }

private:
    update::Status apply(const update::Datagram& request, update::Datagram& reply);
    void store(std::uint32_t address, std::span<const std::uint8_t> bytes);
    bool inFlash(std::uint32_t address, std::size_t length) const {
        return static_cast<std::uint64_t>(address) + length <= flash_.size();
    }

    std::array<std::uint16_t, 3> codes_;
    std::uint32_t protectionAddress_;
    std::optional<std::uint32_t> stuckCell_;
    std::vector<std::uint8_t> flash_;
    std::map<std::uint32_t, std::uint32_t> written_;
    bool unlocked_ = false;
    int appStarts_ = 0;
    int refusedUnlocks_ = 0;
};

// Writes "flash.bin" (the whole flash) and one file per written range, named
// by its start address ("0x00080000.bin"), into `folder`. Empty on success.
std::string dumpMemory(const BootLoaderCore& core, const std::filesystem::path& folder);

// The boot loader on UDP: commands on one port, data blocks on the other;
// each reply leaves from the port its request came in on. Binds only to
// 127.0.0.0/8 and answers only senders there.
class BootLoader {
public:
    explicit BootLoader(BootFaults faults = {}, std::array<std::uint16_t, 3> codes = update::Protection_Codes);
    ~BootLoader();
    BootLoader(const BootLoader&) = delete;
    BootLoader& operator=(const BootLoader&) = delete;

    // Port 0 takes any free port. False with the reason in `error` on failure.
    bool start(const std::string& address, std::uint16_t port, std::uint16_t portSec, std::string& error);
    void stop();
    std::uint16_t port() const;
    std::uint16_t portSec() const;

    // With a folder, the memory is written there after every start of the application.
    void setDumpFolder(std::filesystem::path folder);
    std::string dump(const std::filesystem::path& folder) const;

    std::vector<std::uint8_t> read(std::uint32_t address, std::size_t length) const;
    // Bytes written from `address` on without a gap; 0 when nothing was written there.
    std::size_t writtenFrom(std::uint32_t address) const;
    int applicationStarts() const;
    int refusedUnlocks() const;
    // Datagrams received and those the faults dropped or damaged, both ways.
    std::size_t received() const;
    std::size_t faulted() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tessarel::sim
