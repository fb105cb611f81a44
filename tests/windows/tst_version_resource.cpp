// The executable's version resource, built from the same template as the
// application's: Windows names the application's notifications and its Task
// Manager entry from it.
#include "win_test.h"

#include <vector>

namespace {

std::wstring versionString(const std::vector<BYTE> &block, const wchar_t *name)
{
    void *value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\042a04b0\\") + name;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || !value)
        return {};
    return static_cast<const wchar_t *>(value);
}

} // namespace

WIN_TEST(productNameVersionAndIconAreInTheExecutable)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(self, &ignored);
    CHECK(size > 0);
    std::vector<BYTE> block(size);
    CHECK(GetFileVersionInfoW(self, 0, size, block.data()));
    CHECK(versionString(block, L"ProductName") == L"VESK Chat");
    CHECK(versionString(block, L"FileDescription") == L"VESK Chat");
    CHECK(versionString(block, L"ProductVersion") == VESK_VERSION);

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    CHECK(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &length) && fixed);
    if (fixed)
        CHECK(fixed->dwSignature == 0xFEEF04BD && fixed->dwFileType == VFT_APP);

    // Resource 1 is the application's icon, at the sizes the shell asks for.
    for (const int size : {16, 32, 48}) {
        HICON icon = static_cast<HICON>(LoadImageW(
            GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
        CHECK_MSG(icon, std::to_string(size));
        if (icon)
            DestroyIcon(icon);
    }
}
