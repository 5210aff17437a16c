#pragma once
// The program-wide result lists of the scanner, shared by the scan engine
// (which appends) and the scan window (which reads and clears). Whoever
// touches a list holds its mutex.
#include "scan/UDecode_MBus.h"

#include <mutex>

namespace tessarel::scan {

struct TScanResults {
    std::mutex mutex;
    TSlaveList Wired; // the wired slave list
};

} // namespace tessarel::scan
