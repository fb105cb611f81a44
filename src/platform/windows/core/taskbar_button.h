#pragma once

// The window's taskbar button: the overlay badge and flashing.
//
// The overlay lives in Explorer, not in the window: when Explorer restarts,
// every button is made anew and announced with the registered
// "TaskbarButtonCreated" message, and the badge must be set again. A badge
// set before the button exists fails; it is kept and applied then.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

namespace wincore {

// What the button needs from the shell; the real one is ITaskbarList3.
class TaskbarList
{
public:
    virtual ~TaskbarList() = default;
    virtual HRESULT setOverlayIcon(HWND window, HICON icon, const wchar_t *description) = 0;
};

// CoCreateInstance(CLSID_TaskbarList) and HrInit; `result` says why when it
// returns null. COM must be initialised on the calling thread.
std::unique_ptr<TaskbarList> createShellTaskbarList(HRESULT *result);

class TaskbarButton
{
public:
    using ListFactory = std::function<std::unique_ptr<TaskbarList>(HRESULT *)>;
    using FlashFunction = std::function<BOOL(const FLASHWINFO &)>;

    explicit TaskbarButton(
        HWND window, ListFactory makeList = createShellTaskbarList, FlashFunction flash = defaultFlash);
    ~TaskbarButton();
    TaskbarButton(const TaskbarButton &) = delete;
    TaskbarButton &operator=(const TaskbarButton &) = delete;

    // RegisterWindowMessageW("TaskbarButtonCreated").
    static UINT buttonCreatedMessage();

    // Shows the icon file at `iconPath` as the badge. The icon is loaded at
    // the system's small-icon size for the window's DPI. The result is the
    // shell's (or the icon loading's); a failure keeps the badge to apply
    // when the button is made anew.
    HRESULT setOverlay(const std::wstring &iconPath, const std::wstring &description);
    HRESULT clearOverlay();

    // Explorer made the button anew (the window received
    // buttonCreatedMessage()): a fresh shell object, and the badge again.
    HRESULT buttonCreated();
    // The window moved to a monitor of another DPI: the badge at the new size.
    HRESULT dpiChanged();

    // FLASHW_ALL | FLASHW_TIMERNOFG (15), five times, at the cursor blink rate.
    void flash();
    static FLASHWINFO flashInfo(HWND window);

    // The small-icon size for the window's DPI (16 at 100 %, 24 at 150 %...).
    int badgeSize() const;
    HICON badgeIcon() const { return m_icon; }

    static BOOL defaultFlash(const FLASHWINFO &info);

private:
    HRESULT apply();
    HRESULT loadIcon();

    HWND m_window;
    ListFactory m_makeList;
    FlashFunction m_flash;
    std::unique_ptr<TaskbarList> m_list;
    // What the badge should be; empty path: none.
    std::wstring m_iconPath;
    std::wstring m_description;
    HICON m_icon = nullptr;
    std::wstring m_loadedPath;
    int m_loadedSize = 0;
};

} // namespace wincore
