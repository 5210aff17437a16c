#pragma once
// The template window: edits one cell of the topic table in a multi-line
// editor and lists the keywords that fit the cell.
#include "shell/Window.h"

#include <string>

namespace tessarel::mqtt {

class TFTopicTemplate : public shell::Window {
public:
    explicit TFTopicTemplate(shell::Shell& shell);

    // Inputs set before showing.
    bool TopicTemplate = false; // the cell is in the Template column of the publish table
    int Working_Mode = 0;
    int Pub_Sub = 0;            // 0 publish, 1 subscribe

    void FormShow();
    void Set_Lang() override;
    void Laod_Keywords();
    void Btn_OKClick();
    void Btn_CancelClick();

    // The cell's text into the editor, and the editor's text as the cell
    // keeps it: every line break CR LF.
    void setCellText(const std::string& text);
    std::string cellText() const;

    form::Control& RE_TopicTemplate;
    form::Control& L_List_Keywords;
    form::Grid& ASG_Keywords;
    form::Control& Btn_OK;
    form::Control& Btn_Cancel;
};

} // namespace tessarel::mqtt
