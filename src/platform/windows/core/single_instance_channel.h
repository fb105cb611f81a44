#pragma once

// The single-instance channel of the Windows application: a mutex decides
// which process is the running instance, and a named pipe carries a later
// launch's arguments to it. Both names carry the user's SID and the session,
// both objects are reachable by that user only, and the later launch checks
// who serves the pipe before it hands anything over.

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace wincore {

// The SID of the user running this process, as text ("S-1-5-21-...").
std::optional<std::wstring> currentUserSid();

struct ChannelNames
{
    std::wstring mutex; // in the session's own namespace
    std::wstring pipe;
};

// `key` is already safe for a name (letters, digits, '_', '-', '.', '%').
ChannelNames channelNames(const std::wstring &key, const std::wstring &sid, DWORD sessionId);
// The names for this process's user and session; absent when the user's SID
// cannot be read.
std::optional<ChannelNames> channelNamesForCurrentUser(const std::wstring &key);

// Holds the mutex for as long as it lives.
class InstanceMutex
{
public:
    enum class Claim {
        Primary,
        HeldElsewhere, // another process (or another user's squatter) has the name
        Failed,
    };

    InstanceMutex() = default;
    InstanceMutex(const InstanceMutex &) = delete;
    InstanceMutex &operator=(const InstanceMutex &) = delete;
    ~InstanceMutex();

    Claim claim(const std::wstring &name);
    DWORD error() const { return m_error; }

private:
    HANDLE m_handle = nullptr;
    DWORD m_error = ERROR_SUCCESS;
};

// The running instance's end of the pipe. One pipe instance serves one
// later launch at a time; a second one waits for its turn.
class PipeServer
{
public:
    explicit PipeServer(std::wstring pipeName);
    PipeServer(const PipeServer &) = delete;
    PipeServer &operator=(const PipeServer &) = delete;
    ~PipeServer();

    // Creates the pipe as its first instance. ERROR_ACCESS_DENIED when a pipe
    // of that name exists already: someone else made it, and we do not share
    // it.
    DWORD listen();

    // Waits for the next later launch and returns its arguments; absent once
    // stop() was called or the pipe failed. A peer that sends a malformed
    // message, or stalls, is dropped and the wait goes on.
    std::optional<std::vector<std::u16string>> accept();

    // Ends a waiting accept() from any thread; accept() returns absent from
    // then on.
    void stop();

    // How long a connected peer may take to send its whole message.
    std::chrono::milliseconds readTimeout {5000};

private:
    std::wstring m_name;
    HANDLE m_pipe = INVALID_HANDLE_VALUE;
    HANDLE m_stop = nullptr;
};

enum class HandOverStatus {
    Delivered,
    NoServer, // nobody served the pipe before the deadline
    ForeignOwner, // the pipe belongs to another user
    ForeignServer, // the serving process is not ours
    TooLarge,
    Failed,
};

struct HandOverResult
{
    HandOverStatus status = HandOverStatus::Failed;
    DWORD serverProcessId = 0;
    // Whether AllowSetForegroundWindow accepted the server's process id.
    bool foregroundAllowed = false;
    DWORD error = ERROR_SUCCESS;
};

// Hands `arguments` to the running instance. Before sending, checks that the
// pipe's owner is this process's user and that the serving process runs as
// this user too, then lets that process take the foreground: a background
// process may not bring its window to the front on its own, and the later
// launch, which the user just started, is the foreground process.
HandOverResult handOver(const std::wstring &pipeName, const std::vector<std::u16string> &arguments,
    std::chrono::milliseconds timeout);

// The running instance's window to the front: restored when minimised, shown
// and made the foreground window (which succeeds once the later launch has
// allowed it). Returns whether it is the foreground window now.
bool bringToForeground(HWND window);

} // namespace wincore
