#pragma once
// JSON of decoded slaves and records, shared by the subcommands that print them.
#include "scan/UDecode_MBus.h"

#include <nlohmann/json.hpp>

namespace tessarel::cli {

nlohmann::ordered_json recordJson(const scan::TVariable_MBus& r);
nlohmann::ordered_json slaveJson(const scan::TSlave_MBus& s);
nlohmann::ordered_json recordsJson(const scan::TVariableList& records);

} // namespace tessarel::cli
