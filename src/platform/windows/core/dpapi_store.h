#pragma once

// The Windows secure store: one file per key, its value protected with DPAPI
// for the current user. Credential Manager entries are named by key alone and
// shared by every program of the user (and, through QtKeychain before 0.15,
// capped at 2,560 bytes); a file of our own has neither problem.

#include <windows.h>

#include <optional>
#include <string>

namespace wincore {

class DpapiStore
{
public:
    // `directory` is created on the first write. `application` goes into the
    // entropy of every value, with the key, so a blob copied to another key's
    // file, or made by another program, does not decrypt.
    DpapiStore(std::wstring directory, std::wstring application);

    // The user's local application data folder followed by `subPath`.
    static std::optional<std::wstring> localAppDataDirectory(const std::wstring &subPath);

    struct ReadResult
    {
        DWORD error = ERROR_SUCCESS; // any other value: the read failed
        std::optional<std::wstring> value; // absent: no such key
    };

    ReadResult read(const std::wstring &key) const;
    // Replaces the key's file in one step: a reader sees the old value or the
    // new one, never a part.
    DWORD write(const std::wstring &key, const std::wstring &value) const;
    // Removing a key that is not stored succeeds.
    DWORD remove(const std::wstring &key) const;

    // Where a key's value lives.
    std::wstring pathFor(const std::wstring &key) const;

    // Blobs larger than this are refused when read: no token comes near it, and
    // a damaged or foreign file must not make us allocate without bound.
    static constexpr DWORD kMaxFileBytes = 64 * 1024 * 1024;

private:
    std::wstring m_directory;
    std::wstring m_application;
};

} // namespace wincore
