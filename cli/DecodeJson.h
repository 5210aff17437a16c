#pragma once
// JSON of decoded slaves and records, shared by the subcommands that print
// them; members in the order of the command line's output contract.
#include "JsonWriter.h"
#include "decode/UDecode_MBus.h"
#include "scan/Wireless.h"

#include <ostream>
#include <span>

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

// The members of one readout of `decode`: "slave", "more_records", "records".
void writeReadout(JsonWriter& w, const scan::TSlave_MBus& s, bool moreRecords);

// One telegram heard, as `listen` and `decode --wireless` print it in JSON
// Lines: "index" (null when not taken), "accepted", "dropped", "meter" (null
// when not taken) and "records"; then, when `datagram` is given, "module"
// and "datagram" (hexadecimal), which `decode --wireless --stdin` reads back.
struct HeardTelegram {
    int index = -1;
    bool accepted = false;
    bool dropped = false;
    const scan::TSlave_wMBus* meter = nullptr;
    scan::TRadioModule module = scan::rmTelit;
    std::span<const std::uint8_t> datagram; // empty: not written
};
void writeHeardLine(JsonWriter& w, const HeardTelegram& t);

// "telit" or "radiocrafts", as the command line names the modules.
std::string_view moduleName(scan::TRadioModule module);

} // namespace tessarel::cli
