#include "shell/ShellState.h"

namespace tessarel::shell {

std::string vendorHomePageUrl() {
    return "http://" + std::string(Vendor_Web_Address) + "/HOME/default.asp?frompg=" + std::string(Software_Code);
}

void ShellState::setProgramFolder(const std::filesystem::path& folder) {
    Program_Folder = folder;
    Master_Folder = folder / "MASTER";
    Projects_Folder = folder / "PROJECTS";
    Language_Folder = folder / "LANGUAGE";
}

void ShellState::Set_Files() {
    // With no project open the paths are built from the empty folder and unused.
    files.ParGen_File = Active_Project_Folder / "ParGen.xml";
    files.MQTT_Set_Topic_File = Active_Project_Folder / "MQTT_Set_Topic.xml";
    files.M_Bus_File = Active_Project_Folder / "M_Bus.xml";
}

} // namespace tessarel::shell
