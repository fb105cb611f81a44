/*
 * Draws the unread badge through the COM taskbar object and flashes the window through a plain
 * Win32 call. The constructor obtains the COM object; if that fails, the overlay calls do nothing
 * while flash() still works. The last loaded icon is kept with its path, so repeated badges do not
 * read the file again.
 */
#include "platform/windows/win_taskbar.h"

#include <QWindow>
#include <shobjidl.h>
#include <windows.h>

struct WinTaskbar::Private
{
    // An owned COM reference, or null when the taskbar object is unavailable.
    ITaskbarList3 *list = nullptr;
    HICON icon = nullptr;
    QString iconPath;
};

WinTaskbar::WinTaskbar()
    : d(new Private)
{
    // Needs COM to be initialised on the calling thread. HrInit() must succeed before other
    // methods of the interface are used, so an object that fails it is released at once.
    if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
            reinterpret_cast<void **>(&d->list)))) {
        if (FAILED(d->list->HrInit())) {
            d->list->Release();
            d->list = nullptr;
        }
    }
}

WinTaskbar::~WinTaskbar()
{
    if (d->icon)
        DestroyIcon(d->icon);
    if (d->list)
        d->list->Release();
    delete d;
}

void WinTaskbar::setOverlay(QWindow *window, const QString &iconPath, const QString &description, int)
{
    if (!d->list || !window)
        return;
    // Reloads only for a new path, or when no icon is held because an earlier load failed.
    if (!d->icon || d->iconPath != iconPath) {
        if (d->icon)
            DestroyIcon(d->icon);
        d->icon = static_cast<HICON>(LoadImageW(
            nullptr, reinterpret_cast<LPCWSTR>(iconPath.utf16()), IMAGE_ICON, 16, 16, LR_LOADFROMFILE));
        d->iconPath = iconPath;
    }
    d->list->SetOverlayIcon(
        reinterpret_cast<HWND>(window->winId()), d->icon, reinterpret_cast<LPCWSTR>(description.utf16()));
}

void WinTaskbar::clearOverlay(QWindow *window)
{
    // A null icon is how the interface removes an overlay; the cached icon stays for the next
    // setOverlay().
    if (d->list && window)
        d->list->SetOverlayIcon(reinterpret_cast<HWND>(window->winId()), nullptr, nullptr);
}

void WinTaskbar::flash(QWindow *window)
{
    if (!window)
        return;
    FLASHWINFO info {};
    info.cbSize = sizeof(info);
    info.hwnd = reinterpret_cast<HWND>(window->winId());
    info.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG; // 15: caption and button until foreground
    info.uCount = 5;
    info.dwTimeout = 0; // the cursor blink rate
    FlashWindowEx(&info);
}
