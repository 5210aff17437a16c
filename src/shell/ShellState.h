#pragma once
// Process-wide shell state: program folders, the active project, the
// language and the settings flags, with the tool's constants.
#include <filesystem>
#include <string>
#include <string_view>

namespace tessarel::shell {

inline constexpr std::string_view Software_Code = "ZQ5280";
inline constexpr std::string_view Software_Description = "M-Bus Master / MQTT - Converter";
inline constexpr std::string_view Window_Title = "Tavlen - Configurator ZQ5280 - M-Bus Master / MQTT ";
inline constexpr std::string_view Software_Version = "1.023";

// The vendor's web site, scheme and host ("https://tavlen.example"): a build setting.
std::string_view defaultVendorSite();
// The site's address as shown to the user: without the scheme ("tavlen.example").
std::string vendorWebAddress(std::string_view site);
// Pages of the site: the home page opened by a click on its address, and the
// download page that the update notices link to.
std::string vendorHomePageUrl(std::string_view site);
std::string vendorDownloadPageUrl(std::string_view site);

inline constexpr std::string_view Default_IP_Address = "192.168.2.205";
inline constexpr std::string_view Default_Language = "English";

// Full paths of the project files; recomputed by Set_Files.
struct ProjectFiles {
    std::filesystem::path ParGen_File;
    std::filesystem::path MQTT_Set_Topic_File;
    std::filesystem::path M_Bus_File;
};

// The values kept in the settings file.
struct Settings {
    std::string Active_Project_Name;
    std::string Last_IP_Address{Default_IP_Address};
    std::string Language_Name{Default_Language};
    bool enable_internet = false;
    bool enable_update = false;
    bool enable_jump_field_tables = false;
    bool Double_Click_Auto_Size = false;
    bool operator==(const Settings&) const = default;
};

struct ShellState : Settings {
    std::filesystem::path Program_Folder;
    // Where the program file itself is (its companion programs are beside it);
    // the same as Program_Folder unless an installed program keeps its
    // folders in the user's data folder.
    std::filesystem::path Executable_Folder;
    std::filesystem::path Master_Folder;
    std::filesystem::path Projects_Folder;
    std::filesystem::path Language_Folder;
    std::filesystem::path Active_Project_Folder; // empty when no project is open
    ProjectFiles files;
    // Kept by the update window until the tool ends: the read-back flag and the update option.
    bool Boot_Read_Back = true;
    int Boot_Update_Option = 0;
    // The vendor's web site asked for new versions and linked to.
    std::string Vendor_Site{defaultVendorSite()};

    bool projectOpen() const { return !Active_Project_Folder.empty(); }
    // Sets Program_Folder and the three folders beside it.
    void setProgramFolder(const std::filesystem::path& folder);
    // Recomputes the project file paths from Active_Project_Folder.
    void Set_Files();
    std::filesystem::path settingsFile() const { return Program_Folder / "Tessarel.xml"; }
};

} // namespace tessarel::shell
