#pragma once

#include "platform/taskbar.h"

#include <QAbstractNativeEventFilter>
#include <memory>
#include <unordered_map>

namespace wincore {
class TaskbarButton;
}

// The Windows taskbar over the Win32 core's TaskbarButton. The window's own
// messages that matter to the badge (the button made anew by Explorer, a
// new DPI) reach the core through a native event filter.
class WinTaskbar final
    : public Taskbar
    , private QAbstractNativeEventFilter
{
public:
    WinTaskbar();
    ~WinTaskbar() override;

    void setOverlay(QWindow *window, const QString &iconPath, const QString &description, int count) override;
    void clearOverlay(QWindow *window) override;
    void flash(QWindow *window) override;

private:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    wincore::TaskbarButton *button(QWindow *window);

    std::unordered_map<void *, std::unique_ptr<wincore::TaskbarButton>> m_buttons;
};
