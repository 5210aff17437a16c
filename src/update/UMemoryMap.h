#pragma once
// The memory map of the update window: how the compiled image fills the
// device, drawn, and what the compile leaves out.
#include "image/MemoryMap.h"
#include "shell/Window.h"

#include <filesystem>

namespace tessarel::update {

class TFMemoryMap : public shell::Window {
public:
    explicit TFMemoryMap(shell::Shell& shell);
    ~TFMemoryMap() override;

    void Set_Lang() override;
    // Takes the map to show: the picture goes to a file of this process.
    void Show_Map(const image::MemoryMap& map);
    void Btn_CloseClick();

    const std::filesystem::path& Picture_File() const { return pictureFile_; }

    form::Control& SB_Map;
    form::Control& IMG_Map;
    form::Control& L_Left_Out;
    form::Control& LB_Left_Out;
    form::Control& Btn_Close;

private:
    std::filesystem::path pictureFolder_; // owner-only, removed with the window
    std::filesystem::path pictureFile_;
};

} // namespace tessarel::update
