#pragma once

#include <QString>

class QWindow;

// The taskbar facility: an overlay badge on the application's taskbar button
// and flashing of that button.
class Taskbar
{
public:
    virtual ~Taskbar() = default;
    // Shows `iconPath` over the taskbar button; `description` is its
    // accessibility text. `count` is the unread total it stands for, used by
    // platforms whose launchers draw a number instead of an icon.
    virtual void setOverlay(
        QWindow *window, const QString &iconPath, const QString &description, int count) = 0;
    virtual void clearOverlay(QWindow *window) = 0;
    // Draws attention to the window until it comes to the foreground.
    virtual void flash(QWindow *window) = 0;
};

#include <memory>

// The backend of the running platform.
std::unique_ptr<Taskbar> createPlatformTaskbar();
