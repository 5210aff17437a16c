#include "DecodeJson.h"

namespace tessarel::cli {

nlohmann::ordered_json recordJson(const scan::TVariable_MBus& r) {
    nlohmann::ordered_json j;
    j["DIF"] = r.DIF;
    j["DIFE"] = r.DIFE;
    j["VIF"] = r.VIF;
    j["VIFE"] = r.VIFE;
    j["PrinVIFE"] = r.PrinVIFE;
    j["casovif"] = r.casovif;
    j["vifvalue"] = r.vifvalue;
    j["dimension"] = r.dimension;
    j["nbyte"] = r.nbyte;
    j["function_fild"] = r.function_fild;
    j["storage_number"] = r.storage_number;
    j["tarif"] = r.tarif;
    j["device"] = r.device;
    j["totdati"] = r.totdati;
    j["dato_A"] = r.dato_A;
    j["dato_B"] = r.dato_B;
    j["errata"] = r.errata;
    j["sterror"] = r.sterror;
    j["Is_BCD"] = r.Is_BCD;
    j["Real_Wireless_Var"] = r.Real_Wireless_Var;
    j["VIF_ASCII"] = r.VIF_ASCII;
    j["DataFieldStr"] = r.DataFieldStr;
    j["FunctionFieldStr"] = r.FunctionFieldStr;
    j["type_data"] = r.type_data;
    j["Type_Data_Vife"] = r.Type_Data_Vife;
    j["Desc_Type_Data"] = r.Desc_Type_Data;
    j["ValueStr"] = r.ValueStr;
    return j;
}

nlohmann::ordered_json slaveJson(const scan::TSlave_MBus& s) {
    return {{"Primary_Addresss", s.Primary_Addresss}, {"Secondary_Addresss", s.Secondary_Addresss},
            {"Manufacture", s.Manufacture},           {"descManufacture", s.descManufacture},
            {"Version", s.Version},                   {"Medium", s.Medium},
            {"descmedium", s.descmedium},             {"Status", s.Status}};
}

nlohmann::ordered_json recordsJson(const scan::TVariableList& records) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& r : records) out.push_back(recordJson(r));
    return out;
}

nlohmann::ordered_json meterJson(const scan::TSlave_wMBus& m) {
    return {{"Message_Type", m.Message_Type},       {"LLA_Manufacturer", m.LLA_Manufacturer},
            {"LLA_Manu_str", m.LLA_Manu_str},       {"LLA_Address", m.LLA_Address},
            {"LLA_Version", m.LLA_Version},         {"LLA_DeviceType", m.LLA_DeviceType},
            {"ALA_Manufacturer", m.ALA_Manufacturer}, {"ALA_Manu_str", m.ALA_Manu_str},
            {"ALA_Address", m.ALA_Address},         {"ALA_Version", m.ALA_Version},
            {"ALA_DeviceType", m.ALA_DeviceType},   {"RSSI", m.RSSI},
            {"Cripted", m.Cripted}};
}

void writeDecodeJson(std::ostream& out, const scan::TSlave_MBus& s, bool moreRecords) {
    nlohmann::ordered_json j;
    j["slave"] = slaveJson(s);
    j["more_records"] = moreRecords;
    j["records"] = recordsJson(s.List_Var);
    out << j.dump(2) << "\n";
}

} // namespace tessarel::cli
