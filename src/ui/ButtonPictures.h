#pragma once
// The program's own pictures for buttons: one set in one style, drawn once at
// one size (Button_Picture_Size) the first time a picture is asked for, and
// kept for the program's life.
#include <QIcon>
#include <QPixmap>
#include <QSize>

#include <string_view>

namespace tessarel::ui {

inline constexpr int Button_Picture_Size = 24;

// The picture of a symbolic name ("new", "open", "parameters", "topics",
// "network", "update", "information", "options", "close"); a null icon for a
// name the set does not have.
QIcon Button_Picture(std::string_view name);

// The tool's own mark, and its padlock pictures (closed: something is
// encrypted), drawn at any size.
QPixmap Draw_Logo(QSize size);
QPixmap Draw_Padlock(QSize size, bool closed);

} // namespace tessarel::ui
