/*
 * Lets one process in a user's session hold a named mutex, while later launches pass it their
 * arguments over a named pipe. Both sides build the same names from key, SID and session. The
 * holder claims the mutex and must listen() before accept() can yield anything; a later launch
 * calls handOver(), which checks the server, sends one encoded message and waits for one byte
 * back. Pipe reads and writes go through finishIo, which turns a timeout or a stop into an error
 * code once the operation has really ended.
 */
#include "platform/windows/core/single_instance_channel.h"

#include "platform/single_instance_message.h"
#include "platform/windows/core/win_handle.h"

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <memory>

namespace wincore {

namespace {

using Clock = std::chrono::steady_clock;
// The server's one-byte answer to a complete message; handOver() reports Delivered for this byte
// alone.
constexpr char kAck = 'A';

// The TOKEN_USER of a token, in a buffer of its own.
std::unique_ptr<BYTE[]> tokenUser(HANDLE token)
{
    DWORD size = 0;
    // This call is meant to fail: it only reports the size needed. The size stays 0 when the token
    // cannot be queried at all.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0)
        return nullptr;
    auto buffer = std::make_unique<BYTE[]>(size);
    if (!GetTokenInformation(token, TokenUser, buffer.get(), size, &size))
        return nullptr;
    return buffer;
}

std::unique_ptr<BYTE[]> processUser(HANDLE process)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return nullptr;
    const Handle owned(token);
    return tokenUser(token);
}

// The result points into `user`'s buffer, so it is valid only while that buffer lives, and `user`
// must not be null.
PSID sidOf(const std::unique_ptr<BYTE[]> &user)
{
    return reinterpret_cast<TOKEN_USER *>(user.get())->User.Sid;
}

// A process that cannot be opened, or whose token cannot be read, counts as running as someone
// else, so doubt ends in a refusal.
bool processRunsAs(DWORD processId, PSID sid)
{
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process)
        return false;
    const auto user = processUser(process.get());
    return user && EqualSid(sidOf(user), sid);
}

// Only the user may open what carries this descriptor, and the user owns it.
struct UserOnlySecurity
{
    explicit UserOnlySecurity(const std::wstring &sid)
    {
        // For the SID S-1-5-21-7 this gives O:S-1-5-21-7D:P(A;;GA;;;S-1-5-21-7): that user as
        // owner, a protected list that inherits nothing, and a single entry granting full access.
        // Whoever has no entry is denied.
        const std::wstring sddl = L"O:" + sid + L"D:P(A;;GA;;;" + sid + L")";
        ConvertStringSecurityDescriptorToSecurityDescriptorW(
            sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr);
        attributes.nLength = sizeof(attributes);
        attributes.lpSecurityDescriptor = descriptor;
        attributes.bInheritHandle = FALSE;
    }
    ~UserOnlySecurity() { LocalFree(descriptor); }
    UserOnlySecurity(const UserOnlySecurity &) = delete;
    UserOnlySecurity &operator=(const UserOnlySecurity &) = delete;

    // Null when the text could not be converted; listen() gives up then instead of creating a pipe
    // with default access.
    SECURITY_ATTRIBUTES *get() { return descriptor ? &attributes : nullptr; }

    PSECURITY_DESCRIPTOR descriptor = nullptr;
    SECURITY_ATTRIBUTES attributes {};
};

DWORD millisecondsUntil(Clock::time_point deadline)
{
    // A deadline already past gives 0, which makes a wait a mere poll. The upper bound stays below
    // INFINITE (0xFFFFFFFF), so a distant deadline cannot turn into a wait without end.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : DWORD(std::min<long long>(left, 0x7FFFFFFF));
}

// Completes an overlapped operation that returned `startError`; cancels it
// after `timeout` milliseconds or once `stop` is set.
DWORD finishIo(
    HANDLE file, OVERLAPPED &overlapped, DWORD startError, DWORD timeout, HANDLE stop, DWORD *bytes)
{
    *bytes = 0;
    // Even an operation that finished at once has its byte count read here, because the callers
    // pass no count to ReadFile and WriteFile.
    if (startError == ERROR_SUCCESS)
        return GetOverlappedResult(file, &overlapped, bytes, FALSE) ? ERROR_SUCCESS : GetLastError();
    if (startError != ERROR_IO_PENDING)
        return startError;
    // The operation's event comes first because the lowest signalled index wins: an operation that
    // finished just as `stop` was set still counts as finished. Without a `stop`, as in
    // handOver(), only the first entry is waited on.
    const HANDLE events[2] = {overlapped.hEvent, stop};
    const DWORD waited = WaitForMultipleObjects(stop ? 2 : 1, events, FALSE, timeout);
    if (waited == WAIT_OBJECT_0)
        return GetOverlappedResult(file, &overlapped, bytes, FALSE) ? ERROR_SUCCESS : GetLastError();
    CancelIoEx(file, &overlapped);
    // CancelIoEx only asks for the cancellation. Waiting here keeps the OVERLAPPED and the buffer,
    // which belong to the callers' stack frames, alive until the system has stopped using them.
    GetOverlappedResult(file, &overlapped, bytes, TRUE);
    *bytes = 0;
    return waited == WAIT_TIMEOUT ? ERROR_TIMEOUT : ERROR_OPERATION_ABORTED;
}

// One event and OVERLAPPED reused for successive operations; reset() may be called only after the
// previous one has ended, which finishIo sees to. The event is manual-reset so that it stays
// signalled after the wait for GetOverlappedResult to see.
struct Overlapped
{
    Overlapped()
        : event(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    { }
    OVERLAPPED *reset()
    {
        overlapped = {};
        overlapped.hEvent = event.get();
        ResetEvent(event.get());
        return &overlapped;
    }
    Handle event;
    OVERLAPPED overlapped {};
};

DWORD readSome(
    HANDLE file, Overlapped &io, char *buffer, DWORD size, DWORD timeout, HANDLE stop, DWORD *bytes)
{
    OVERLAPPED *overlapped = io.reset();
    const DWORD start = ReadFile(file, buffer, size, nullptr, overlapped) ? ERROR_SUCCESS : GetLastError();
    return finishIo(file, *overlapped, start, timeout, stop, bytes);
}

// Takes a deadline rather than a timeout so that all chunks share one limit. If each write is
// taken whole, 150000 bytes go out as 65536, 65536 and 18928; after a shorter write the loop
// resumes at the first unsent byte.
DWORD writeAll(HANDLE file, Overlapped &io, const std::string &data, Clock::time_point deadline, HANDLE stop)
{
    std::size_t done = 0;
    while (done < data.size()) {
        OVERLAPPED *overlapped = io.reset();
        const DWORD chunk = DWORD(std::min<std::size_t>(data.size() - done, 64 * 1024));
        const DWORD start =
            WriteFile(file, data.data() + done, chunk, nullptr, overlapped) ? ERROR_SUCCESS : GetLastError();
        DWORD written = 0;
        if (const DWORD error =
                finishIo(file, *overlapped, start, millisecondsUntil(deadline), stop, &written))
            return error;
        // A write that succeeds without taking a byte would otherwise keep the loop going.
        if (written == 0)
            return ERROR_WRITE_FAULT;
        done += written;
    }
    return ERROR_SUCCESS;
}

} // namespace

std::optional<std::wstring> currentUserSid()
{
    const auto user = processUser(GetCurrentProcess());
    if (!user)
        return std::nullopt;
    wchar_t *text = nullptr;
    if (!ConvertSidToStringSidW(sidOf(user), &text))
        return std::nullopt;
    std::wstring sid(text);
    LocalFree(text);
    return sid;
}

ChannelNames channelNames(const std::wstring &key, const std::wstring &sid, DWORD sessionId)
{
    // Pipes have one namespace for the whole machine; the mutex lives in the
    // session's own. A window can only come to the front in its own session,
    // so each of a user's sessions has a channel of its own.
    const std::wstring base = key + L"-" + sid;
    // With key "app", SID S-1-5-21-7 and session 2, the mutex is Local\app-S-1-5-21-7 and the pipe
    // is \\.\pipe\app-S-1-5-21-7-2.
    return {L"Local\\" + base, L"\\\\.\\pipe\\" + base + L"-" + std::to_wstring(sessionId)};
}

std::optional<ChannelNames> channelNamesForCurrentUser(const std::wstring &key)
{
    const auto sid = currentUserSid();
    DWORD session = 0;
    if (!sid || !ProcessIdToSessionId(GetCurrentProcessId(), &session))
        return std::nullopt;
    return channelNames(key, *sid, session);
}

InstanceMutex::~InstanceMutex()
{
    if (m_handle)
        CloseHandle(m_handle);
}

InstanceMutex::Claim InstanceMutex::claim(const std::wstring &name)
{
    const auto sid = currentUserSid();
    if (!sid) {
        m_error = GetLastError();
        return Claim::Failed;
    }
    UserOnlySecurity security(*sid);
    // Ownership of the mutex is not requested: the existence of the name is the claim. The system
    // drops the name with its last handle, so it becomes free even when the holder crashes.
    HANDLE handle = CreateMutexW(security.get(), FALSE, name.c_str());
    m_error = GetLastError();
    // Access denied means that the name exists but its descriptor keeps this process out, so
    // somebody does hold it.
    if (!handle)
        return m_error == ERROR_ACCESS_DENIED ? Claim::HeldElsewhere : Claim::Failed;
    if (m_error == ERROR_ALREADY_EXISTS) {
        // Keeping this handle would keep the name alive after the real holder has gone.
        CloseHandle(handle);
        return Claim::HeldElsewhere;
    }
    m_handle = handle;
    m_error = ERROR_SUCCESS;
    return Claim::Primary;
}

// The stop event is manual-reset and nothing resets it, so a stop() that comes before accept() is
// noticed too.
PipeServer::PipeServer(std::wstring pipeName)
    : m_name(std::move(pipeName))
    , m_stop(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{ }

// accept() waits on both handles, so it must have returned before the object is destroyed.
PipeServer::~PipeServer()
{
    if (m_pipe != INVALID_HANDLE_VALUE)
        CloseHandle(m_pipe);
    if (m_stop)
        CloseHandle(m_stop);
}

DWORD PipeServer::listen()
{
    const auto sid = currentUserSid();
    if (!sid)
        return GetLastError();
    UserOnlySecurity security(*sid);
    if (!security.get())
        return GetLastError();
    // Overlapped mode is what lets accept() wait for a peer and for stop() at the same time. The
    // instance limit of 1 makes further launches find the pipe busy, which handOver() answers by
    // waiting.
    m_pipe = CreateNamedPipeW(m_name.c_str(),
        PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 4096, 4096, 0,
        security.get());
    if (m_pipe == INVALID_HANDLE_VALUE)
        return GetLastError();
    // FILE_FLAG_FIRST_PIPE_INSTANCE already refuses an existing name; the
    // pipe's own account of its instances says the same where the flag is
    // not honoured (Wine), and costs nothing.
    DWORD instances = 0;
    DWORD maxInstances = 0;
    if (!GetNamedPipeHandleStateW(m_pipe, nullptr, &instances, nullptr, nullptr, nullptr, 0) ||
        !GetNamedPipeInfo(m_pipe, nullptr, nullptr, nullptr, &maxInstances) || instances != 1 ||
        maxInstances != 1) {
        CloseHandle(m_pipe);
        m_pipe = INVALID_HANDLE_VALUE;
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

void PipeServer::stop()
{
    SetEvent(m_stop);
}

std::optional<std::vector<std::u16string>> PipeServer::accept()
{
    if (m_pipe == INVALID_HANDLE_VALUE || !m_stop)
        return std::nullopt;
    Overlapped io;
    for (;;) {
        // Tested on every round, so a stop() during a peer's read or acknowledgement ends the loop
        // here once that peer is dealt with.
        if (WaitForSingleObject(m_stop, 0) == WAIT_OBJECT_0)
            return std::nullopt;
        OVERLAPPED *overlapped = io.reset();
        DWORD start = ConnectNamedPipe(m_pipe, overlapped) ? ERROR_SUCCESS : GetLastError();
        // The peer connected before ConnectNamedPipe was called. The connection is good, but no
        // operation was started, so finishIo must not wait for one.
        if (start == ERROR_PIPE_CONNECTED) {
            start = ERROR_SUCCESS;
            SetEvent(io.event.get());
        }
        DWORD bytes = 0;
        const DWORD connected = start == ERROR_SUCCESS
            ? ERROR_SUCCESS
            : finishIo(m_pipe, *overlapped, start, INFINITE, m_stop, &bytes);
        if (connected == ERROR_OPERATION_ABORTED)
            return std::nullopt;
        // ERROR_NO_DATA means that a peer connected and has already closed its end. It skips the
        // reading below and reaches the disconnect, which frees the instance for the next peer.
        if (connected != ERROR_SUCCESS && connected != ERROR_NO_DATA) {
            if (WaitForSingleObject(m_stop, 0) == WAIT_OBJECT_0)
                return std::nullopt;
            DisconnectNamedPipe(m_pipe);
            continue;
        }

        // One deadline covers the whole message, so sending in small pieces gains no time: with
        // 5000 ms, a first piece after 3000 ms leaves 2000 for the rest.
        const auto deadline = Clock::now() + readTimeout;
        std::string received;
        single_instance_message::Decoded message;
        char chunk[4096];
        while (message.status == single_instance_message::Status::Incomplete && connected == ERROR_SUCCESS) {
            DWORD got = 0;
            if (readSome(m_pipe, io, chunk, sizeof chunk, millisecondsUntil(deadline), m_stop, &got) ||
                got == 0)
                break;
            received.append(chunk, got);
            // A message may arrive split over several reads, so everything received so far is
            // decoded again each time.
            message = single_instance_message::decode(received);
        }
        if (message.status == single_instance_message::Status::Complete) {
            // The peer reads the acknowledgement and closes its end; the pipe
            // is disconnected only then, which would otherwise discard it.
            if (writeAll(m_pipe, io, std::string(1, kAck), Clock::now() + std::chrono::seconds(1), m_stop) ==
                ERROR_SUCCESS) {
                DWORD got = 0;
                readSome(m_pipe, io, chunk, sizeof chunk, 1000, m_stop, &got);
            }
        }
        DisconnectNamedPipe(m_pipe);
        // The arguments count as received even if the acknowledgement could not be written. Any
        // other outcome goes back to waiting.
        if (message.status == single_instance_message::Status::Complete)
            return std::move(message.arguments);
    }
}

HandOverResult handOver(const std::wstring &pipeName, const std::vector<std::u16string> &arguments,
    std::chrono::milliseconds timeout)
{
    const auto message = single_instance_message::encode(arguments);
    if (!message)
        return {HandOverStatus::TooLarge};
    const auto user = processUser(GetCurrentProcess());
    if (!user)
        return {HandOverStatus::Failed, 0, false, GetLastError()};
    // This limit covers both the attempts to open the pipe and the exchange itself.
    const auto deadline = Clock::now() + timeout;

    for (;;) {
        // Identification only: the server may learn who we are but cannot act
        // as us.
        const Handle pipe(CreateFileW(pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
            OPEN_EXISTING, FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
        if (!pipe) {
            const DWORD error = GetLastError();
            const DWORD left = millisecondsUntil(deadline);
            if (left == 0)
                return {HandOverStatus::NoServer, 0, false, error};
            if (error == ERROR_PIPE_BUSY) {
                // A free instance may be taken by another launch before this one opens it, so the
                // result is ignored and the open is simply tried again.
                WaitNamedPipeW(pipeName.c_str(), std::min<DWORD>(left, 1000));
                continue;
            }
            // WaitNamedPipeW returns at once when the name does not exist, hence the polling. With
            // a 120 ms timeout, the tries come at about 0, 50, 100 and 120 ms, and the last ends
            // in NoServer.
            if (error == ERROR_FILE_NOT_FOUND) {
                // The running instance holds the mutex but may not listen yet.
                Sleep(std::min<DWORD>(left, 50));
                continue;
            }
            return {HandOverStatus::Failed, 0, false, error};
        }

        PSID owner = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        const DWORD ownerError = GetSecurityInfo(pipe.get(), SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION,
            &owner, nullptr, nullptr, nullptr, &descriptor);
        // `owner` points into `descriptor`, so the comparison has to come before the LocalFree.
        const bool ours = ownerError == ERROR_SUCCESS && owner && EqualSid(owner, sidOf(user));
        LocalFree(descriptor);
        if (!ours)
            return {HandOverStatus::ForeignOwner, 0, false, ownerError};

        ULONG serverId = 0;
        if (!GetNamedPipeServerProcessId(pipe.get(), &serverId))
            return {HandOverStatus::Failed, 0, false, GetLastError()};
        // This process's own id is refused as well: an instance cannot hand over to itself.
        if (serverId == GetCurrentProcessId() || !processRunsAs(serverId, sidOf(user)))
            return {HandOverStatus::ForeignServer, serverId, false, ERROR_ACCESS_DENIED};

        HandOverResult result {HandOverStatus::Failed, serverId, false, ERROR_SUCCESS};
        // Granted before the message is sent, because the server may bring its window forward as
        // soon as it has the arguments. A refusal is only recorded and does not stop the delivery.
        result.foregroundAllowed = AllowSetForegroundWindow(serverId) != FALSE;

        Overlapped io;
        if ((result.error = writeAll(pipe.get(), io, *message, deadline, nullptr)))
            return result;
        char reply = 0;
        DWORD got = 0;
        result.error = readSome(pipe.get(), io, &reply, 1, millisecondsUntil(deadline), nullptr, &got);
        // A closed pipe shows up as an error from the read; a read that succeeds with anything but
        // the acknowledgement byte becomes ERROR_INVALID_DATA.
        if (result.error == ERROR_SUCCESS && got == 1 && reply == kAck)
            result.status = HandOverStatus::Delivered;
        else if (result.error == ERROR_SUCCESS)
            result.error = ERROR_INVALID_DATA;
        return result;
    }
}

bool bringToForeground(HWND window)
{
    if (!window)
        return false;
    // SW_RESTORE is kept for minimised windows because it would also shrink a maximised one to its
    // normal size.
    ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(window);
    return GetForegroundWindow() == window;
}

} // namespace wincore
