/*
 * Move-only ownership of a Win32 handle, with null as its one empty state.
 */
#pragma once

#include <windows.h>

#include <utility>

namespace wincore {

// Owns a kernel handle; closes it once.
class Handle
{
public:
    Handle() = default;
    // Some calls, CreateFileW among them, report failure as INVALID_HANDLE_VALUE; stored as null,
    // it tests false and is not closed.
    explicit Handle(HANDLE handle)
        : m_handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle)
    { }
    Handle(Handle &&other) noexcept
        : m_handle(std::exchange(other.m_handle, nullptr))
    { }
    Handle &operator=(Handle &&other) noexcept
    {
        // The handle held before passes to `other` and closes when that is destroyed.
        std::swap(m_handle, other.m_handle);
        return *this;
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle()
    {
        if (m_handle)
            CloseHandle(m_handle);
    }

    HANDLE get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }

private:
    HANDLE m_handle = nullptr;
};

} // namespace wincore
