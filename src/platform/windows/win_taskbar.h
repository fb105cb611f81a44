/*
 * Declares the Windows taskbar backend, whose COM pointer and icon handle sit behind a private
 * struct to keep Windows headers out.
 */
#pragma once

#include "platform/taskbar.h"

// The Windows taskbar: ITaskbarList3 overlay icon and FlashWindowEx.
class WinTaskbar final : public Taskbar
{
public:
    WinTaskbar();
    ~WinTaskbar() override;

    void setOverlay(QWindow *window, const QString &iconPath, const QString &description, int count) override;
    void clearOverlay(QWindow *window) override;
    void flash(QWindow *window) override;

private:
    struct Private;
    // Owned: created in the constructor and deleted in the destructor.
    Private *d;
};
