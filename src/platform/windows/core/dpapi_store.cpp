/*
 * Keeps each secret in its own DPAPI-encrypted file and replaces it by renaming a finished
 * temporary file over the old one. File name and entropy are both derived from the key, so read()
 * and write() must derive them identically or stored values become unreachable. Failures come back
 * as Win32 error codes, and a missing file counts as an absent value. The encrypted and decrypted
 * buffers come from DPAPI and must be released with LocalFree.
 */
#include "platform/windows/core/dpapi_store.h"

#include "platform/windows/core/win_handle.h"

#include <dpapi.h>
#include <shlobj.h>

#include <atomic>
#include <cwchar>
#include <vector>

namespace wincore {

namespace {

// Together with the process id this gives each write its own temporary name, so concurrent writers
// do not meet in one file.
std::atomic<unsigned> g_tempCounter {0};

// The newline marks where the application ends, so "ab" with "c" differs from "a" with "bc". The
// bytes are the raw UTF-16 units without a terminator; changing this format would make existing
// files undecryptable.
std::vector<BYTE> entropyFor(const std::wstring &application, const std::wstring &key)
{
    const std::wstring text = application + L'\n' + key;
    const auto *bytes = reinterpret_cast<const BYTE *>(text.data());
    return {bytes, bytes + text.size() * sizeof(wchar_t)};
}

// Key to file name. Windows names are case-insensitive and refuse some
// characters and device names (CON, NUL...), so only lower-case letters,
// digits, '-' and '_' stay; every other UTF-16 unit becomes %XXXX, and the
// name always starts with "key-".
std::wstring fileNameFor(const std::wstring &key)
{
    // For example, "Token/1" becomes "key-%0054oken%002F1.dat", which stays distinct from the file
    // for "token/1".
    std::wstring name = L"key-";
    for (const wchar_t c : key) {
        if ((c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'-' || c == L'_') {
            name += c;
        } else {
            // A percent sign, four hex digits and the terminator take 6 of the 8 places.
            wchar_t escaped[8];
            std::swprintf(escaped, 8, L"%%%04X", unsigned(c));
            name += escaped;
        }
    }
    return name + L".dat";
}

// The shell call also creates missing parent folders and returns its error code directly, so
// GetLastError() is not needed. An existing directory is the normal case after the first write.
DWORD ensureDirectory(const std::wstring &directory)
{
    const int result = SHCreateDirectoryExW(nullptr, directory.c_str(), nullptr);
    return result == ERROR_SUCCESS || result == ERROR_ALREADY_EXISTS || result == ERROR_FILE_EXISTS
        ? ERROR_SUCCESS
        : DWORD(result);
}

// CREATE_NEW refuses an existing file, so a write never continues into someone else's temporary
// file.
DWORD writeFile(const std::wstring &path, const BYTE *data, DWORD size)
{
    const Handle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return GetLastError();
    DWORD written = 0;
    // A short write may leave no error code set; the fallback keeps such a failure from being
    // returned as 0, which means success.
    if (size > 0 && (!WriteFile(file.get(), data, size, &written, nullptr) || written != size))
        return GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
    // On disk before the rename makes it the value.
    if (!FlushFileBuffers(file.get()))
        return GetLastError();
    return ERROR_SUCCESS;
}

} // namespace

DpapiStore::DpapiStore(std::wstring directory, std::wstring application)
    : m_directory(std::move(directory))
    , m_application(std::move(application))
{ }

std::optional<std::wstring> DpapiStore::localAppDataDirectory(const std::wstring &subPath)
{
    wchar_t *folder = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &folder))) {
        // The shell's documentation asks for this release even when the call failed; freeing null
        // does nothing.
        CoTaskMemFree(folder);
        return std::nullopt;
    }
    std::wstring path = std::wstring(folder) + L"\\" + subPath;
    CoTaskMemFree(folder);
    return path;
}

std::wstring DpapiStore::pathFor(const std::wstring &key) const
{
    return m_directory + L"\\" + fileNameFor(key);
}

DpapiStore::ReadResult DpapiStore::read(const std::wstring &key) const
{
    // Sharing delete access lets write() rename over the file, or remove() delete it, while this
    // handle is open.
    const Handle file(CreateFileW(pathFor(key).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        // The directory does not exist before the first write, so a missing path also just means
        // that no value is stored.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return {};
        return {error, std::nullopt};
    }
    LARGE_INTEGER size {};
    if (!GetFileSizeEx(file.get(), &size))
        return {GetLastError(), std::nullopt};
    if (size.QuadPart > kMaxFileBytes)
        return {ERROR_FILE_TOO_LARGE, std::nullopt};
    std::vector<BYTE> blob(std::size_t(size.QuadPart));
    DWORD got = 0;
    // The size limit above guarantees that the length fits in a DWORD. An empty file skips the
    // read, as there is nothing to fetch.
    if (!blob.empty() &&
        (!ReadFile(file.get(), blob.data(), DWORD(blob.size()), &got, nullptr) || got != blob.size()))
        return {GetLastError() ? GetLastError() : ERROR_READ_FAULT, std::nullopt};

    std::vector<BYTE> entropy = entropyFor(m_application, key);
    DATA_BLOB in {DWORD(blob.size()), blob.data()};
    DATA_BLOB salt {DWORD(entropy.size()), entropy.data()};
    DATA_BLOB out {};
    // Tampered data, another user's blob or another key's entropy all fail
    // here: nothing half-decrypted comes back.
    if (!CryptUnprotectData(&in, nullptr, &salt, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return {GetLastError() ? GetLastError() : ERROR_INVALID_DATA, std::nullopt};
    std::wstring value;
    if (out.cbData % sizeof(wchar_t) == 0)
        value.assign(reinterpret_cast<const wchar_t *>(out.pbData), out.cbData / sizeof(wchar_t));
    // The result is recorded before the buffer is wiped and freed, so both outcomes release it. A
    // plaintext of 7 bytes, for example, is no whole number of UTF-16 units and is rejected.
    const bool whole = out.cbData % sizeof(wchar_t) == 0;
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    if (!whole)
        return {ERROR_INVALID_DATA, std::nullopt};
    return {ERROR_SUCCESS, std::move(value)};
}

DWORD DpapiStore::write(const std::wstring &key, const std::wstring &value) const
{
    if (const DWORD error = ensureDirectory(m_directory))
        return error;
    std::vector<BYTE> entropy = entropyFor(m_application, key);
    // DPAPI wants a buffer even for the empty text.
    wchar_t empty = L'\0';
    // The size is in bytes without a terminator, so "abc" gives 6. The cast is needed because
    // DATA_BLOB has a non-const pointer even for input.
    DATA_BLOB in {DWORD(value.size() * sizeof(wchar_t)),
        reinterpret_cast<BYTE *>(value.empty() ? &empty : const_cast<wchar_t *>(value.data()))};
    DATA_BLOB salt {DWORD(entropy.size()), entropy.data()};
    DATA_BLOB out {};
    // Forbidding UI makes DPAPI fail instead of showing a prompt.
    if (!CryptProtectData(&in, L"VESK Chat", &salt, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return GetLastError();

    const std::wstring target = pathFor(key);
    // The temporary file sits beside its target, so the move is a rename within one directory. A
    // name looks like "key-a.dat.4120-0.tmp".
    const std::wstring temp = target + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
        std::to_wstring(g_tempCounter.fetch_add(1)) + L".tmp";
    DWORD error = writeFile(temp, out.pbData, out.cbData);
    LocalFree(out.pbData);
    if (error == ERROR_SUCCESS &&
        !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = GetLastError();
    // The error was saved before this cleanup, so the outcome of DeleteFileW cannot replace it.
    if (error != ERROR_SUCCESS)
        DeleteFileW(temp.c_str());
    return error;
}

DWORD DpapiStore::remove(const std::wstring &key) const
{
    if (DeleteFileW(pathFor(key).c_str()))
        return ERROR_SUCCESS;
    const DWORD error = GetLastError();
    // A missing file or directory already is the state the caller asked for.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ERROR_SUCCESS : error;
}

} // namespace wincore
