#pragma once
// JSON of decoded slaves and records, shared by the subcommands that print them.
#include "scan/UDecode_MBus.h"
#include "scan/Wireless.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace tessarel::cli {

nlohmann::ordered_json recordJson(const scan::TVariable_MBus& r);
nlohmann::ordered_json slaveJson(const scan::TSlave_MBus& s);
nlohmann::ordered_json recordsJson(const scan::TVariableList& records);
// A meter heard on the radio; addresses as signed 32-bit numbers.
nlohmann::ordered_json meterJson(const scan::TSlave_wMBus& m);

// The output of `tessarel-cli decode`: the slave, whether more records follow
// (a DIF 0x1F was met) and the records, indented by two, with a line end.
void writeDecodeJson(std::ostream& out, const scan::TSlave_MBus& s, bool moreRecords);

} // namespace tessarel::cli
