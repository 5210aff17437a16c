#pragma once
// A simulated wired slave answering with one real meter frame (two records,
// no 0x1F), written to the slave's address and identity.
#include "scan/HexText.h"
#include "sim/Scenario.h"

#include <string>

namespace tessarel::test {

inline constexpr const char* kGwfFrame =
    "68 1B 1B 68 08 01 72 07 20 18 00 E6 1E 35 07 4C 00 00 00 0C 78 07 20 18 00 0C 16 69 02 00 00 96 16";

inline sim::SimSlave Sim_Slave(int primary, const std::string& id, bool moreFollows = false) {
    sim::SimSlave s;
    s.primary = primary;
    s.id = id;
    s.manufacturer = "GWF";
    s.version = 1;
    s.medium = 7;
    s.moreFollows = moreFollows;
    s.frames.push_back(sim::adjustFrame(*scan::parseHexBytes(kGwfFrame), s));
    return s;
}

} // namespace tessarel::test
