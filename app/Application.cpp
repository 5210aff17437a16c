/*
 * Builds the tool's window set and connects its parts. start runs the main window's start-up
 * first. It then creates each dialog with the shared Shell and gives the main window the pointers
 * it needs. It registers the windows that take a language table by slot, copies the main window's
 * colour to dialogs that have none, and wires the step buttons last. The step lambdas capture this
 * and reach the dialogs through the unique_ptr members, so those members must be filled before any
 * step runs. Install_Shipped_Languages is a free helper, separate from start.
 */
#include "app/Application.h"

#include "image/UCompile.h"

namespace tessarel::shell {

void Install_Shipped_Languages(const std::filesystem::path& shipped, const std::filesystem::path& languageFolder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Failures are absorbed through the error_code overloads. A missing shipped folder returns at
    // once, and a failed create_directories or iteration simply copies nothing.
    if (!fs::is_directory(shipped, ec)) return;
    fs::create_directories(languageFolder, ec);
    for (const fs::directory_entry& entry : fs::directory_iterator(shipped, ec)) {
        // Subfolders and other entries that are not regular files are skipped.
        if (!entry.is_regular_file(ec)) continue;
        // A file that cannot be copied leaves the language out; the tool runs on in English.
        std::error_code copyError;
        // update_existing copies a file the target folder lacks, or replaces one older than the
        // shipped copy; a target that is newer is kept.
        fs::copy_file(entry.path(), languageFolder / entry.path().filename(), fs::copy_options::update_existing,
                      copyError);
    }
}

// shell is declared before FTessareleFirmWare, so it is built first and the main window receives a
// constructed Shell; the member order must stay.
Application::Application(form::DialogService& dialogs, platform::UrlOpener* browser, form::Dispatcher* dispatcher)
    : shell(dialogs), FTessareleFirmWare(shell, browser, dispatcher), browser_(browser), dispatcher_(dispatcher) {}

void Application::start(const std::filesystem::path& programFolder) {
    // The main window's start-up runs before any other window exists, so what it puts in the
    // shared Shell is in place when each dialog's constructor reads it.
    FTessareleFirmWare.FormCreate(programFolder);
    // The scanner's program-wide result lists live from start-up to the end.
    Scan_Results = std::make_unique<scan::TScanResults>();
    // Every window applies the loaded language table as it is created.
    FNew_Project = std::make_unique<TFNew_Project>(shell);
    // Each dialog that takes a reference to another is created after it: Scan_Results before
    // FScanDecode, FTopicTemplate before FMQTT_Set_Topic, FNewIDNode before FMeter_Bus,
    // FInsertKeyWireless before FScanDecode.
    FOpenConf = std::make_unique<TFOpenConf>(shell);
    FTessareleFirmWare.FNew_Project = FNew_Project.get();
    FTessareleFirmWare.FOpenConf = FOpenConf.get();
    FTessareleFirmWare.registerLanguageWindow(LanguageSlot::NewProject, *FNew_Project);
    FTessareleFirmWare.registerLanguageWindow(LanguageSlot::OpenConf, *FOpenConf);
    FAbout = std::make_unique<TFAbout>(shell.state, browser_);
    FSoftOptions = std::make_unique<TFSoftOptions>(shell, FTessareleFirmWare, browser_, dispatcher_);
    FTessareleFirmWare.registerLanguageWindow(LanguageSlot::SoftOptions, *FSoftOptions);
    FParGen = std::make_unique<params::TFParGen>(shell);
    FTessareleFirmWare.registerLanguageWindow(LanguageSlot::ParGen, *FParGen);
    FTopicTemplate = std::make_unique<mqtt::TFTopicTemplate>(shell);
    FMQTT_Set_Topic = std::make_unique<mqtt::TFMQTT_Set_Topic>(shell, *FTopicTemplate);
    FTessareleFirmWare.registerLanguageWindow(LanguageSlot::MQTT_Set_Topic, *FMQTT_Set_Topic);
    FNewIDNode = std::make_unique<mbus::TFNewIDNode>(shell);
    FMeter_Bus = std::make_unique<mbus::TFMeter_Bus>(shell, *FNewIDNode);
    FTessareleFirmWare.registerLanguageWindow(LanguageSlot::Meter_Bus, *FMeter_Bus);
    FTessareleFirmWare.registerLanguageWindow(LanguageSlot::NewIDNode, *FNewIDNode);
    FBoot = std::make_unique<update::TFBoot>(shell, dispatcher_);
    FMemoryMap = std::make_unique<update::TFMemoryMap>(shell);
    // FBoot holds a raw pointer to FMemoryMap; both are owned here, so the pointer stays valid as
    // long as Application lives.
    FBoot->FMemoryMap = FMemoryMap.get();
    FTessareleFirmWare.registerLanguageWindow(LanguageSlot::Boot, *FBoot);
    FInsertKeyWireless = std::make_unique<scan::TFInsertKeyWireless>(shell);
    FScanDecode = std::make_unique<scan::TFScanDecode>(shell, *Scan_Results, *FInsertKeyWireless, dispatcher_);
    FTessareleFirmWare.registerLanguageWindow(LanguageSlot::ScanDecode, *FScanDecode);
    FTessareleFirmWare.registerLanguageWindow(LanguageSlot::InsertKeyWireless, *FInsertKeyWireless);
    // Every dialog wears the main window's background colour.
    for (form::Form* w : windows())
        if (w != &FTessareleFirmWare && !w->color) w->color = FTessareleFirmWare.color;
    // Last, because the step lambdas dereference the dialogs created above.
    wireSteps();
}

// Before start, every entry except the main window is null.
std::vector<form::Form*> Application::windows() {
    return {&FTessareleFirmWare, FParGen.get(),    FNew_Project.get(),      FOpenConf.get(),
            FAbout.get(),        FSoftOptions.get(), FMQTT_Set_Topic.get(),  FMeter_Bus.get(),
            FNewIDNode.get(),    FBoot.get(),      FMemoryMap.get(),        FTopicTemplate.get(),
            FScanDecode.get(),   FInsertKeyWireless.get()};
}

void Application::wireSteps() {
    StepActions steps;
    // Each lambda captures this, so the Application must outlive the main window's use of them.
    steps.parGen = [this] { shell.dialogs.showModal(*FParGen); };
    // The topic window is shown only when its file could be loaded.
    steps.mqttSetTopic = [this] {
        if (FMQTT_Set_Topic->FormShow()) shell.dialogs.showModal(*FMQTT_Set_Topic);
    };
    steps.mBus = [this] {
        // Same rule as the topic window: the modal window opens only when FormShow returns true.
        if (FMeter_Bus->FormShow()) shell.dialogs.showModal(*FMeter_Bus);
    };
    // Compiles the project and writes the two bank files; the update window follows them.
    steps.updateDevice = [this] {
        // A failed compile or write ends the step without opening the update window.
        if (!image::Compile_And_Write(shell, shell.state.Active_Project_Folder)) return;
        // Set before showModal, so the window sees it when shown.
        FBoot->Form_Type = 1;
        shell.dialogs.showModal(*FBoot);
    };
    steps.scanDecode = [this](const ScanDecodeRequest& r) {
        // The request's fields are copied into the window before it is shown; the path is handed
        // over as a string.
        FScanDecode->XML_Code_Dev = r.XML_Code_Dev;
        FScanDecode->FileName_MBus = r.FileName_MBus.string();
        FScanDecode->Form_Type = r.Form_Type;
        shell.dialogs.showModal(*FScanDecode);
    };
    steps.about = [this] { shell.dialogs.showModal(*FAbout); };
    // Only this step reports a result: true when the options dialog closes with OK.
    steps.options = [this] { return shell.dialogs.showModal(*FSoftOptions) == form::ModalResult::OK; };
    FTessareleFirmWare.setStepActions(std::move(steps));
}

} // namespace tessarel::shell
