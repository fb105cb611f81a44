/*
 * Shows balloon notifications through a notification-area icon that is added on demand and removed
 * once idle. show() posts the text and queues the payload; the shell's events reach a hidden
 * window, whose procedure passes them to onShellEvent(). There the front payload moves from
 * m_waiting to m_displayed when a balloon appears, and goes to the click handler when it is
 * clicked. Shell events carry no payload, so the match rests on queue order. The creating thread
 * must pump messages for events to arrive.
 */
#include "platform/windows/core/notification_area.h"

#include <cwchar>

namespace wincore {

namespace {

constexpr wchar_t kWindowClass[] = L"VeskChatNotificationArea";
// The shell keeps only so many; older unconfirmed payloads are forgotten.
constexpr std::size_t kMaxWaiting = 32;

// Window and id together identify the icon to the shell, so adding, modifying and deleting must
// all start from the same pair.
NOTIFYICONDATAW iconData(HWND window)
{
    NOTIFYICONDATAW data {};
    data.cbSize = sizeof(data);
    data.hWnd = window;
    data.uID = NotificationArea::kIconId;
    return data;
}

// The capacity includes the terminator, hence the minus one: a 128-unit field takes up to 127
// units of text. It must be at least 1.
void copyInto(wchar_t *target, std::size_t capacity, const std::wstring &text)
{
    const std::wstring cut = NotificationArea::cut(text, capacity - 1);
    std::wmemcpy(target, cut.c_str(), cut.size() + 1);
}

} // namespace

// Cutting 'a', 'b', D83D, DE00 to 3 units would leave half a pair, so the result is "ab".
std::wstring NotificationArea::cut(const std::wstring &text, std::size_t units)
{
    if (text.size() <= units)
        return text;
    std::size_t end = units;
    // Never end on the first half of a pair.
    if (end > 0 && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF)
        --end;
    return text.substr(0, end);
}

// Creates the window but no icon yet. The icon handle must stay valid, because addIcon() uses it
// again whenever the icon returns. If the window cannot be created, show() returns false.
NotificationArea::NotificationArea(HICON icon, std::wstring tip, ClickHandler onClick)
    : m_icon(icon)
    , m_tip(std::move(tip))
    , m_onClick(std::move(onClick))
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &NotificationArea::windowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass); // fails harmlessly when already registered
    // A top-level window that is never shown, not a message-only one: only
    // top-level windows hear "TaskbarCreated" when Explorer restarts.
    m_window = CreateWindowExW(
        0, kWindowClass, m_tip.c_str(), WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, instance, this);
    m_taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    // Lets the message through even when this process runs at a higher integrity level than
    // Explorer, where Windows would otherwise block it.
    if (m_window)
        ChangeWindowMessageFilterEx(m_window, m_taskbarCreated, MSGFLT_ALLOW, nullptr);
}

NotificationArea::~NotificationArea()
{
    if (m_iconAdded) {
        NOTIFYICONDATAW data = iconData(m_window);
        Shell_NotifyIconW(NIM_DELETE, &data);
    }
    if (m_window) {
        // Clearing the pointer first sends messages raised during destruction to the default
        // handler instead of this half-destroyed object.
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
    }
}

bool NotificationArea::addIcon()
{
    NOTIFYICONDATAW data = iconData(m_window);
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    data.uCallbackMessage = kCallbackMessage;
    data.hIcon = m_icon;
    copyInto(data.szTip, std::size(data.szTip), m_tip);
    if (!Shell_NotifyIconW(NIM_ADD, &data))
        return false;
    // The version has to be set again after each add. It selects the callback layout that
    // windowProc() decodes, and NIF_SHOWTIP above keeps the standard tooltip under it.
    data.uVersion = NOTIFYICON_VERSION_4;
    Shell_NotifyIconW(NIM_SETVERSION, &data);
    m_iconAdded = true;
    return true;
}

bool NotificationArea::show(const std::wstring &title, const std::wstring &body, std::wstring payload)
{
    if (!m_window || (!m_iconAdded && !addIcon()))
        return false;
    NOTIFYICONDATAW data = iconData(m_window);
    data.uFlags = NIF_INFO;
    // Plain text, the application's own icon, with the system's sound.
    data.dwInfoFlags = NIIF_NONE;
    copyInto(data.szInfoTitle, std::size(data.szInfoTitle), title);
    copyInto(data.szInfo, std::size(data.szInfo), body);
    if (!Shell_NotifyIconW(NIM_MODIFY, &data)) {
        // An icon added just for this notification would otherwise remain with nothing to show.
        removeIconWhenIdle();
        return false;
    }
    // At 32 waiting entries the oldest is dropped before the new one is added.
    if (m_waiting.size() >= kMaxWaiting)
        m_waiting.pop_front();
    m_waiting.push_back(std::move(payload));
    return true;
}

void NotificationArea::onShellEvent(UINT event)
{
    switch (event) {
    case NIN_BALLOONSHOW:
        // The shell replaces a displayed notification with the next one.
        m_displayed.reset();
        // With nothing waiting, the balloon has no payload and a click on it only leads to the
        // idle check.
        if (!m_waiting.empty()) {
            m_displayed = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
        return;
    case NIN_BALLOONUSERCLICK:
        if (m_displayed) {
            // The state is settled before the handler runs, so a handler that calls show() finds
            // the previous notification already finished.
            const std::wstring payload = std::move(*m_displayed);
            m_displayed.reset();
            removeIconWhenIdle();
            if (m_onClick)
                m_onClick(payload);
            return;
        }
        break;
    case NIN_BALLOONHIDE:
    case NIN_BALLOONTIMEOUT:
        m_displayed.reset();
        break;
    default:
        // Other events, such as mouse movement over the icon, change nothing and skip the idle
        // check.
        return;
    }
    removeIconWhenIdle();
}

void NotificationArea::removeIconWhenIdle()
{
    // Deleting the icon also takes its balloons away, so it stays while one is displayed or
    // waiting.
    if (!m_iconAdded || m_displayed || !m_waiting.empty())
        return;
    NOTIFYICONDATAW data = iconData(m_window);
    Shell_NotifyIconW(NIM_DELETE, &data);
    m_iconAdded = false;
}

LRESULT CALLBACK NotificationArea::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The object's address arrives with this message; until then the lookup below gives null. The
    // message still goes on to DefWindowProcW, whose result lets creation continue.
    if (message == WM_NCCREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto *self = reinterpret_cast<NotificationArea *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && message == kCallbackMessage) {
        // Version 4: the event in the low word, the icon's id in the high word.
        if (HIWORD(lParam) == kIconId)
            self->onShellEvent(LOWORD(lParam));
        return 0;
    }
    // The non-zero test matters because a failed registration leaves 0, which equals WM_NULL.
    if (self && self->m_taskbarCreated && message == self->m_taskbarCreated) {
        // Explorer restarted and forgot the icon; what was displayed is gone.
        self->m_iconAdded = false;
        self->m_displayed.reset();
        self->m_waiting.clear();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace wincore
