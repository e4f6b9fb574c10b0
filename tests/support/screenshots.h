#pragma once
// Screenshots of windows and dialogs. Tests named DISABLED_Screenshot* take them; the test
// "Screenshot.UnderXvfb" runs all of them again on a virtual X display (xvfb-run), where the
// pictures show what a user sees. They land in <build>/screenshots/<name>.png.

#include "intake/pipelinetest.h"

#include <QDir>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

namespace tarvex::test {

inline QString ScreenshotFolder()
{
    return QStringLiteral(TARVEX_BINARY_DIR "/screenshots");
}

// Shows the widget, lets it paint and saves what it shows.
inline void SaveScreenshot(QWidget& widget, const QString& name)
{
    QDir().mkpath(ScreenshotFolder());
    widget.show();
    widget.raise();
    PumpUntil([] { return false; }, 200);
    ASSERT_TRUE(widget.grab().toImage().save(ScreenshotFolder() + "/" + name + ".png"))
        << name.toStdString();
}

} // namespace tarvex::test
