/*
 * Keeps the wanted badge (icon path and description) apart from what the shell shows, so that it
 * can be applied again at any time. setOverlay() and clearOverlay() change the wanted state and
 * call apply(), which loads the icon if needed and passes it to the shell object. buttonCreated()
 * and dpiChanged() reapply the same state after the button or the DPI has changed. Flashing is
 * separate and goes through a replaceable function.
 */
#include "platform/windows/core/taskbar_button.h"

#include <shobjidl.h>

namespace wincore {

namespace {

// Owns one reference to the COM object and releases it on destruction; a copy would release it
// twice.
class ShellTaskbarList final : public TaskbarList
{
public:
    explicit ShellTaskbarList(ITaskbarList3 *list)
        : m_list(list)
    { }
    ~ShellTaskbarList() override { m_list->Release(); }
    ShellTaskbarList(const ShellTaskbarList &) = delete;
    ShellTaskbarList &operator=(const ShellTaskbarList &) = delete;

    HRESULT setOverlayIcon(HWND window, HICON icon, const wchar_t *description) override
    {
        return m_list->SetOverlayIcon(window, icon, description);
    }

private:
    ITaskbarList3 *m_list;
};

} // namespace

std::unique_ptr<TaskbarList> createShellTaskbarList(HRESULT *result)
{
    ITaskbarList3 *list = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
        reinterpret_cast<void **>(&list));
    if (SUCCEEDED(hr)) {
        // HrInit must succeed before the object's other methods are used. On failure the reference
        // is released by hand, since no wrapper owns it yet.
        hr = list->HrInit();
        if (FAILED(hr)) {
            list->Release();
            list = nullptr;
        }
    }
    if (result)
        *result = hr;
    return list ? std::make_unique<ShellTaskbarList>(list) : nullptr;
}

TaskbarButton::TaskbarButton(HWND window, ListFactory makeList, FlashFunction flash)
    : m_window(window)
    , m_makeList(std::move(makeList))
    , m_flash(std::move(flash))
{
    // An elevated process would not receive the message from Explorer, which
    // runs at a lower integrity level.
    ChangeWindowMessageFilterEx(m_window, buttonCreatedMessage(), MSGFLT_ALLOW, nullptr);
    // A failure here is not final: apply() answers E_NOINTERFACE until buttonCreated() obtains a
    // new object.
    HRESULT ignored = S_OK;
    m_list = m_makeList(&ignored);
}

TaskbarButton::~TaskbarButton()
{
    if (m_icon)
        DestroyIcon(m_icon);
}

UINT TaskbarButton::buttonCreatedMessage()
{
    static const UINT message = RegisterWindowMessageW(L"TaskbarButtonCreated");
    return message;
}

int TaskbarButton::badgeSize() const
{
    // The DPI is 0 without a valid window; the default of 96 is used then.
    const UINT dpi = m_window ? GetDpiForWindow(m_window) : 0;
    return GetSystemMetricsForDpi(SM_CXSMICON, dpi ? dpi : USER_DEFAULT_SCREEN_DPI);
}

HRESULT TaskbarButton::loadIcon()
{
    const int size = badgeSize();
    // The loaded icon is reused while path and size match, so a file rewritten under the same path
    // is not read again.
    if (m_icon && m_loadedPath == m_iconPath && m_loadedSize == size)
        return S_OK;
    if (m_icon)
        DestroyIcon(m_icon);
    m_icon =
        static_cast<HICON>(LoadImageW(nullptr, m_iconPath.c_str(), IMAGE_ICON, size, size, LR_LOADFROMFILE));
    if (!m_icon) {
        m_loadedPath.clear();
        const DWORD error = GetLastError();
        // HRESULT_FROM_WIN32(0) would be S_OK, and the failed load would pass for a success.
        return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
    }
    m_loadedPath = m_iconPath;
    m_loadedSize = size;
    return S_OK;
}

HRESULT TaskbarButton::apply()
{
    if (!m_list)
        return E_NOINTERFACE;
    // A null icon removes the badge from the button.
    if (m_iconPath.empty())
        return m_list->setOverlayIcon(m_window, nullptr, nullptr);
    if (const HRESULT loaded = loadIcon(); FAILED(loaded))
        return loaded;
    return m_list->setOverlayIcon(m_window, m_icon, m_description.c_str());
}

HRESULT TaskbarButton::setOverlay(const std::wstring &iconPath, const std::wstring &description)
{
    // Stored before the shell is asked, so that the badge survives a failure and buttonCreated()
    // can apply it later.
    m_iconPath = iconPath;
    m_description = description;
    return apply();
}

HRESULT TaskbarButton::clearOverlay()
{
    m_iconPath.clear();
    m_description.clear();
    return apply();
}

HRESULT TaskbarButton::buttonCreated()
{
    // The old shell object belonged to the Explorer that went away.
    HRESULT made = S_OK;
    m_list = m_makeList(&made);
    if (!m_list)
        return made;
    // A new button starts without a badge, so there is nothing to clear when none is wanted.
    return m_iconPath.empty() ? S_OK : apply();
}

HRESULT TaskbarButton::dpiChanged()
{
    // loadIcon() notices the new size: going from 100 % to 150 % changes it from 16 to 24 and
    // reloads the file.
    return m_iconPath.empty() ? S_OK : apply();
}

FLASHWINFO TaskbarButton::flashInfo(HWND window)
{
    FLASHWINFO info {};
    info.cbSize = sizeof(info);
    info.hwnd = window;
    info.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG; // 15: caption and button until foreground
    info.uCount = 5;
    info.dwTimeout = 0; // the cursor blink rate
    return info;
}

void TaskbarButton::flash()
{
    // FlashWindowEx answers with the window's previous state, not success.
    m_flash(flashInfo(m_window));
}

BOOL TaskbarButton::defaultFlash(const FLASHWINFO &info)
{
    // FlashWindowEx takes a pointer to non-const, hence the copy.
    FLASHWINFO copy = info;
    return FlashWindowEx(&copy);
}

} // namespace wincore
