#pragma once
// TESSAREL_SCREENSHOTS=<folder> keeps a picture of a window, "<name>.png",
// for a look by eye.
#include <QString>
#include <QWidget>

namespace tessarel::test {

inline void keepScreenshot(QWidget& view, const QString& name) {
    if (const QString shots = qEnvironmentVariable("TESSAREL_SCREENSHOTS"); !shots.isEmpty())
        view.grab().save(shots + "/" + name + ".png");
}

} // namespace tessarel::test
