/*
 * Takes one delayed picture of a window when the environment asks for it, then ends the process
 * with 0 if the file was saved and 1 if not.
 */
#include "startup_screenshot.h"

#include <QCoreApplication>
#include <QImage>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>

namespace startup_screenshot {

void armFromEnvironment(QQuickWindow *window)
{
    const QString path = qEnvironmentVariable("VESK_CHAT_SCREENSHOT");
    if (path.isEmpty() || !window)
        return;
    bool ok = false;
    int delay = qEnvironmentVariableIntValue("VESK_CHAT_SCREENSHOT_DELAY_MS", &ok);
    // An unset, non-numeric or negative delay becomes 1500 ms; 0 is accepted.
    if (!ok || delay < 0)
        delay = 1500;
    // With the window as context, the callback is dropped if the window is destroyed first.
    QTimer::singleShot(delay, window, [window, path] {
        const QImage image = window->grabWindow();
        const bool saved = !image.isNull() && image.save(path, "PNG");
        std::fprintf(saved ? stdout : stderr, saved ? "Screenshot saved: %s\n" : "Screenshot failed: %s\n",
            qPrintable(path));
        std::fflush(saved ? stdout : stderr);
        QCoreApplication::exit(saved ? 0 : 1);
    });
}

} // namespace startup_screenshot
