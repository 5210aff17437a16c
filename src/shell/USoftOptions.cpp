/*
 * The options window: a paged picker of language files, the internet and update switches with a
 * manual version check, and two table settings. Controls are built by buildControls during member
 * initialisation and then bound by name to the reference members. The window works on copies:
 * checkbox states and Language_In_Use reach the shell state only in Btn_OKClick, although a chosen
 * language's table is loaded at once so this and the main window redraw in it. The manual check
 * runs through checker_ and answers through a callback, cancelled when the window closes.
 */
#include "shell/USoftOptions.h"

#include "platform/Files.h"
#include "shell/Text.h"
#include "shell/UTessareleFirmWare.h"

#include <algorithm>

namespace tessarel::shell {

namespace {
enum Txt {
    TxtSelectedLanguage = 304,
    TxtPage = 305,
    TxtPageOf = 306,
    TxtNewVersion = 314,
    TxtNoUpdate = 315,
    TxtAskLanguage = 316,
    TxtAskLanguageTo = 317,
    TxtAskLanguageEnd = 318,
};

constexpr ControlText kTexts[] = {
    {"", 300},
    {"L_SW_Desc", 301},
    {"TS_Language", 302},
    {"TS_Con_Options", 303},
    {"TS_Soft_Settings", 319},
    {"Btn_Prev", 307},
    {"Btn_Next", 308},
    {"CB_En_Con", 309},
    {"CB_Update", 310},
    {"Btn_Check_Update", 311},
    {"Btn_OK", 312},
    {"Btn_Cancel", 313},
    {"CB_Soft_Set_Jump_Table", 320},
    {"CB_DoubleClick_Auto_Size", 321},
};

constexpr int kSlots = 6;
constexpr int kSlotsPerColumn = 3;
constexpr int kColumnLefts[] = {16, 256};
constexpr int kFirstSlotTop = 34, kSlotPitch = 54, kFlagSize = 48;
constexpr std::string_view kLanguageExtension = ".lng";
constexpr std::string_view kDefaultFlag = "DefaultFlag.bmp";

// Dereferences the lookup at once, relying on buildControls having added a control of that name.
form::Control& found(form::Form& f, const char* name) { return *f.find(name); }

// The file `name` in `folder`, its letter case disregarded; empty when none.
std::filesystem::path findNoCase(const std::filesystem::path& folder, std::string_view name) {
    // The exact spelling is tried first and the listing is scanned only when it fails; the first
    // case-insensitive match in listing order wins. Errors from the file check are absorbed by ec
    // and count as not found.
    std::error_code ec;
    if (std::filesystem::is_regular_file(folder / name, ec)) return folder / name;
    for (const auto& file : platform::listReadableFiles(folder))
        if (equalsNoCase(file, name)) return folder / file;
    return {};
}
} // namespace

// built_ is declared before the control references, so buildControls runs first and each found()
// call below finds its control.
TFSoftOptions::TFSoftOptions(Shell& s, TFTessareleFirmWare& main, platform::UrlOpener* browser,
                             form::Dispatcher* dispatcher)
    : Window("TFSoftOptions", s),
      built_(buildControls()),
      PC_Options(found(*this, "PC_Options")),
      TS_Language(found(*this, "TS_Language")),
      TS_Con_Options(found(*this, "TS_Con_Options")),
      TS_Soft_Settings(found(*this, "TS_Soft_Settings")),
      L_Sel_Lang(found(*this, "L_Sel_Lang")),
      L_Page_Lang(found(*this, "L_Page_Lang")),
      Btn_Prev(found(*this, "Btn_Prev")),
      Btn_Next(found(*this, "Btn_Next")),
      CB_En_Con(found(*this, "CB_En_Con")),
      CB_Update(found(*this, "CB_Update")),
      Btn_Check_Update(found(*this, "Btn_Check_Update")),
      LL_Check_Update(found(*this, "LL_Check_Update")),
      CB_Soft_Set_Jump_Table(found(*this, "CB_Soft_Set_Jump_Table")),
      CB_DoubleClick_Auto_Size(found(*this, "CB_DoubleClick_Auto_Size")),
      Btn_OK(found(*this, "Btn_OK")),
      Btn_Cancel(found(*this, "Btn_Cancel")),
      main_(main),
      browser_(browser),
      checker_(dispatcher) {
    clientWidth = 509;
    clientHeight = 373;
    border = form::Border::Fixed;
    centered = true;
    defaultButton = Btn_OK.name();
    focusControl = Btn_OK.name();

    // Both the flag and the name of a slot call LangClick with the control itself; LangClick maps
    // it back to the slot index.
    for (int i = 0; i < kSlots; ++i) {
        for (form::Control* c : {I_L[i], L_L[i]}) {
            c->clickable = true;
            c->onClick = [this, c] { LangClick(*c); };
        }
    }
    // Both paging buttons share Btn_NextClick, which tells them apart by the sender's address.
    Btn_Prev.onClick = [this] { Btn_NextClick(Btn_Prev); };
    Btn_Next.onClick = [this] { Btn_NextClick(Btn_Next); };
    for (form::Control* c : {&CB_En_Con, &CB_Update, &CB_Soft_Set_Jump_Table, &CB_DoubleClick_Auto_Size})
        c->onClick = [this] { Update_CheckBox(); };
    Btn_Check_Update.onClick = [this] { Btn_Check_UpdateClick(); };
    LL_Check_Update.onClick = [this] { LL_Check_UpdateLinkClick(); };
    LL_Check_Update.visible = false;
    Btn_OK.onClick = [this] { Btn_OKClick(); };
    setCancel(Btn_Cancel, [this] { Btn_CancelClick(); });
    onShow = [this] { FormShow(); };
    // A check still under way when the window closes is dropped.
    onClose = [this] {
        // Cancelling first keeps the callback from touching the window after it has closed;
        // Update_CheckBox then re-enables the check button.
        checker_.cancel();
        busy = false;
        Update_CheckBox();
    };
    // Runs last, once every control and handler is in place, since Set_Lang writes captions on the
    // bound controls.
    FormCreate();
}

bool TFSoftOptions::buildControls() {
    addTitlePanel(8, 4, 44);
    form::Control& pc = add(form::Kind::PageControl, "PC_Options");
    pc.bounds = {8, 64, 493, 262};
    form::Control& lang = add(form::Kind::TabPage, "TS_Language", &pc);
    form::Control& con = add(form::Kind::TabPage, "TS_Con_Options", &pc);
    form::Control& soft = add(form::Kind::TabPage, "TS_Soft_Settings", &pc);

    label("L_Sel_Lang", 12, 10, &lang);
    for (int i = 0; i < kSlots; ++i) {
        // Slots fill each column top to bottom: slot index 4 lies in column 4 / 3 = 1, left 256,
        // at row 4 % 3 = 1, top 34 + 54 = 88; its label sits 56 pixels to the right and 16 lower.
        const int left = kColumnLefts[i / kSlotsPerColumn];
        const int top = kFirstSlotTop + (i % kSlotsPerColumn) * kSlotPitch;
        const std::string n = std::to_string(i + 1);
        I_L[i] = &add(form::Kind::Image, "I_L" + n, &lang);
        I_L[i]->bounds = {left, top, kFlagSize, kFlagSize};
        L_L[i] = &label("L_L" + n, left + kFlagSize + 8, top + 16, &lang);
    }
    label("L_Page_Lang", 12, 206, &lang);
    button("Btn_Prev", 290, 200, 90, 26, &lang);
    button("Btn_Next", 386, 200, 90, 26, &lang);

    add(form::Kind::CheckBox, "CB_En_Con", &con).bounds = {16, 16, 450, 20};
    add(form::Kind::CheckBox, "CB_Update", &con).bounds = {36, 44, 430, 20};
    button("Btn_Check_Update", 16, 80, 210, 28, &con);
    add(form::Kind::LinkLabel, "LL_Check_Update", &con).bounds = {16, 124, 0, 0};

    add(form::Kind::CheckBox, "CB_Soft_Set_Jump_Table", &soft).bounds = {16, 16, 460, 20};
    add(form::Kind::CheckBox, "CB_DoubleClick_Auto_Size", &soft).bounds = {16, 44, 460, 20};

    button("Btn_OK", 329, 336, 84, 28);
    button("Btn_Cancel", 417, 336, 84, 28);
    return true;
}

void TFSoftOptions::FormCreate() {
    SL_Languages.clear();
    L_SW_Code->caption = std::string(Software_Code);
    Set_Lang();
}

void TFSoftOptions::Set_Lang() {
    applyTexts(kTexts);
    Update_Lang_Page(Show_Page);
    // A result already on screen is rendered again so its text follows the new language too.
    if (LL_Check_Update.visible) showCheckResult();
}

void TFSoftOptions::FormShow() {
    // Any check left from an earlier showing is dropped and its answer forgotten, so each showing
    // starts with the link hidden.
    checker_.cancel();
    busy = false;
    // Language, list and checkboxes are reloaded from the shell state on every showing, which
    // discards choices from a cancelled visit.
    Language_In_Use = shell().state.Language_Name;
    Create_Lang_List();
    LL_Check_Update.visible = false;
    checkResult_.reset();
    PC_Options.activePage = 0;
    const ShellState& st = shell().state;
    CB_En_Con.checked = st.enable_internet;
    CB_Update.checked = st.enable_update;
    CB_Soft_Set_Jump_Table.checked = st.enable_jump_field_tables;
    CB_DoubleClick_Auto_Size.checked = st.Double_Click_Auto_Size;
    Update_CheckBox();
}

void TFSoftOptions::Create_Lang_List() {
    SL_Languages.clear();
    for (auto& name : platform::listReadableFiles(shell().state.Language_Folder)) {
        // "*.lng", the extension in any letter case; a bare ".lng" names no language.
        if (name.size() > kLanguageExtension.size() &&
            equalsNoCase(std::string_view(name).substr(name.size() - kLanguageExtension.size()), kLanguageExtension))
            SL_Languages.push_back(std::move(name));
    }
    // Names are ordered case-insensitively, with a case-sensitive tie-break so that names
    // differing only in case, such as "it.lng" and "IT.lng", still form a strict order for
    // std::sort.
    std::sort(SL_Languages.begin(), SL_Languages.end(), [](const std::string& a, const std::string& b) {
        if (lessNoCase(a, b)) return true;
        return !lessNoCase(b, a) && a < b; // names equal but for case: a fixed order
    });
    // A rebuilt list always starts again at page 1.
    Show_Page = 1;
    Update_Lang_Page(Show_Page);
}

// Rounds up: 7 files give (7 + 5) / 6 = 2 pages, 6 give 1, none give 0.
int TFSoftOptions::pageCount() const { return (static_cast<int>(SL_Languages.size()) + kSlots - 1) / kSlots; }

void TFSoftOptions::Update_Lang_Page(int page) {
    const int n = static_cast<int>(SL_Languages.size());
    const int pages = pageCount();
    L_Sel_Lang.caption = text(TxtSelectedLanguage) + Language_In_Use;
    L_Page_Lang.caption = text(TxtPage) + std::to_string(page) + text(TxtPageOf) + std::to_string(pages);
    Btn_Prev.visible = page != 1;
    // Hidden also with no language at all (page 1 of 0), where it could not move.
    Btn_Next.visible = page < pages;
    // With 7 files on page 2, first is 6 and shown is clamp(1, 0, 6) = 1, so only slot 0 is filled
    // and the other five are hidden.
    const int first = kSlots * (page - 1);
    const int shown = std::clamp(n - first, 0, kSlots);
    const auto& folder = shell().state.Language_Folder;
    for (int i = 0; i < kSlots; ++i) {
        form::Control& picture = *I_L[i];
        form::Control& name = *L_L[i];
        if (i >= shown) {
            picture.visible = name.visible = false;
            continue;
        }
        const std::string& file = SL_Languages[static_cast<std::size_t>(first + i)];
        // Drops the four-character extension, so "Italiano.LNG" shows as "Italiano".
        name.caption = file.substr(0, file.size() - kLanguageExtension.size());
        name.visible = true;
        // The flag is the language name plus ".bmp" in any letter case, else the default flag;
        // when neither exists the picture is hidden.
        std::filesystem::path flag = findNoCase(folder, name.caption + ".bmp");
        if (flag.empty()) flag = findNoCase(folder, kDefaultFlag);
        picture.pictureFile = flag.string();
        picture.visible = !flag.empty();
    }
}

void TFSoftOptions::Btn_NextClick(const form::Control& sender) {
    // Next moves only while another page exists and Prev only above page 1: with 2 pages and
    // Show_Page 2, Next leaves it at 2.
    if (&sender == &Btn_Next && pageCount() >= Show_Page + 1) ++Show_Page;
    if (&sender == &Btn_Prev && Show_Page - 1 > 0) --Show_Page;
    Update_Lang_Page(Show_Page);
}

void TFSoftOptions::LangClick(const form::Control& sender) {
    int slot = -1;
    for (int i = 0; i < kSlots; ++i)
        if (&sender == I_L[i] || &sender == L_L[i]) slot = i;
    const std::size_t entry = static_cast<std::size_t>(kSlots * (Show_Page - 1) + slot);
    // Clicks on a slot past the end of the list, or from an unknown control, are ignored.
    if (slot < 0 || entry >= SL_Languages.size()) return;
    const std::string& file = SL_Languages[entry];
    const std::string name = file.substr(0, file.size() - kLanguageExtension.size());

    if (!shell().dialogs.askYesNo(form::MessageKind::Confirmation, text(TxtAskLanguage) + Language_In_Use +
                                                                       text(TxtAskLanguageTo) + name +
                                                                       text(TxtAskLanguageEnd)))
        return;
    Language_In_Use = name;
    // The table is loaded for the chosen language; the setting changes only on OK.
    ShellState& st = shell().state;
    // Moving the saved value back restores the stored setting exactly, so Cancel leaves it naming
    // the old language even though its table is already loaded.
    std::string saved = st.Language_Name;
    st.Language_Name = name;
    shell().Language_Table.Load_Language(st.Language_Folder, st.Language_Name);
    st.Language_Name = std::move(saved);
    // Change_Language redraws the main window and every window registered with it, so the new
    // texts show everywhere before OK.
    main_.Change_Language();
    L_Sel_Lang.caption = text(TxtSelectedLanguage) + Language_In_Use;
}

void TFSoftOptions::Update_CheckBox() {
    // The update box depends on the connection box, and the check button needs both checked plus
    // no check under way; clearing the connection box thus disables both.
    CB_Update.enabled = CB_En_Con.checked;
    Btn_Check_Update.enabled = CB_Update.enabled && CB_Update.checked && !checker_.running();
}

void TFSoftOptions::Btn_Check_UpdateClick() {
    if (checker_.running()) return;
    // The window stays usable while the site is asked; the answer arrives later.
    busy = true;
    // The callback clears busy, keeps the answer for later language changes, shows the link and
    // re-enables the check button.
    checker_.start(shell().state.Vendor_Site, [this](bool newer) {
        busy = false;
        checkResult_ = newer;
        showCheckResult();
        LL_Check_Update.visible = true;
        Update_CheckBox();
        changed();
    });
    // Called after start so the button is disabled while checker_ reports the check as running.
    Update_CheckBox();
}

void TFSoftOptions::showCheckResult() {
    // With no answer yet, the text for no update is used.
    const bool newer = checkResult_.value_or(false);
    LL_Check_Update.caption = text(newer ? TxtNewVersion : TxtNoUpdate);
    LL_Check_Update.clickable = newer; // a link to the download page only when there is something to fetch
}

void TFSoftOptions::LL_Check_UpdateLinkClick() {
    // Nothing opens when no newer version was found or no browser was given.
    if (LL_Check_Update.clickable && browser_) browser_->openUrl(vendorDownloadPageUrl(shell().state.Vendor_Site));
}

void TFSoftOptions::Btn_OKClick() {
    ShellState& st = shell().state;
    // Only here do the window's choices reach the shell state; Cancel leaves it as it was, apart
    // from the language table already loaded in LangClick.
    st.Language_Name = Language_In_Use;
    st.enable_internet = CB_En_Con.checked;
    st.enable_update = CB_Update.checked; // also while disabled
    // The main window sets its update timer from these once the window closes with OK.
    st.enable_jump_field_tables = CB_Soft_Set_Jump_Table.checked;
    st.Double_Click_Auto_Size = CB_DoubleClick_Auto_Size.checked;
    modalResult = form::ModalResult::OK;
}

void TFSoftOptions::Btn_CancelClick() { modalResult = form::ModalResult::Cancel; }

} // namespace tessarel::shell
