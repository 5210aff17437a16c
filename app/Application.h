#pragma once
// The tool's windows, created once at start in their fixed order and kept
// until the program ends.
#include "mbus/UMeter_Bus.h"
#include "mbus/UNewIDNode.h"
#include "mqtt/UMQTT_Set_Topic.h"
#include "mqtt/UTopicTemplate.h"
#include "params/UParGen.h"
#include "scan/ScanResults.h"
#include "scan/UInsertKeyWireless.h"
#include "scan/UScanDecode.h"
#include "shell/Shell.h"
#include "shell/UAbout.h"
#include "shell/UNew_Project.h"
#include "shell/UOpenConf.h"
#include "shell/USoftOptions.h"
#include "shell/UTessareleFirmWare.h"
#include "update/UBoot.h"
#include "update/UMemoryMap.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace tessarel::shell {

// Copies the language files shipped with the program (`shipped`: "<Language>.lng"
// and its flag "<Language>.bmp") into the program's language folder, where the
// options window lists them: those missing there and those a newer package
// renewed; a file the user changed after it was copied stays.
void Install_Shipped_Languages(const std::filesystem::path& shipped, const std::filesystem::path& languageFolder);

class Application {
public:
    // `dispatcher` brings the answers of worker threads to the user-interface thread.
    Application(form::DialogService& dialogs, platform::UrlOpener* browser, form::Dispatcher* dispatcher = nullptr);

    // Runs the main window's start-up, then creates the other windows.
    void start(const std::filesystem::path& programFolder);

    Shell shell;
    TFTessareleFirmWare FTessareleFirmWare;
    std::unique_ptr<TFNew_Project> FNew_Project;
    std::unique_ptr<TFOpenConf> FOpenConf;
    std::unique_ptr<TFAbout> FAbout;
    std::unique_ptr<TFSoftOptions> FSoftOptions;
    std::unique_ptr<params::TFParGen> FParGen;
    std::unique_ptr<mqtt::TFTopicTemplate> FTopicTemplate;
    std::unique_ptr<mqtt::TFMQTT_Set_Topic> FMQTT_Set_Topic;
    std::unique_ptr<mbus::TFNewIDNode> FNewIDNode;
    std::unique_ptr<mbus::TFMeter_Bus> FMeter_Bus;
    std::unique_ptr<update::TFBoot> FBoot;
    std::unique_ptr<update::TFMemoryMap> FMemoryMap;
    std::unique_ptr<scan::TScanResults> Scan_Results;
    std::unique_ptr<scan::TFInsertKeyWireless> FInsertKeyWireless;
    std::unique_ptr<scan::TFScanDecode> FScanDecode;

    // Every window, the main window first, in the order they are created.
    std::vector<form::Form*> windows();

private:
    platform::UrlOpener* browser_;
    form::Dispatcher* dispatcher_;
    // Connects the step buttons of the main window to the windows behind them.
    void wireSteps();
};

} // namespace tessarel::shell
