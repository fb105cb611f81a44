#include "win_test.h"

#include "platform/windows/core/dpapi_store.h"

#include <string>

using namespace wincore;

namespace {

std::wstring valueOf(std::size_t bytes)
{
    // Vietnamese text and an emoji: UTF-16 units both inside and outside
    // the basic plane.
    const std::wstring piece = L"Tiếng Việt 😀 token.";
    std::wstring value;
    while (value.size() * sizeof(wchar_t) < bytes)
        value += piece;
    value.resize(bytes / sizeof(wchar_t));
    return value;
}

std::wstring storeFolder(const wchar_t *name)
{
    return wintest::privateFolder() + L"\\" + name + L"\\secure";
}

std::size_t filesIn(const std::wstring &folder)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    std::size_t count = 0;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            ++count;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return count;
}

bool flipByte(const std::wstring &path, LONG offset)
{
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BYTE b = 0;
    DWORD n = 0;
    SetFilePointer(file, offset, nullptr, FILE_BEGIN);
    bool ok = ReadFile(file, &b, 1, &n, nullptr) && n == 1;
    b ^= 0x5A;
    SetFilePointer(file, offset, nullptr, FILE_BEGIN);
    ok = ok && WriteFile(file, &b, 1, &n, nullptr) && n == 1;
    CloseHandle(file);
    return ok;
}

} // namespace

WIN_TEST(valuesOfAnySizeRoundTrip)
{
    const DpapiStore store(storeFolder(L"sizes"), L"VESK Chat");
    // Credential Manager through QtKeychain before 0.15 stopped at 2,560
    // bytes; tokens longer than that must still be kept.
    for (const std::size_t bytes :
        {std::size_t(0), std::size_t(2), std::size_t(2562), std::size_t(4096), std::size_t(64 * 1024)}) {
        const std::wstring key = L"accessToken";
        const std::wstring value = valueOf(bytes);
        CHECK_MSG(store.write(key, value) == ERROR_SUCCESS, std::to_string(bytes) + " bytes");
        const auto read = store.read(key);
        CHECK_MSG(read.error == ERROR_SUCCESS, std::to_string(bytes) + " bytes");
        CHECK_MSG(read.value == value, std::to_string(bytes) + " bytes");
    }
    // Keys differing only in case are two keys on a case-insensitive disk.
    CHECK(store.write(L"refreshtoken", L"lower") == ERROR_SUCCESS);
    CHECK(store.write(L"refreshToken", L"upper") == ERROR_SUCCESS);
    CHECK(store.read(L"refreshtoken").value == std::wstring(L"lower"));
    CHECK(store.read(L"refreshToken").value == std::wstring(L"upper"));
}

WIN_TEST(absentKeysReadAsAbsentAndRemoveQuietly)
{
    const DpapiStore store(storeFolder(L"absent"), L"VESK Chat");
    auto read = store.read(L"accessToken"); // the folder does not exist yet
    CHECK(read.error == ERROR_SUCCESS && !read.value);
    CHECK(store.remove(L"accessToken") == ERROR_SUCCESS);
    CHECK(store.write(L"accessToken", L"a") == ERROR_SUCCESS);
    CHECK(store.remove(L"accessToken") == ERROR_SUCCESS);
    read = store.read(L"accessToken");
    CHECK(read.error == ERROR_SUCCESS && !read.value);
}

WIN_TEST(tamperedOrMisplacedBlobsAreRefused)
{
    const std::wstring folder = storeFolder(L"tamper");
    const DpapiStore store(folder, L"VESK Chat");
    CHECK(store.write(L"accessToken", valueOf(4096)) == ERROR_SUCCESS);
    CHECK(store.write(L"refreshToken", L"refresh") == ERROR_SUCCESS);

    // Another program's entropy, or another key's file, does not decrypt.
    const DpapiStore otherProgram(folder, L"Other Program");
    auto read = otherProgram.read(L"accessToken");
    CHECK(read.error != ERROR_SUCCESS && !read.value);
    CHECK(CopyFileW(store.pathFor(L"accessToken").c_str(), store.pathFor(L"refreshToken").c_str(), FALSE));
    read = store.read(L"refreshToken");
    CHECK(read.error != ERROR_SUCCESS && !read.value);

    // One changed byte anywhere in the blob.
    CHECK(flipByte(store.pathFor(L"accessToken"), 200));
    read = store.read(L"accessToken");
    CHECK(read.error != ERROR_SUCCESS && !read.value);
}

WIN_TEST(replacingIsAtomic)
{
    const std::wstring folder = storeFolder(L"atomic");
    const DpapiStore store(folder, L"VESK Chat");
    CHECK(store.write(L"accessToken", L"old") == ERROR_SUCCESS);
    CHECK(store.write(L"accessToken", L"new") == ERROR_SUCCESS);
    CHECK(store.read(L"accessToken").value == std::wstring(L"new"));
    CHECK(filesIn(folder) == 1); // no temporary file left behind

    // A replace that cannot happen (another handle keeps the file from
    // being replaced) fails as a whole: the old value stays readable and no
    // temporary file is left.
    HANDLE holder = CreateFileW(store.pathFor(L"accessToken").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
        OPEN_EXISTING, 0, nullptr);
    CHECK(holder != INVALID_HANDLE_VALUE);
    CHECK(store.write(L"accessToken", L"newer") != ERROR_SUCCESS);
    CHECK(store.read(L"accessToken").value == std::wstring(L"new"));
    CloseHandle(holder);
    CHECK(filesIn(folder) == 1);
    CHECK(store.read(L"accessToken").value == std::wstring(L"new"));
}
