/*
 * Drives the boot-update window, which holds four address edits, an option list, a read-back box
 * and three buttons on stacked panels. Update first pings the address on a worker thread. The
 * completion then keeps the address and choices in the shell state, checks the bank files, writes
 * the operation file and reads it back. Finally it starts the updater program on another worker
 * thread. working_ locks the window for the whole chain, and every failing step clears it and
 * shows why.
 */
#include "update/UBoot.h"

#include "image/BankPair.h"
#include "image/MemoryMap.h"
#include "update/UMemoryMap.h"

#include "shell/UComon.h"
#include "shell/UTessareleFirmWare.h"
#include "update/UpdateFile.h"

namespace tessarel::update {

namespace fs = std::filesystem;

namespace {
enum Txt {
    TxtOptionFirst = 1015, // 1015 to 1017: the three update options
    TxtDeviceNotFound = 1036,
    TxtCheckAddress = 1037,
};

constexpr shell::ControlText kTexts[] = {
    {"", 1002},
    {"L_SW_Desc", 1003},
    {"L_IP_Address", 1006},
    {"L_Update_Option", 1014},
    {"CB_Update_Options", -1, 1032},
    {"CB_Update_Option_Read_Back", 1018, 1033},
    {"Btn_Cancel", 1019, 1034},
    {"Btn_Memory_Map", 1038, 1039},
    {"Btn_Update", 1020, 1035},
    {"E_IP1", -1, 1021},
    {"E_IP2", -1, 1022},
    {"E_IP3", -1, 1023},
    {"E_IP4", -1, 1024},
};

// Panels stacked top to bottom in the Ethernet mode, with their heights.
constexpr int kClientWidth = 449;
// The heights stack to a client height of 69 + 49 + 72 + 40 = 230.
constexpr int kTitleHeight = 69, kAddressHeight = 49, kOptionsHeight = 72, kButtonHeight = 40;
// The four edits start at 236, 288, 340 and 392, each 44 wide, so the last one ends at 436, within
// the width of 449. The option list, the check box and Update span the same 200 (3 × 52 + 44).
constexpr int kEditLeft = 236, kEditPitch = 52, kEditWidth = 44;

// find's result is dereferenced unchecked, so each name must be one that buildControls adds.
form::Control& found(form::Form& f, const char* name) { return *f.find(name); }
} // namespace

// buildControls runs in the initialiser of built_, so the controls exist when the references after
// it look them up by name; this relies on built_ being declared before them. In the same way,
// ownEcho_ must precede echo_, which points at the given transport or at the owned IcmpEcho.
TFBoot::TFBoot(shell::Shell& s, form::Dispatcher* dispatcher, platform::EchoTransport* echo)
    : Window("TFBoot", s),
      built_(buildControls()),
      P_Title(found(*this, "P_Title")),
      P_IP_Address(found(*this, "P_IP_Address")),
      L_IP_Address(found(*this, "L_IP_Address")),
      P_Options(found(*this, "P_Options")),
      L_Update_Option(found(*this, "L_Update_Option")),
      CB_Update_Options(found(*this, "CB_Update_Options")),
      CB_Update_Option_Read_Back(found(*this, "CB_Update_Option_Read_Back")),
      P_Button(found(*this, "P_Button")),
      Btn_Cancel(found(*this, "Btn_Cancel")),
      Btn_Memory_Map(found(*this, "Btn_Memory_Map")),
      Btn_Update(found(*this, "Btn_Update")),
      dispatcher_(dispatcher),
      ownEcho_(echo ? nullptr : std::make_unique<platform::IcmpEcho>()),
      echo_(echo ? echo : ownEcho_.get()) {
    border = form::Border::Fixed;
    centered = true;
    clientWidth = kClientWidth;
    clientHeight = kTitleHeight + kAddressHeight + kOptionsHeight + kButtonHeight;
    defaultButton = Btn_Update.name();
    focusControl = E_IP[0]->name();
    // Each edit starts as "0" and forwards its keys with itself as the sender.
    for (form::Control* e : E_IP) {
        e->text = "0";
        e->onKeyPress = [this, e](char32_t& key) { E_IPKeyPress(*e, key); };
    }
    Btn_Update.onClick = [this] { Btn_UpdateClick(); };
    Btn_Cancel.onClick = [this] { Btn_CancelClick(); };
    Btn_Memory_Map.onClick = [this] { Btn_Memory_MapClick(); };
    onShow = [this] { FormShow(); };
    // Returns the outcome that startUpdater's completion reads, and the end signal comes back
    // through the pointer.
    startProgram = [](const fs::path& program, int* endSignal) {
        return shell::TFTessareleFirmWare::Start_Program(program.string(), "", false, std::chrono::seconds(150),
                                                         endSignal);
    };
    L_SW_Code->caption = std::string(shell::Software_Code);
    Set_Lang();
}

TFBoot::~TFBoot() {
    // The lifetime that background's posted completion watches is ended before the worker is
    // joined.
    lifetime_.end();
    if (worker_.joinable()) worker_.join();
}

bool TFBoot::buildControls() {
    form::Control& title = add(form::Kind::Panel, "P_Title");
    title.bounds = {0, 0, kClientWidth, kTitleHeight};
    L_SW_Code = &label("L_SW_Code", 16, 4, &title);
    L_SW_Code->font = {32, false, form::kGrey};
    L_SW_Desc = &label("L_SW_Desc", 16, 44, &title);
    L_SW_Desc->font = {0, true, form::kGrey};

    form::Control& address = add(form::Kind::Panel, "P_IP_Address");
    address.bounds = {0, kTitleHeight, kClientWidth, kAddressHeight};
    label("L_IP_Address", 16, 16, &address);
    for (std::size_t i = 0; i < E_IP.size(); ++i) {
        E_IP[i] = &add(form::Kind::Edit, "E_IP" + std::to_string(i + 1), &address);
        E_IP[i]->bounds = {kEditLeft + static_cast<int>(i) * kEditPitch, 12, kEditWidth, 24};
    }

    form::Control& options = add(form::Kind::Panel, "P_Options");
    options.bounds = {0, kTitleHeight + kAddressHeight, kClientWidth, kOptionsHeight};
    label("L_Update_Option", 16, 12, &options);
    add(form::Kind::ComboBox, "CB_Update_Options", &options).bounds = {kEditLeft, 8, 3 * kEditPitch + kEditWidth, 24};
    add(form::Kind::CheckBox, "CB_Update_Option_Read_Back", &options).bounds = {kEditLeft, 40, 3 * kEditPitch + kEditWidth, 20};

    form::Control& buttons = add(form::Kind::Panel, "P_Button");
    buttons.bounds = {0, kTitleHeight + kAddressHeight + kOptionsHeight, kClientWidth, kButtonHeight};
    button("Btn_Cancel", 124, 6, 104, 28, &buttons);
    button("Btn_Update", kEditLeft, 6, 3 * kEditPitch + kEditWidth, 28, &buttons);
    // Last in the Tab order: a look before the update, not a step of it.
    button("Btn_Memory_Map", 16, 6, 100, 28, &buttons);
    return true;
}

void TFBoot::Set_Lang() {
    applyTexts(kTexts);
    CB_Update_Options.items.clear();
    // Refilling the list resets the choice to the first option; FormShow restores the kept choice
    // after calling this.
    for (int i = 0; i < 3; ++i) CB_Update_Options.items.push_back(text(TxtOptionFirst + i));
    CB_Update_Options.itemIndex = 0;
}

void TFBoot::FormShow() {
    // 1. Texts; 2. the address and option panels stacked under the title.
    Set_Lang();
    P_Title.bounds.top = 0;
    P_IP_Address.bounds.top = P_Title.bounds.top + kTitleHeight;
    P_Options.bounds.top = P_IP_Address.bounds.top + kAddressHeight;
    P_Button.bounds.top = P_Options.bounds.top + kOptionsHeight;
    for (form::Control* p : {&P_Title, &P_IP_Address, &P_Options, &P_Button}) p->visible = true;
    clientWidth = kClientWidth;
    clientHeight = kTitleHeight + kAddressHeight + kOptionsHeight + kButtonHeight;
    // 3. The last address used, when it is one.
    std::array<std::string, 4> parts;
    // When the stored address fails the check, the edits keep their current text.
    if (shell::Check_IP_Address(shell().state.Last_IP_Address, parts))
        for (std::size_t i = 0; i < parts.size(); ++i) E_IP[i]->text = parts[i];
    // 4. The kept choices; the focus on the first octet.
    const int option = shell().state.Boot_Update_Option;
    // A stored option outside 0 to 2 falls back to the first option.
    CB_Update_Options.itemIndex = option >= 0 && option < 3 ? option : 0;
    CB_Update_Option_Read_Back.checked = shell().state.Boot_Read_Back;
    focusControl = E_IP[0]->name();
}

void TFBoot::E_IPKeyPress(const form::Control& sender, char32_t& key) {
    if (key != U'.') return;
    key = 0; // a "." moves on to the next octet and never enters an edit
    // In the fourth edit there is no next edit, so the dot is dropped and the focus stays where it
    // is.
    for (std::size_t i = 0; i + 1 < E_IP.size(); ++i)
        if (&sender == E_IP[i]) focusRequest = E_IP[i + 1]->name();
}

std::string TFBoot::ipAddress() const {
    // The parts are joined as typed and unchecked, so four empty edits give "...".
    return E_IP[0]->text + "." + E_IP[1]->text + "." + E_IP[2]->text + "." + E_IP[3]->text;
}

fs::path TFBoot::updaterProgram() const {
    // Installed, the updater is beside the program, its operation file in the data folder.
    return shell().state.Executable_Folder / (std::string("Ethernet_Update") + platform::Executable_Suffix);
}

fs::path TFBoot::updateFile() const { return shell().state.Program_Folder / Update_File_Name; }

void TFBoot::Btn_CancelClick() {
    // Cancel is ignored while a step runs, so the modal result stays unset.
    if (!working_) modalResult = form::ModalResult::Cancel;
}

void TFBoot::setWorking(bool on) {
    working_ = on;
    locked = on;
    busy = on;
}

void TFBoot::background(std::function<void()> work, std::function<void()> done) {
    // Without a dispatcher, the work and its completion run inline on the caller's thread, and
    // changed() is not called.
    if (!dispatcher_) {
        work();
        done();
        return;
    }
    // When startUpdater runs from the ping's completion, this join waits for the ping's worker to
    // return after posting.
    if (worker_.joinable()) worker_.join(); // the previous work has delivered its outcome
    worker_ = std::thread([this, alive = lifetime_.watch(), work = std::move(work), done = std::move(done)]() mutable {
        work();
        // The completion runs through the dispatcher and is followed by changed().
        form::postWhileAlive(*dispatcher_, std::move(alive), [this, done = std::move(done)] {
            done();
            changed();
        });
    });
}

void TFBoot::Btn_Memory_MapClick() {
    // Nothing happens when there is no memory-map window.
    if (!FMemoryMap) return;
    // The image as Step 5 compiled it, compiled again in memory.
    const auto result = image::Compile_Image(shell().state.Active_Project_Folder);
    if (!result.ok()) {
        shell().dialogs.error(result.error);
        return;
    }
    FMemoryMap->Show_Map(image::Memory_Map(*result.image));
    shell().dialogs.showModal(*FMemoryMap);
}

void TFBoot::Btn_UpdateClick() {
    if (working_) return;
    // 1. Is the device there? The window stays painted and shows that it checks.
    const std::string host = ipAddress();
    setWorking(true);
    // The result is shared by the work, which fills it on the worker thread, and by the
    // completion, which reads it afterwards.
    auto result = std::make_shared<PingResult>();
    background([this, host, result] { *result = Send_Ping(*echo_, host); },
               [this, host, result] { pingDone(host, *result); });
}

void TFBoot::pingDone(const std::string& host, const PingResult& result) {
    lastPing = result;
    if (!result.reachable()) {
        setWorking(false);
        // No answer gives a warning. A failing echo client gives an error: the check-address text,
        // then a line break and the client's reason with a full stop.
        if (result.state == ReplyState::No_Answer) shell().dialogs.warning(text(TxtDeviceNotFound));
        else shell().dialogs.error(text(TxtCheckAddress) + (result.error.empty() ? "" : "\n" + result.error + "."));
        return;
    }
    // 2. Reachable: keep the address and the choices, write the operation file, run the updater.
    shell::ShellState& st = shell().state;
    st.Last_IP_Address = host;
    // An unselected list (-1) is stored as option 0.
    st.Boot_Update_Option = CB_Update_Options.itemIndex >= 0 ? CB_Update_Options.itemIndex : 0;
    st.Boot_Read_Back = CB_Update_Option_Read_Back.checked;
    UpdateRequest request{host, st.Boot_Update_Option, st.Boot_Read_Back, st.Master_Folder, st.Active_Project_Folder};
    // The configuration goes only as the pair of one compile.
    if (request.option != Option_Firmware) {
        if (std::string why = image::Check_Bank_Files(st.Active_Project_Folder); !why.empty()) {
            setWorking(false);
            shell().dialogs.error(why + ".\nThe update was not started.");
            return;
        }
    }
    // The file is written before the updater program is looked for, so a missing updater still
    // leaves a fresh operation file behind.
    if (std::string why = Write_Update_File(updateFile(), request); !why.empty()) {
        setWorking(false);
        shell().dialogs.error("The operation file \"" + updateFile().string() + "\" cannot be written: " + why +
                              ".\nThe update was not started.");
        return;
    }
    startUpdater();
}

void TFBoot::startUpdater() {
    const fs::path program = updaterProgram();
    std::error_code ec;
    // A failed status query counts as missing, reported through the error code rather than an
    // exception.
    if (!fs::is_regular_file(program, ec)) {
        setWorking(false);
        shell().dialogs.error("The updater program \"" + program.string() + "\" is missing.\nThe update was not started.");
        return;
    }
    // Every file the operation file names is there, as the updater reads it;
    // else the updater would start only to send nothing.
    if (const PlanRead read = Read_Update_File(updateFile()); !read.plan) {
        setWorking(false);
        std::string message = read.error;
        const fs::path firmware = shell().state.Master_Folder / Firmware_File_Name;
        // If the option is not configuration alone and the firmware image is missing from the
        // master folder, the message names that file and points to the configuration-only option
        // instead.
        if (CB_Update_Options.itemIndex != Option_Configuration && !fs::exists(firmware, ec))
            message = "The firmware image \"" + firmware.string() + "\" is missing: it comes from the maker of the converter." +
                      "\nThe option \"" + text(TxtOptionFirst + Option_Configuration) +
                      "\" writes the configuration alone.";
        shell().dialogs.error(message + "\nThe update was not started.");
        return;
    }
    struct Ending {
        platform::WaitOutcome outcome = platform::WaitOutcome::NotStarted;
        int signal = 0;
    };
    // Shared so that the worker writes the outcome and signal and the completion reads them
    // afterwards.
    auto ending = std::make_shared<Ending>();
    background([this, program, ending] { ending->outcome = startProgram(program, &ending->signal); },
               [this, program, ending] {
                   // The window is unlocked whatever the outcome. Outcomes other than the two
                   // checked below, a normal end included, show nothing here.
                   setWorking(false);
                   if (ending->outcome == platform::WaitOutcome::NotStarted)
                       shell().dialogs.error("The updater program \"" + program.string() + "\" cannot be started.");
                   // Ended by a signal, the updater could not say how far it got.
                   else if (ending->outcome == platform::WaitOutcome::Ended && ending->signal != 0)
                       shell().dialogs.error("The updater was ended by " + platform::signalText(ending->signal) +
                                             " before it reported.\nThe converter may hold a partial update: "
                                             "run the update again.");
               });
}

} // namespace tessarel::update
