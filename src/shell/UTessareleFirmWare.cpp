/*
 * The main window: it leads the user through the steps of a project, keeps the shell settings and
 * language in step with the other windows, and periodically asks the vendor site for a newer
 * version. Controls are built during member initialisation; FormCreate then prepares folders,
 * reads settings, loads the language and reopens the last project, and FormClose writes the
 * settings back. Work for the steps is delegated to callbacks in actions_, set through
 * setStepActions, and a step without a callback has its button disabled. Windows registered
 * through registerLanguageWindow are redrawn by Change_Language.
 */
#include "shell/UTessareleFirmWare.h"

#include "platform/Files.h"
#include "platform/Process.h"
#include "shell/Projects.h"
#include "shell/SettingsFile.h"

namespace tessarel::shell {

namespace {
enum Txt {
    TxtNoProject = 9,
    TxtNewVersion = 19,
    TxtNoProjectHelp = 10,
    TxtOpenedProject = 11,
    TxtProjectNotValid = 18,
    TxtAskScanOverwrite = 49,
};

constexpr ControlText kTexts[] = {
    {"L_Begin", 0},
    {"L_Step_1", 1},
    {"L_Step_2", 2},
    {"L_Step_3", 3},
    {"L_Step_4", 4},
    {"L_Step_5", 5},
    {"Btn_Info", -1, 12},
    {"Btn_Opz", -1, 13},
    {"Btn_Close", -1, 14},
    {"Btn_New", 15, 22},
    {"Btn_Open", 16, 23},
    {"Btn_Prm_Gen", 20, 24},
    {"Btn_MQTT_Set_Topic", 21, 25},
    {"Btn_MBus", 27, 28},
    {"Btn_CreateBin", 17, 26},
};

constexpr form::Rgb kBackground{248, 247, 237};
constexpr int kXmlCodeDev = 18;     // code of this converter kind for the scan window
constexpr int kTimerFirstMs = 60000;
constexpr int kTimerNextMs = 7200000; // two hours between checks after the first

struct PictureButton {
    const char* name;
    int left, top;
    const char* picture;
};
// Step buttons are 44 pixels apart, and each step label sits 16 pixels below its button's top, so
// 112 + 16 = 128.
constexpr std::array<PictureButton, 6> kStepButtons{{
    {"Btn_New", 80, 112, "new"},
    {"Btn_Open", 258, 112, "open"},
    {"Btn_Prm_Gen", 80, 156, "parameters"},
    {"Btn_MQTT_Set_Topic", 80, 200, "topics"},
    {"Btn_MBus", 80, 244, "network"},
    {"Btn_CreateBin", 80, 288, "update"},
}};
constexpr int kStepButtonWidth = 170, kStepButtonHeight = 36;
constexpr std::array<PictureButton, 3> kHeaderButtons{{
    {"Btn_Info", 516, 8, "information"},
    {"Btn_Opz", 574, 8, "options"},
    {"Btn_Close", 632, 8, "close"},
}};
constexpr int kHeaderButtonSize = 50;
constexpr std::array<int, 5> kStepLabelTops{128, 172, 216, 260, 304};

form::Control& found(form::Form& f, const char* name) { return *f.find(name); }
} // namespace

// built_ precedes the control references, so each found() call below finds its control;
// Timer_Update is cast because addTimer created it as a timer.
TFTessareleFirmWare::TFTessareleFirmWare(Shell& s, platform::UrlOpener* browser, form::Dispatcher* dispatcher)
    : Window("TFTessareleFirmWare", s),
      built_(buildControls()),
      LL_Update(found(*this, "LL_Update")),
      Btn_Info(found(*this, "Btn_Info")),
      Btn_Opz(found(*this, "Btn_Opz")),
      Btn_Close(found(*this, "Btn_Close")),
      Btn_ScanDecode(found(*this, "Btn_ScanDecode")),
      Shape2(found(*this, "Shape2")),
      L_Begin(found(*this, "L_Begin")),
      L_Name_Conf(found(*this, "L_Name_Conf")),
      L_Name_Conf_L2(found(*this, "L_Name_Conf_L2")),
      Btn_New(found(*this, "Btn_New")),
      Btn_Open(found(*this, "Btn_Open")),
      Btn_Prm_Gen(found(*this, "Btn_Prm_Gen")),
      Btn_MQTT_Set_Topic(found(*this, "Btn_MQTT_Set_Topic")),
      Btn_MBus(found(*this, "Btn_MBus")),
      Btn_CreateBin(found(*this, "Btn_CreateBin")),
      L_Tavlen(found(*this, "L_Tavlen")),
      Shape1(found(*this, "Shape1")),
      Timer_Update(static_cast<form::Timer&>(found(*this, "Timer_Update"))),
      browser_(browser),
      updateChecker_(dispatcher) {
    border = form::Border::Fixed;
    centered = true;
    color = kBackground;
    clientWidth = 694;
    clientHeight = 440;
    Shape1.color = form::kSilver;

    LL_Update.visible = false;
    Btn_ScanDecode.caption = "Scan & Decode"; // not translated, no hint
    Btn_ScanDecode.showAccelChar = false;
    Shape2.color = form::kSilver;
    for (auto* c : {&L_Begin, &L_Tavlen}) c->font = {0, true, form::kGrey};
    for (auto* c : {&L_Name_Conf, &L_Name_Conf_L2}) c->font = {0, false, form::kGrey};
    L_Tavlen.caption = vendorWebAddress(s.state.Vendor_Site);
    L_Tavlen.cursor = form::Cursor::Hand;
    L_Tavlen.clickable = true;
    L_Tavlen.onClick = [this] { L_TavlenClick(); };
    // The timer stays off until FormCreate has read the settings and calls updateTimer; its first
    // tick then comes 60000 ms, one minute, later.
    Timer_Update.enabled = false;
    Timer_Update.intervalMs = kTimerFirstMs;
    Timer_Update.onTimer = [this] { Timer_UpdateTimer(); };
    LL_Update.clickable = true;
    LL_Update.onClick = [this] { LL_UpdateLinkClick(); };

    // Every button shares one click handler.
    for (const auto& owned : controls())
        if (form::Control& b = *owned; b.kind() == form::Kind::Button) b.onClick = [this, &b] { Btn_Click(b); };
    onClose = [this] { FormClose(); };
    // With no actions set yet, Info, Options and every step button except New and Open start
    // disabled.
    refreshStepButtons();
}

bool TFTessareleFirmWare::buildControls() {
    addTitlePanel(16, 8, 42);
    add(form::Kind::LinkLabel, "LL_Update").bounds = {208, 19, 0, 0};
    for (const auto& h : kHeaderButtons)
        button(h.name, h.left, h.top, kHeaderButtonSize, kHeaderButtonSize).picture = h.picture;
    button("Btn_ScanDecode", 516, 70, 166, 36);
    add(form::Kind::Shape, "Shape2").bounds = {80, 70, 348, 36};
    label("L_Begin", 16, 84);
    label("L_Name_Conf", 87, 75);
    label("L_Name_Conf_L2", 87, 88);
    for (std::size_t i = 0; i < L_Step.size(); ++i) {
        L_Step[i] = &label("L_Step_" + std::to_string(i + 1), 16, kStepLabelTops[i]);
        L_Step[i]->font = {0, true, form::kGrey};
    }
    for (const auto& b : kStepButtons)
        button(b.name, b.left, b.top, kStepButtonWidth, kStepButtonHeight).picture = b.picture;
    label("L_Tavlen", 565, 304);
    add(form::Kind::Shape, "Shape1").bounds = {10, 339, 674, 1};
    addTimer("Timer_Update");
    return true;
}

void TFTessareleFirmWare::FormCreate(const std::filesystem::path& programFolder) {
    ShellState& st = shell().state;
    // 1. The language table starts empty.
    shell().Language_Table = LanguageTable();

    // 2. Layout: L_Tavlen on the line of Step 5, the separator and the
    //    client height follow the last step button.
    L_Tavlen.bounds.top = L_Step[4]->bounds.top;
    // With Btn_CreateBin at top 288, the separator lands at 339 and the client height at 440, the
    // same values the constructor used.
    Shape1.bounds = {10, Btn_CreateBin.bounds.top + 51, 674, 1};
    clientHeight = Btn_CreateBin.bounds.top + 152;
    clientWidth = 694;

    // 3. Program folders; a failure to create one is not reported.
    st.setProgramFolder(programFolder);
    for (const auto* folder : {&st.Master_Folder, &st.Projects_Folder, &st.Language_Folder})
        platform::createFolder(*folder);

    // 4-5. Settings; a missing or unreadable file gives the defaults.
    st.Active_Project_Name.clear();
    st.Boot_Read_Back = true;
    st.Boot_Update_Option = 0;
    SettingsRead settings = readSettingsFile(st.settingsFile());
    // Only the Settings part of the state is replaced by the values read; the other state members
    // keep what they held.
    static_cast<Settings&>(st) = settings.values;

    // 6-7.
    updateTimer();
    caption = std::string(Window_Title);
    L_SW_Code->caption = std::string(Software_Code);
    L_SW_Desc->caption = std::string(Software_Description);

    // 8. Language.
    shell().Language_Table.Load_Language(st.Language_Folder, st.Language_Name);

    // 9. Reopen the last project when its folder still exists, found without
    // regard to letter case. A remembered name that is not a plain folder
    // name (a path, "..") is no project: nothing is written outside PROJECTS.
    if (!isPlainFolderName(st.Active_Project_Name)) st.Active_Project_Name.clear();
    // A remembered "plant1" that matches a folder "Plant1" becomes "Plant1", the folder's own
    // spelling; with no match no project is open.
    if (const auto folder = findProjectFolder(st.Projects_Folder, st.Active_Project_Name); !folder.empty()) {
        st.Active_Project_Folder = folder;
        st.Active_Project_Name = folder.filename().string();
    } else {
        st.Active_Project_Folder.clear();
    }

    // 10-13. The scan result lists arrive with the scan window.
    Set_Lang();
    st.Set_Files();
    // The row clipboard starts empty, so nothing can be pasted until a row is copied.
    shell().Row_Clipboard.clear();

    // A settings file that is not well-formed is replaced at the next save:
    // say so, rather than lose the user's settings silently.
    if (!settings.error.empty())
        shell().dialogs.warning(settings.error + "\nThe default settings are used; the file is rewritten when the program ends.");
}

void TFTessareleFirmWare::FormClose() { Save_Setting(); }

void TFTessareleFirmWare::Save_Setting() {
    const auto path = shell().state.settingsFile();
    // An empty reason means the file was written; otherwise the reason is shown after the file's
    // path.
    std::string why = writeSettingsFile(path, shell().state);
    if (!why.empty()) shell().dialogs.error(path.string() + ": " + why);
}

void TFTessareleFirmWare::setProjectLabels() {
    // The two label lines show either the open project's name or a hint on getting one.
    if (shell().state.projectOpen()) {
        L_Name_Conf.caption = text(TxtOpenedProject);
        L_Name_Conf_L2.caption = shell().state.Active_Project_Name;
    } else {
        L_Name_Conf.caption = text(TxtNoProject);
        L_Name_Conf_L2.caption = text(TxtNoProjectHelp);
    }
}

void TFTessareleFirmWare::Set_Lang() {
    applyTexts(kTexts);
    setProjectLabels();
    // A hidden update link keeps its old text; it receives the current language's text when a
    // check finds a newer version.
    if (LL_Update.visible) LL_Update.caption = text(TxtNewVersion);
}

void TFTessareleFirmWare::Change_Language() {
    Set_Lang();
    // Runs after the main window's own texts; each registered window then redraws itself.
    for (auto& [slot, window] : languageWindows_) window->Set_Lang();
}

void TFTessareleFirmWare::registerLanguageWindow(LanguageSlot slot, Localizable& window) {
    // Registering a slot again replaces its earlier window.
    languageWindows_[slot] = &window;
}

void TFTessareleFirmWare::setStepActions(StepActions actions) {
    actions_ = std::move(actions);
    // Button states are refreshed at once so they match the callbacks now set.
    refreshStepButtons();
}

void TFTessareleFirmWare::refreshStepButtons() {
    Btn_Prm_Gen.enabled = static_cast<bool>(actions_.parGen);
    Btn_MQTT_Set_Topic.enabled = static_cast<bool>(actions_.mqttSetTopic);
    Btn_MBus.enabled = static_cast<bool>(actions_.mBus);
    Btn_ScanDecode.enabled = static_cast<bool>(actions_.scanDecode);
    Btn_CreateBin.enabled = static_cast<bool>(actions_.updateDevice);
    Btn_Info.enabled = static_cast<bool>(actions_.about);
    Btn_Opz.enabled = static_cast<bool>(actions_.options);
}

void TFTessareleFirmWare::updateTimer() {
    // Both the connection and the update option must be on; Btn_Click re-evaluates this after the
    // options dialog and the timer callback after each answer.
    Timer_Update.enabled = shell().state.enable_internet && shell().state.enable_update;
}

void TFTessareleFirmWare::Btn_Click(form::Control& sender) {
    if (&sender == &Btn_New) return Create_New_Project();
    if (&sender == &Btn_Open) return Open_Project();
    if (&sender == &Btn_Close) {
        modalResult = form::ModalResult::Cancel; // closes the main window
        return;
    }
    if (&sender == &Btn_Info) {
        if (actions_.about) actions_.about();
        return;
    }
    if (&sender == &Btn_Opz) {
        // When the options callback reports true, the settings are saved at once and the timer
        // follows the new options.
        if (actions_.options && actions_.options()) {
            Save_Setting();
            updateTimer();
        }
        return;
    }
    // Every remaining button needs an open project; without one the message is shown and nothing
    // runs.
    if (!shell().state.projectOpen()) {
        shell().error(TxtProjectNotValid);
        return;
    }
    if (&sender == &Btn_Prm_Gen && actions_.parGen) actions_.parGen();
    else if (&sender == &Btn_MQTT_Set_Topic && actions_.mqttSetTopic) actions_.mqttSetTopic();
    else if (&sender == &Btn_MBus && actions_.mBus) actions_.mBus();
    else if (&sender == &Btn_ScanDecode) scanDecode();
    else if (&sender == &Btn_CreateBin && actions_.updateDevice) actions_.updateDevice();
}

void TFTessareleFirmWare::scanDecode() {
    if (!actions_.scanDecode) return;
    const auto& file = shell().state.files.M_Bus_File;
    std::error_code ec;
    // The user is asked only when the scan result file already exists; an error while checking
    // counts as not existing, so the scan then runs without asking.
    if (std::filesystem::exists(file, ec) &&
        !shell().dialogs.askYesNo(form::MessageKind::Warning, text(TxtAskScanOverwrite)))
        return;
    actions_.scanDecode({kXmlCodeDev, file, 1});
}

void TFTessareleFirmWare::Create_New_Project() {
    if (FNew_Project) shell().dialogs.showModal(*FNew_Project);
    // Labels are refreshed whatever the dialog returned, since it may have changed the open
    // project.
    setProjectLabels();
}

void TFTessareleFirmWare::Open_Project() {
    // Only an OK result opens the project named in Name_Conf.
    if (FOpenConf && shell().dialogs.showModal(*FOpenConf) == form::ModalResult::OK)
        openProject(shell().state, FOpenConf->Name_Conf);
    setProjectLabels();
}

void TFTessareleFirmWare::Timer_UpdateTimer() {
    // Disabled first so no second check starts while one waits for its answer.
    Timer_Update.enabled = false;
    // The site is asked in the background; the timer waits for the answer.
    updateChecker_.start(shell().state.Vendor_Site, [this](bool newer) {
        // The link shows only when a newer version is reported, and a later answer without one
        // hides it again; checks after this one come two hours apart.
        if (newer) LL_Update.caption = text(TxtNewVersion);
        LL_Update.visible = newer;
        Timer_Update.intervalMs = kTimerNextMs;
        // Only while the options still allow it: they may have been changed while the site was asked.
        updateTimer();
        changed();
    });
}

void TFTessareleFirmWare::LL_UpdateLinkClick() {
    if (browser_) browser_->openUrl(vendorDownloadPageUrl(shell().state.Vendor_Site));
}

void TFTessareleFirmWare::L_TavlenClick() {
    if (browser_) browser_->openUrl(vendorHomePageUrl(shell().state.Vendor_Site));
}

platform::WaitOutcome TFTessareleFirmWare::Start_Program(const std::string& NomeSW, const std::string& Parameter,
                                                         bool tipo, std::chrono::milliseconds limit, int* endSignal) {
    (void)tipo;
    // tipo is ignored; the program, its parameter, the limit and endSignal go straight to
    // runAndWait together with a fixed 10 ms duration.
    return platform::runAndWait(NomeSW, Parameter, limit, std::chrono::milliseconds(10), endSignal);
}

} // namespace tessarel::shell
