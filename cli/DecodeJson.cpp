#include "DecodeJson.h"

namespace tessarel::cli {

void writeRecord(JsonWriter& w, const scan::TVariable_MBus& r) {
    w.beginObject();
    w.plainMember("DIF", r.DIF);
    w.plainMember("DIFE", r.DIFE);
    w.plainMember("VIF", r.VIF);
    w.plainMember("VIFE", r.VIFE);
    w.plainMember("PrinVIFE", r.PrinVIFE);
    w.plainMember("casovif", r.casovif);
    w.plainMember("vifvalue", r.vifvalue);
    w.plainMember("dimension", r.dimension);
    w.plainMember("nbyte", r.nbyte);
    w.plainMember("function_fild", r.function_fild);
    w.plainMember("storage_number", r.storage_number);
    w.plainMember("tarif", r.tarif);
    w.plainMember("device", r.device);
    w.plainMember("totdati", r.totdati);
    w.plainMember("dato_A", r.dato_A);
    w.plainMember("dato_B", r.dato_B);
    w.plainMember("errata", r.errata);
    w.plainMember("sterror", r.sterror);
    w.plainMember("Is_BCD", r.Is_BCD);
    w.plainMember("Real_Wireless_Var", r.Real_Wireless_Var);
    w.plainMember("VIF_ASCII", r.VIF_ASCII);
    w.plainMember("DataFieldStr", r.DataFieldStr);
    w.plainMember("FunctionFieldStr", r.FunctionFieldStr);
    w.plainMember("type_data", r.type_data);
    w.plainMember("Type_Data_Vife", r.Type_Data_Vife);
    w.plainMember("Desc_Type_Data", r.Desc_Type_Data);
    w.plainMember("ValueStr", r.ValueStr);
    w.endObject();
}

void writeSlave(JsonWriter& w, const scan::TSlave_MBus& s) {
    w.beginObject();
    w.plainMember("Primary_Addresss", s.Primary_Addresss);
    w.plainMember("Secondary_Addresss", s.Secondary_Addresss);
    w.plainMember("Manufacture", s.Manufacture);
    w.plainMember("descManufacture", s.descManufacture);
    w.plainMember("Version", s.Version);
    w.plainMember("Medium", s.Medium);
    w.plainMember("descmedium", s.descmedium);
    w.plainMember("Status", s.Status);
    w.endObject();
}

void writeRecords(JsonWriter& w, const scan::TVariableList& records) {
    w.beginArray();
    for (const auto& r : records) writeRecord(w, r);
    w.endArray();
}

void writeMeter(JsonWriter& w, const scan::TSlave_wMBus& m) {
    w.beginObject();
    w.plainMember("Message_Type", m.Message_Type);
    w.plainMember("LLA_Manufacturer", m.LLA_Manufacturer);
    w.plainMember("LLA_Manu_str", m.LLA_Manu_str);
    w.plainMember("LLA_Address", m.LLA_Address);
    w.plainMember("LLA_Version", m.LLA_Version);
    w.plainMember("LLA_DeviceType", m.LLA_DeviceType);
    w.plainMember("ALA_Manufacturer", m.ALA_Manufacturer);
    w.plainMember("ALA_Manu_str", m.ALA_Manu_str);
    w.plainMember("ALA_Address", m.ALA_Address);
    w.plainMember("ALA_Version", m.ALA_Version);
    w.plainMember("ALA_DeviceType", m.ALA_DeviceType);
    w.plainMember("RSSI", m.RSSI);
    w.plainMember("Cripted", m.Cripted);
    w.endObject();
}

void writeReadout(JsonWriter& w, const scan::TSlave_MBus& s, bool moreRecords) {
    w.beginObject();
    w.key("slave");
    writeSlave(w, s);
    w.plainMember("more_records", moreRecords);
    w.key("records");
    writeRecords(w, s.List_Var);
    w.endObject();
}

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
    if (t.accepted) w.value(t.index);
    else w.null();
    w.plainMember("accepted", t.accepted);
    w.plainMember("dropped", t.dropped);
    w.plainKey("meter");
    if (t.accepted && t.meter) writeMeter(w, *t.meter);
    else w.null();
    w.plainKey("records");
    if (t.accepted && t.meter) {
        writeRecords(w, t.meter->List_Var);
    } else {
        w.beginArray();
        w.endArray();
    }
    if (!t.datagram.empty()) {
        w.plainMember("module", moduleName(t.module));
        std::string hex;
        hex.reserve(2 * t.datagram.size());
        for (std::uint8_t b : t.datagram) {
            hex += kHex[b >> 4];
            hex += kHex[b & 15];
        }
        w.plainMember("datagram", std::string_view(hex));
    }
    w.endObject();
    w.raw("\n");
}

} // namespace tessarel::cli
