#pragma once

#include "platform/notifier.h"

#include <memory>

namespace wincore {
class NotificationArea;
}

// Windows notifications over the Win32 core's NotificationArea
// (Shell_NotifyIconW, shown as toasts under the executable's product name).
class ShellNotifier final : public Notifier
{
    Q_OBJECT
public:
    explicit ShellNotifier(QObject *parent = nullptr);
    ~ShellNotifier() override;

    // Balloon notifications need no start-menu shortcut: `shortcutPolicy`
    // has nothing to create.
    void setup(const QString &appName, const QString &shortcutPolicy) override;
    bool isReady() const override;
    void show(const DesktopNotification &notification) override;

private:
    std::unique_ptr<wincore::NotificationArea> m_area;
    void *m_icon = nullptr;
};
