#pragma once
// The main window: start-up of the tool, the step buttons, the project
// labels, and the settings written back when it closes.
#include "form/Dispatcher.h"
#include "form/Form.h"
#include "platform/Browser.h"
#include "platform/Process.h"
#include "shell/UNew_Project.h"
#include "shell/UOpenConf.h"
#include "shell/VersionCheck.h"
#include "shell/Window.h"

#include <chrono>
#include <filesystem>
#include <array>
#include <functional>
#include <map>
#include <string>

namespace tessarel::shell {

// What the scan window needs to know when Scan & Decode opens it.
struct ScanDecodeRequest {
    int XML_Code_Dev = 0;
    std::filesystem::path FileName_MBus;
    int Form_Type = 0;
};

// The windows and actions behind the step buttons, supplied by the windows
// that own them. A button whose action is not supplied is disabled.
struct StepActions {
    std::function<void()> parGen{};           // Step 2
    std::function<void()> mqttSetTopic{};     // Step 3
    std::function<void()> mBus{};             // Step 4
    std::function<void(const ScanDecodeRequest&)> scanDecode{}; // Step 4, Scan & Decode
    std::function<void()> updateDevice{};     // Step 5
    std::function<void()> about{};            // header: information
    std::function<bool()> options{};          // header: options; true when closed with OK
};

// The windows whose texts Change_Language refreshes, in the order it does so.
enum class LanguageSlot {
    NewProject,
    OpenConf,
    SoftOptions,
    Boot,
    ParGen,
    MQTT_Set_Topic,
    Meter_Bus,
    NewIDNode,
    ScanDecode,
    InsertKeyWireless,
};

class TFTessareleFirmWare : public Window {
public:
    // `dispatcher` hands the version check's answer to the user-interface
    // thread; without one the check runs on the calling thread.
    explicit TFTessareleFirmWare(Shell& shell, platform::UrlOpener* browser = nullptr,
                                 form::Dispatcher* dispatcher = nullptr);

    // Start-up of the tool; `programFolder` is the folder of the program file.
    void FormCreate(const std::filesystem::path& programFolder);
    void FormClose();
    void Btn_Click(form::Control& sender);
    void Create_New_Project();
    void Open_Project();
    void Save_Setting();
    void Set_Lang() override;
    void Change_Language();
    void L_TavlenClick();
    // The automatic version check and the link of its notice.
    void Timer_UpdateTimer();
    void LL_UpdateLinkClick();

    // Runs `NomeSW` with the command line `Parameter` (no shell) and waits
    // for its end, checking every 10 ms, for at most `limit`. `tipo` asks
    // for a hidden window, which has no meaning for the programs started here.
    // The outcome tells whether the program started and ended in time.
    // `endSignal`, when given, gets the signal that ended the program (0: it exited).
    static platform::WaitOutcome Start_Program(const std::string& NomeSW, const std::string& Parameter, bool tipo,
                              std::chrono::milliseconds limit = std::chrono::seconds(150), int* endSignal = nullptr);

    // Wiring by the application.
    void setStepActions(StepActions actions);
    void registerLanguageWindow(LanguageSlot slot, Localizable& window);
    TFNew_Project* FNew_Project = nullptr;
    TFOpenConf* FOpenConf = nullptr;

    // Step labels L_Step_1 .. L_Step_5; filled by buildControls, so declared before it.
    std::array<form::Control*, 5> L_Step{};

private:
    bool buildControls();
    bool built_;

public:
    form::Control& LL_Update;
    form::Control& Btn_Info;
    form::Control& Btn_Opz;
    form::Control& Btn_Close;
    form::Control& Btn_ScanDecode;
    form::Control& Shape2;
    form::Control& L_Begin;
    form::Control& L_Name_Conf;
    form::Control& L_Name_Conf_L2;
    form::Control& Btn_New;
    form::Control& Btn_Open;
    form::Control& Btn_Prm_Gen;
    form::Control& Btn_MQTT_Set_Topic;
    form::Control& Btn_MBus;
    form::Control& Btn_CreateBin;
    form::Control& L_Tavlen;
    form::Control& Shape1;
    form::Timer& Timer_Update;

private:
    void setProjectLabels();
    void updateTimer();
    void scanDecode();
    void refreshStepButtons();

    platform::UrlOpener* browser_;
    VersionChecker updateChecker_;
    StepActions actions_;
    std::map<LanguageSlot, Localizable*> languageWindows_;
};

} // namespace tessarel::shell
