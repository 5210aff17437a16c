#pragma once
// The program-wide result lists of the scanner, shared by the scan engine
// and its receive thread (which append) and the scan window (which reads and
// clears). Whoever touches a list holds the mutex.
#include "decode/UDecode_MBus.h"
#include "scan/Wireless.h"

#include <mutex>

namespace tessarel::scan {

struct TScanResults {
    std::mutex mutex;
    TSlaveList Wired;       // the wired slave list
    TWirelessList Wireless; // the wireless meter list
};

} // namespace tessarel::scan
