#pragma once

// Desktop notifications through Shell_NotifyIconW (version 4), which Windows
// 10 and later turn into toasts attributed to the executable's version
// resource.
//
// The shell shows one notification of an icon at a time, in the order they
// were given, and reports on each only "shown", "hidden", "timed out" and
// "clicked", without saying which one. So the payloads wait in a queue: a
// "shown" event makes the oldest waiting one the displayed one, a click
// belongs to the displayed one, and "hidden" or "timed out" retires it. A
// click while nothing is displayed opens nothing rather than the wrong thing.
//
// The icon exists only while notifications are waiting or displayed: the
// application keeps nothing in the notification area otherwise.

#include <windows.h>

#include <shellapi.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace wincore {

class NotificationArea
{
public:
    using ClickHandler = std::function<void(const std::wstring &payload)>;

    // `icon` (not owned) stands for the application in the notification
    // area; `tip` is its name there.
    NotificationArea(HICON icon, std::wstring tip, ClickHandler onClick);
    ~NotificationArea();
    NotificationArea(const NotificationArea &) = delete;
    NotificationArea &operator=(const NotificationArea &) = delete;

    // Whether the hidden window that receives the shell's events exists.
    bool isReady() const { return m_window != nullptr; }

    // Hands one notification to the shell; false (and nothing queued) when
    // the shell refused it. Title and body are cut to what the shell takes.
    bool show(const std::wstring &title, const std::wstring &body, std::wstring payload);

    // The hidden window and the message the shell posts to it; tests post
    // the shell's events there.
    HWND window() const { return m_window; }
    static constexpr UINT kCallbackMessage = WM_APP + 0x56;
    static constexpr UINT kIconId = 1;

    bool iconAdded() const { return m_iconAdded; }
    std::size_t waitingCount() const { return m_waiting.size(); }

    // The most a title and a body may hold, without their terminator.
    static constexpr std::size_t kMaxTitle = 63;
    static constexpr std::size_t kMaxBody = 255;
    // Cuts `text` to at most `units` UTF-16 units without splitting a
    // surrogate pair.
    static std::wstring cut(const std::wstring &text, std::size_t units);

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void onShellEvent(UINT event);
    bool addIcon();
    void removeIconWhenIdle();

    HICON m_icon;
    std::wstring m_tip;
    ClickHandler m_onClick;
    HWND m_window = nullptr;
    bool m_iconAdded = false;
    std::deque<std::wstring> m_waiting;
    std::optional<std::wstring> m_displayed;
    UINT m_taskbarCreated = 0;
};

} // namespace wincore
