#include "DecodeJson.h"

namespace tessarel::cli {

void writeRecord(JsonWriter& w, const scan::TVariable_MBus& r) {
    w.beginObject();
    w.member("DIF", r.DIF);
    w.member("DIFE", r.DIFE);
    w.member("VIF", r.VIF);
    w.member("VIFE", r.VIFE);
    w.member("PrinVIFE", r.PrinVIFE);
    w.member("casovif", r.casovif);
    w.member("vifvalue", r.vifvalue);
    w.member("dimension", r.dimension);
    w.member("nbyte", r.nbyte);
    w.member("function_fild", r.function_fild);
    w.member("storage_number", r.storage_number);
    w.member("tarif", r.tarif);
    w.member("device", r.device);
    w.member("totdati", r.totdati);
    w.member("dato_A", r.dato_A);
    w.member("dato_B", r.dato_B);
    w.member("errata", r.errata);
    w.member("sterror", r.sterror);
    w.member("Is_BCD", r.Is_BCD);
    w.member("Real_Wireless_Var", r.Real_Wireless_Var);
    w.member("VIF_ASCII", r.VIF_ASCII);
    w.member("DataFieldStr", r.DataFieldStr);
    w.member("FunctionFieldStr", r.FunctionFieldStr);
    w.member("type_data", r.type_data);
    w.member("Type_Data_Vife", r.Type_Data_Vife);
    w.member("Desc_Type_Data", r.Desc_Type_Data);
    w.member("ValueStr", r.ValueStr);
    w.endObject();
}

void writeSlave(JsonWriter& w, const scan::TSlave_MBus& s) {
    w.beginObject();
    w.member("Primary_Addresss", s.Primary_Addresss);
    w.member("Secondary_Addresss", s.Secondary_Addresss);
    w.member("Manufacture", s.Manufacture);
    w.member("descManufacture", s.descManufacture);
    w.member("Version", s.Version);
    w.member("Medium", s.Medium);
    w.member("descmedium", s.descmedium);
    w.member("Status", s.Status);
    w.endObject();
}

void writeRecords(JsonWriter& w, const scan::TVariableList& records) {
    w.beginArray();
    for (const auto& r : records) writeRecord(w, r);
    w.endArray();
}

void writeMeter(JsonWriter& w, const scan::TSlave_wMBus& m) {
    w.beginObject();
    w.member("Message_Type", m.Message_Type);
    w.member("LLA_Manufacturer", m.LLA_Manufacturer);
    w.member("LLA_Manu_str", m.LLA_Manu_str);
    w.member("LLA_Address", m.LLA_Address);
    w.member("LLA_Version", m.LLA_Version);
    w.member("LLA_DeviceType", m.LLA_DeviceType);
    w.member("ALA_Manufacturer", m.ALA_Manufacturer);
    w.member("ALA_Manu_str", m.ALA_Manu_str);
    w.member("ALA_Address", m.ALA_Address);
    w.member("ALA_Version", m.ALA_Version);
    w.member("ALA_DeviceType", m.ALA_DeviceType);
    w.member("RSSI", m.RSSI);
    w.member("Cripted", m.Cripted);
    w.endObject();
}

void writeDecodeJson(std::ostream& out, const scan::TSlave_MBus& s, bool moreRecords) {
    JsonWriter w(2, &out);
    w.beginObject();
    w.key("slave");
    writeSlave(w, s);
    w.member("more_records", moreRecords);
    w.key("records");
    writeRecords(w, s.List_Var);
    w.endObject();
    w.raw("\n");
}

} // namespace tessarel::cli
