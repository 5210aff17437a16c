#pragma once
// Export of the scanned meters into the project's M-Bus network file
// "M_Bus.xml": one node per slave or meter, one variable per record.
#include "form/Control.h"
#include "decode/UDecode_MBus.h"
#include "scan/Wireless.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tessarel::scan {

// Export options, filled by the scan window.
struct TSaveConfXML {
    bool Append = false;           // add to the existing file
    std::int32_t XML_Code_Dev = 18;
    std::int32_t Mod_Start = 1;    // first register number
    std::int32_t Index_Baud = 0;
    std::int32_t Index_Par = 0;
    std::int32_t Node_ID_Type = 0; // 0 primary, 1 secondary
    bool SND_NKE = false;
    bool Reset_App = false;
    std::int32_t Cut_After = 3;    // frames read from a slave by the scan
    std::int32_t StartModnode = 0; // 1: register numbers start again at every node
    std::array<std::int32_t, 30> SMN_Array{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                           1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    bool En_NodeState = false;
    bool En_IdeNum = false;
    std::string File_Name;
};

// Tick states of the wired result tree: per slave, and per record of each
// slave; nullopt where the item has no node in the tree.
struct TWiredChecks {
    std::vector<std::optional<form::CheckState>> slaves;
    std::vector<std::vector<std::optional<form::CheckState>>> records;
};

// Outcome of an export.
struct TExportResult {
    bool written = false; // the file was written
    std::string error;    // why nothing was written, when the file could not be read or saved
};

// "Dim" of the network file for a data field code; 255 for none.
int Dim_Of_Data_Field(int dataFieldCode);
// 16-bit registers a variable of this dimension takes (`length` for Dim 7).
int Registers_Of_Dim(int dim, int length);
// The variable's description: type text and " (U<unit>S<storage>T<tariff>)".
std::string Record_Description(const TVariable_MBus& r);

TExportResult Save_XML_Conf_Wired(const TSlaveList& slaves, const TWiredChecks& checks, const TSaveConfXML& conf,
                                  bool Check_BCD);
TExportResult Save_XML_Conf_Wireless(const TWirelessList& meters, const TSaveConfXML& conf, bool Check_BCD);

} // namespace tessarel::scan
