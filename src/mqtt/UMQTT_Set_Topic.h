#pragma once
// The topic window of Step 3: the publish table of the project, saved as
// "MQTT_Set_Topic.xml"; the subscribe table is carried unchanged.
#include "mqtt/TopicFile.h"
#include "mqtt/UTopicTemplate.h"
#include "shell/Window.h"

namespace tessarel::mqtt {

class TFMQTT_Set_Topic : public shell::Window {
public:
    TFMQTT_Set_Topic(shell::Shell& shell, TFTopicTemplate& topicTemplate);

    // Loads the window from the project's files. False, after an error box
    // naming the file, when the topic file cannot be loaded: the window is
    // then not to be shown, so the file is never overwritten by a partial table.
    bool FormShow();
    void Set_Lang() override;
    bool Controllo_dati();
    void Btn_OKClick();
    void Btn_CancelClick();
    void Btn_DelRowClick();
    void Btn_InsRowClick();
    void Btn_CopyRowClick();
    void Btn_PasteRowClick();
    void ACG_MQTT_KeyPress(form::Grid& grid, char32_t& key);
    void ACG_MQTT_DblClickCell(form::Grid& grid, int col, int row);
    void Show_Form_Topic(form::Grid& grid, int row, int col);

    // The tables as the grids hold them, and the reverse (rows beyond a
    // table's capacity are left out).
    TopicData tableData() const;
    void showData(const TopicData& data);

    int Working_Mode = 0;
    bool Do_Copy_Pub = false;
    bool Do_Copy_Sub = false;

    form::Control& PageControl;
    form::Control& TS_Publish;
    form::Control& TS_Subscribe;
    form::Grid& ACG_Pub;
    form::Grid& ACG_Sub;
    form::Control& Btn_OK;
    form::Control& Btn_Cancel;
    form::Control& Btn_DelRow;
    form::Control& Btn_InsRow;
    form::Control& Btn_CopyRow;
    form::Control& Btn_PasteRow;
    form::Control& CB_Allow_CR_LF;

private:
    form::Grid& activeGrid();
    TFTopicTemplate& template_;
};

} // namespace tessarel::mqtt
