#include "form/TextMetrics.h"

namespace tessarel::form {

namespace {
TextWidthFn& measure() {
    static TextWidthFn fn;
    return fn;
}
} // namespace

void setTextWidthMeasure(TextWidthFn fn) { measure() = std::move(fn); }

int textWidth(std::string_view text) {
    if (measure()) return measure()(text);
    // Code points of UTF-8 text at an average of 7 pixels (11-pixel font).
    int chars = 0;
    for (unsigned char ch : text)
        if ((ch & 0xC0) != 0x80) ++chars;
    return chars * 7;
}

} // namespace tessarel::form
