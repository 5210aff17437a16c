/*
 * Turns decoded wired slaves, radio meters and their records into JSON through a JsonWriter, each
 * field under its own member name in a fixed order. writeRecord, writeSlave and writeMeter write
 * single objects, and writeRecords wraps records in an array. writeReadout nests a slave, the
 * more_records flag and its records in one object, which writeDecodeJson prints indented by two.
 * writeHeardLine writes one telegram as an object followed by a line end, the unit JSON Lines
 * readers split on.
 */
#include "DecodeJson.h"

namespace tessarel::cli {

// Keys repeat the record's field names as they stand, so renaming or reordering a member changes
// what readers of the output parse.
void writeRecord(JsonWriter& w, const scan::TVariable_MBus& r) {
    w.plainObject([&](auto& m) {
        m.plainMember("DIF", r.DIF);
        m.plainMember("DIFE", r.DIFE);
        m.plainMember("VIF", r.VIF);
        m.plainMember("VIFE", r.VIFE);
        m.plainMember("PrinVIFE", r.PrinVIFE);
        m.plainMember("casovif", r.casovif);
        m.plainMember("vifvalue", r.vifvalue);
        m.plainMember("dimension", r.dimension);
        m.plainMember("nbyte", r.nbyte);
        m.plainMember("function_fild", r.function_fild);
        m.plainMember("storage_number", r.storage_number);
        m.plainMember("tarif", r.tarif);
        m.plainMember("device", r.device);
        m.plainMember("totdati", r.totdati);
        m.plainMember("dato_A", r.dato_A);
        m.plainMember("dato_B", r.dato_B);
        m.plainMember("errata", r.errata);
        m.plainMember("sterror", r.sterror);
        m.plainMember("Is_BCD", r.Is_BCD);
        m.plainMember("Real_Wireless_Var", r.Real_Wireless_Var);
        m.plainMember("VIF_ASCII", r.VIF_ASCII);
        m.plainMember("DataFieldStr", r.DataFieldStr);
        m.plainMember("FunctionFieldStr", r.FunctionFieldStr);
        m.plainMember("type_data", r.type_data);
        m.plainMember("Type_Data_Vife", r.Type_Data_Vife);
        m.plainMember("Desc_Type_Data", r.Desc_Type_Data);
        m.plainMember("ValueStr", r.ValueStr);
    });
}

void writeSlave(JsonWriter& w, const scan::TSlave_MBus& s) {
    w.plainObject([&](auto& m) {
        m.plainMember("Primary_Addresss", s.Primary_Addresss);
        m.plainMember("Secondary_Addresss", s.Secondary_Addresss);
        m.plainMember("Manufacture", s.Manufacture);
        m.plainMember("descManufacture", s.descManufacture);
        m.plainMember("Version", s.Version);
        m.plainMember("Medium", s.Medium);
        m.plainMember("descmedium", s.descmedium);
        m.plainMember("Status", s.Status);
    });
}

void writeRecords(JsonWriter& w, const scan::TVariableList& records) {
    w.beginArray();
    for (const auto& r : records) writeRecord(w, r);
    w.endArray();
}

void writeMeter(JsonWriter& w, const scan::TSlave_wMBus& meter) {
    w.plainObject([&](auto& m) {
        m.plainMember("Message_Type", meter.Message_Type);
        m.plainMember("LLA_Manufacturer", meter.LLA_Manufacturer);
        m.plainMember("LLA_Manu_str", meter.LLA_Manu_str);
        m.plainMember("LLA_Address", meter.LLA_Address);
        m.plainMember("LLA_Version", meter.LLA_Version);
        m.plainMember("LLA_DeviceType", meter.LLA_DeviceType);
        m.plainMember("ALA_Manufacturer", meter.ALA_Manufacturer);
        m.plainMember("ALA_Manu_str", meter.ALA_Manu_str);
        m.plainMember("ALA_Address", meter.ALA_Address);
        m.plainMember("ALA_Version", meter.ALA_Version);
        m.plainMember("ALA_DeviceType", meter.ALA_DeviceType);
        m.plainMember("RSSI", meter.RSSI);
        m.plainMember("Cripted", meter.Cripted);
    });
}

// The flag sits between the slave and the records; the indented document and the compact --jsonl
// and --stdin lines all pass through here, so they share this member order.
void writeReadout(JsonWriter& w, const scan::TSlave_MBus& s, bool moreRecords) {
    w.beginObject();
    w.key("slave");
    writeSlave(w, s);
    w.plainMember("more_records", moreRecords);
    w.key("records");
    writeRecords(w, s.List_Var);
    w.endObject();
}

// The trailing raw line end closes the document, which is indented by two on `out`.
void writeDecodeJson(std::ostream& out, const scan::TSlave_MBus& s, bool moreRecords) {
    JsonWriter w(2, &out);
    writeReadout(w, s, moreRecords);
    w.raw("\n");
}

std::string_view moduleName(scan::TRadioModule module) { return scan::Radio_Module_Facts(module).name; }

void writeHeardLine(JsonWriter& w, const HeardTelegram& t) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    w.beginObject();
    w.plainKey("index");
    // An index counts only for a taken telegram: one not accepted prints "index": null, "meter":
    // null and "records": [] whatever its index field holds, such as the default -1.
    if (t.accepted) w.value(t.index);
    else w.null();
    w.plainMember("accepted", t.accepted);
    w.plainMember("dropped", t.dropped);
    w.plainKey("meter");
    // Both the accepted flag and a meter pointer are needed; an accepted telegram with a null
    // meter still prints null and an empty array rather than dereferencing.
    if (t.accepted && t.meter) writeMeter(w, *t.meter);
    else w.null();
    w.plainKey("records");
    if (t.accepted && t.meter) {
        writeRecords(w, t.meter->List_Var);
    } else {
        w.beginArray();
        w.endArray();
    }
    // An empty span, as the decode command and the benchmarks pass, leaves out both module and
    // datagram.
    if (!t.datagram.empty()) {
        w.plainMember("module", moduleName(t.module));
        std::string hex;
        hex.reserve(2 * t.datagram.size());
        for (std::uint8_t b : t.datagram) {
            // High nibble first, in uppercase: byte 0x4F gives indexes 4 then 15, "4F"; the
            // reserve of twice the size holds the whole text.
            hex += kHex[b >> 4];
            hex += kHex[b & 15];
        }
        w.plainMember("datagram", std::string_view(hex));
    }
    w.endObject();
    w.raw("\n");
}

} // namespace tessarel::cli
