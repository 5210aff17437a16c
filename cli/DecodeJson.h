#pragma once
// JSON of decoded slaves and records, shared by the subcommands that print
// them; members in the order of the command line's output contract.
#include "JsonWriter.h"
#include "decode/UDecode_MBus.h"
#include "scan/Wireless.h"

#include <ostream>

namespace tessarel::cli {

void writeRecord(JsonWriter& w, const scan::TVariable_MBus& r);
void writeSlave(JsonWriter& w, const scan::TSlave_MBus& s);
// The records as an array.
void writeRecords(JsonWriter& w, const scan::TVariableList& records);
// A meter heard on the radio; addresses as signed 32-bit numbers.
void writeMeter(JsonWriter& w, const scan::TSlave_wMBus& m);

// The output of `tessarel-cli decode`: the slave, whether more records follow
// (a DIF 0x1F was met) and the records, indented by two, with a line end.
void writeDecodeJson(std::ostream& out, const scan::TSlave_MBus& s, bool moreRecords);

} // namespace tessarel::cli
