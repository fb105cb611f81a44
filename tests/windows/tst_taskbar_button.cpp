#include "win_test.h"

#include "platform/windows/core/taskbar_button.h"

#include <memory>
#include <vector>

using namespace wincore;

namespace {

struct OverlayCall
{
    HWND window;
    bool hasIcon;
    int iconWidth;
    std::wstring description;
};

int iconWidth(HICON icon)
{
    ICONINFO info {};
    if (!icon || !GetIconInfo(icon, &info))
        return 0;
    BITMAP bitmap {};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    return bitmap.bmWidth;
}

// Stands in for Explorer's ITaskbarList3: records the calls, answers with the
// results it is told.
struct Shell
{
    std::vector<OverlayCall> calls;
    std::vector<HRESULT> answers; // consumed in order; S_OK once empty
    int listsMade = 0;
};

class RecordingList final : public TaskbarList
{
public:
    explicit RecordingList(Shell &shell)
        : m_shell(shell)
    { }
    HRESULT setOverlayIcon(HWND window, HICON icon, const wchar_t *description) override
    {
        m_shell.calls.push_back({window, icon != nullptr, iconWidth(icon), description ? description : L""});
        if (m_shell.answers.empty())
            return S_OK;
        const HRESULT answer = m_shell.answers.front();
        m_shell.answers.erase(m_shell.answers.begin());
        return answer;
    }

private:
    Shell &m_shell;
};

HWND makeWindow()
{
    return CreateWindowExW(0, L"STATIC", L"VESK Chat", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
        GetModuleHandleW(nullptr), nullptr);
}

const std::wstring kBadge = L"assets\\taskbar_badge.ico";

} // namespace

WIN_TEST(shippedBadgeLoadsAtTheSmallIconSizeOfTheDpi)
{
    const std::wstring badge = wintest::besideExecutable(kBadge);
    for (const int size : {16, 20, 24, 32}) { // 100 %, 125 %, 150 %, 200 %
        HICON icon =
            static_cast<HICON>(LoadImageW(nullptr, badge.c_str(), IMAGE_ICON, size, size, LR_LOADFROMFILE));
        CHECK_MSG(icon, std::to_string(size));
        CHECK_MSG(iconWidth(icon) == size, std::to_string(size));
        if (icon)
            DestroyIcon(icon);
    }
}

WIN_TEST(badgeIsCheckedKeptAndSetAgainWhenExplorerMakesTheButton)
{
    const HWND window = makeWindow();
    Shell shell;
    std::vector<FLASHWINFO> flashes;
    TaskbarButton button(
        window,
        [&shell](HRESULT *result) -> std::unique_ptr<TaskbarList> {
            ++shell.listsMade;
            *result = S_OK;
            return std::make_unique<RecordingList>(shell);
        },
        [&flashes](const FLASHWINFO &info) {
            flashes.push_back(info);
            return TRUE;
        });
    CHECK(TaskbarButton::buttonCreatedMessage() != 0);
    // The run sets the display to 150 %.
    CHECK_MSG(GetDpiForWindow(window) == 144, "DPI " + std::to_string(GetDpiForWindow(window)));
    CHECK(button.badgeSize() == GetSystemMetricsForDpi(SM_CXSMICON, 144));
    CHECK(button.badgeSize() == 24);

    // Before Explorer has made the button the shell refuses the badge: the
    // failure comes back, and the badge waits.
    shell.answers = {E_FAIL};
    const std::wstring badge = wintest::besideExecutable(kBadge);
    CHECK(button.setOverlay(badge, L"3 tin nhắn chưa đọc") == E_FAIL);
    CHECK(shell.calls.size() == 1);

    // The button is made: a fresh shell object, and the badge again.
    CHECK(button.buttonCreated() == S_OK);
    CHECK(shell.listsMade == 2);
    CHECK(shell.calls.size() == 2);
    if (shell.calls.size() == 2) {
        const OverlayCall &call = shell.calls[1];
        CHECK(call.window == window);
        CHECK(call.hasIcon);
        CHECK(call.iconWidth == button.badgeSize());
        CHECK(call.description == L"3 tin nhắn chưa đọc");
    }

    // Cleared, the badge stays cleared when the button is made once more.
    CHECK(button.clearOverlay() == S_OK);
    CHECK(shell.calls.size() == 3 && !shell.calls[2].hasIcon && shell.calls[2].description.empty());
    CHECK(button.buttonCreated() == S_OK);
    CHECK(shell.calls.size() == 3);

    // A badge file that cannot be read fails without calling the shell.
    CHECK(
        FAILED(button.setOverlay(wintest::besideExecutable(L"assets\\missing.ico"), L"1 tin nhắn chưa đọc")));
    CHECK(shell.calls.size() == 3);

    button.flash();
    CHECK(flashes.size() == 1);
    if (flashes.size() == 1) {
        CHECK(flashes[0].cbSize == sizeof(FLASHWINFO));
        CHECK(flashes[0].hwnd == window);
        CHECK(flashes[0].dwFlags == 15);
        CHECK(flashes[0].uCount == 5);
        CHECK(flashes[0].dwTimeout == 0);
    }
    DestroyWindow(window);
}

WIN_TEST(realShellAnswersAreReported)
{
    // Wine's taskbar and flashing are stubs: only that the real calls are
    // made and answer is checked here, not what Explorer would show.
    const HWND window = makeWindow();
    ShowWindow(window, SW_SHOWNOACTIVATE);
    TaskbarButton button(window);
    const HRESULT set = button.setOverlay(wintest::besideExecutable(kBadge), L"2 tin nhắn chưa đọc");
    const HRESULT cleared = button.clearOverlay();
    button.flash();
    std::printf("  real shell: SetOverlayIcon 0x%08lx, clear 0x%08lx, badge %d px\n",
        static_cast<unsigned long>(set), static_cast<unsigned long>(cleared), button.badgeSize());
    CHECK(button.badgeIcon() != nullptr); // the icon was loaded for the real call
    DestroyWindow(window);
}
