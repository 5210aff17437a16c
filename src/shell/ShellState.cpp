#include "shell/ShellState.h"

namespace tessarel::shell {

#ifndef TESSAREL_VENDOR_SITE
#define TESSAREL_VENDOR_SITE "https://tavlen.example"
#endif

std::string_view defaultVendorSite() { return TESSAREL_VENDOR_SITE; }

std::string vendorWebAddress(std::string_view site) {
    if (const auto scheme = site.find("://"); scheme != std::string_view::npos) site.remove_prefix(scheme + 3);
    while (site.ends_with('/')) site.remove_suffix(1);
    return std::string(site);
}

std::string vendorHomePageUrl(std::string_view site) {
    return std::string(site) + "/HOME/default.asp?frompg=" + std::string(Software_Code);
}

// "ZG5280" is the converter's hardware code, the anchor of its entry on the page.
std::string vendorDownloadPageUrl(std::string_view site) { return std::string(site) + "/Home/download/download.asp#ZG5280"; }

void ShellState::setProgramFolder(const std::filesystem::path& folder) {
    Program_Folder = folder;
    if (Executable_Folder.empty()) Executable_Folder = folder;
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
