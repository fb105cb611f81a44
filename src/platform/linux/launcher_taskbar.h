#pragma once

#include "platform/taskbar.h"

// Linux launchers (GNOME dock, KDE task manager, Plank...) show a count badge
// announced with the LauncherEntry D-Bus signal; flashing is the window's
// urgency hint.
class LauncherTaskbar final : public Taskbar
{
public:
    explicit LauncherTaskbar(QString desktopFileName);

    void setOverlay(QWindow *window, const QString &iconPath, const QString &description, int count) override;
    void clearOverlay(QWindow *window) override;
    void flash(QWindow *window) override;

private:
    void sendUpdate(int count);

    QString m_appUri;
};
