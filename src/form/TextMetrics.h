#pragma once
// Width of a text as the user interface draws it. The desktop program
// installs the toolkit's measure; without one, an average character width
// of the window font is used.
#include <functional>
#include <string_view>

namespace tessarel::form {

using TextWidthFn = std::function<int(std::string_view text)>;

// Installs the measure used by textWidth (empty: the built-in estimate).
void setTextWidthMeasure(TextWidthFn fn);
int textWidth(std::string_view text);

} // namespace tessarel::form
