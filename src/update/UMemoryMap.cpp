/*
 * The memory-map window: a fixed 800 by 600 dialog with a scrolling picture, a list of what the
 * compile left out and a close button. The constructor creates a private temporary folder that
 * holds the picture file, and the destructor removes it. Show_Map renders the map as SVG and
 * writes it into that folder. It points the image at the file only when the write succeeded, and
 * it sizes the image from the height written in the SVG.
 */
#include "update/UMemoryMap.h"

#include "platform/Files.h"


namespace tessarel::update {

namespace {
enum Txt { TxtCaption = 1038, TxtLeftOut = 1040, TxtNothing = 1041, TxtClose = 1042 };
constexpr int kWidth = 800, kHeight = 600;
} // namespace

TFMemoryMap::TFMemoryMap(shell::Shell& s)
    : Window("TFMemoryMap", s),
      SB_Map(add(form::Kind::ScrollBox, "SB_Map")),
      IMG_Map(add(form::Kind::Image, "IMG_Map", &SB_Map)),
      L_Left_Out(label("L_Left_Out", 10, 452)),
      LB_Left_Out(add(form::Kind::ListBox, "LB_Left_Out")),
      Btn_Close(button("Btn_Close", kWidth - 114, kHeight - 38, 104, 28)),
      // In a folder of its own, made for this window and the user alone: a name
      // in the shared temporary folder could be taken first by another user.
      pictureFolder_(platform::createPrivateTemporaryFolder("tessarel-memory-map-")),
      pictureFile_(pictureFolder_.empty() ? std::filesystem::path() : pictureFolder_ / "memory-map.svg") {
    // The sizes are set after every control exists, and Set_Lang comes last so that the captions
    // are filled into controls already built.
    clientWidth = kWidth;
    clientHeight = kHeight;
    border = form::Border::Fixed;
    SB_Map.bounds = {10, 10, kWidth - 20, 430};
    IMG_Map.bounds = {0, 0, 760, 400};
    LB_Left_Out.bounds = {10, 472, kWidth - 20, 80};
    L_Left_Out.font.bold = true;
    defaultButton = Btn_Close.name();
    focusControl = Btn_Close.name();
    Btn_Close.onClick = [this] { Btn_CloseClick(); };
    Set_Lang();
}

TFMemoryMap::~TFMemoryMap() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!pictureFolder_.empty()) std::filesystem::remove_all(pictureFolder_, ec);
}

void TFMemoryMap::Set_Lang() {
    caption = text(TxtCaption);
    L_Left_Out.caption = text(TxtLeftOut);
    Btn_Close.caption = text(TxtClose);
}

void TFMemoryMap::Show_Map(const image::MemoryMap& map) {
    const std::string svg = image::Memory_Map_Svg(map);
    // Nothing is written when the private folder could not be made, since pictureFile_ is then
    // empty.
    const bool written = !pictureFile_.empty() &&
                         platform::writeFileAtomic(pictureFile_, svg, platform::kPrivateFileMode, pictureFolder_).empty();
    // On a failed write the image gets an empty name, so it never shows a file that this call did
    // not write.
    IMG_Map.pictureFile = written ? pictureFile_.string() : std::string();
    // The picture at its own size: 760 wide, as tall as its rows.
    const auto heightAt = svg.find("height=\"");
    // It reads the digits after the first `height="`, so `height="523"` gives 523. Without that
    // attribute the image keeps 400.
    const int height = heightAt == std::string::npos ? 400 : std::stoi(svg.substr(heightAt + 8));
    IMG_Map.bounds = {0, 0, 760, height};
    LB_Left_Out.items = map.leftOut;
    // An empty left-out list still shows one line, the text that nothing was left out.
    if (LB_Left_Out.items.empty()) LB_Left_Out.items.push_back(text(TxtNothing));
    // -1 leaves no item selected.
    LB_Left_Out.itemIndex = -1;
}

void TFMemoryMap::Btn_CloseClick() { modalResult = form::ModalResult::Cancel; }

} // namespace tessarel::update
