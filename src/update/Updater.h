#pragma once
// The updater's work: every operation of the operation file, in order,
// written into the boot loader's memory over UDP.
#include "update/BootClient.h"
#include "update/UpdateFile.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>

namespace tessarel::update {

struct UpdateProgress {
    std::size_t operation = 0;  // 1-based
    std::size_t operations = 0;
    std::string step;           // "writing bank2.bin", "reading back bank2.bin", ...
    std::size_t done = 0;       // bytes written and read back so far, all operations
    std::size_t total = 0;
};

class Updater {
public:
    explicit Updater(UpdatePlan plan, TransferOptions options = {});

    using ProgressFn = std::function<void(const UpdateProgress&)>;
    // Runs the operations; the first failure ends the run. Empty on
    // success, else the message: the operation, the address and the cause.
    std::string run(const ProgressFn& progress = {});

    // From any thread: the running operation stops at its next request.
    void cancel() { cancel_ = true; }

    // Datagrams sent again after a time-out, all operations.
    std::size_t resent() const { return resent_; }

private:
    struct Aborted {
        Failure failure;
    };
    void runOperation(std::size_t index, const ProgressFn& progress);

    UpdatePlan plan_;
    TransferOptions options_;
    std::atomic<bool> cancel_{false};
    UpdateProgress state_;
    std::size_t resent_ = 0;
};

} // namespace tessarel::update
