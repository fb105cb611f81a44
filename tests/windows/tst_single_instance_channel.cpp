// The single-instance channel between two real processes: this one serves,
// a copy of this executable started as a later launch hands over.
#include "win_test.h"

#include "platform/single_instance_message.h"
#include "platform/windows/core/single_instance_channel.h"

#include <aclapi.h>
#include <sddl.h>

#include <optional>
#include <thread>

using namespace wincore;

namespace {

std::wstring uniqueKey(const wchar_t *what)
{
    // Tests bring their own key: Wine sets USERNAME to the Unix user.
    return L"VESK_Chat_test-" + std::wstring(what) + L"-" + std::to_wstring(GetCurrentProcessId());
}

std::u16string utf16(const std::wstring &text)
{
    return {text.begin(), text.end()};
}

std::wstring wide(const std::u16string &text)
{
    return {text.begin(), text.end()};
}

HANDLE connectRaw(const std::wstring &pipe)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        HANDLE h =
            CreateFileW(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE)
            return h;
        WaitNamedPipeW(pipe.c_str(), 100);
    }
    return INVALID_HANDLE_VALUE;
}

// Sends `bytes` and reports whether the server answered anything before
// closing the connection.
bool peerGotAnswer(const std::wstring &pipe, const std::string &bytes)
{
    HANDLE h = connectRaw(pipe);
    if (h == INVALID_HANDLE_VALUE)
        return true; // counts as a failure of the check below
    DWORD written = 0;
    WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    char reply = 0;
    DWORD got = 0;
    const bool answered = ReadFile(h, &reply, 1, &got, nullptr) && got == 1;
    CloseHandle(h);
    return answered;
}

std::unique_ptr<BYTE[]> ourUser()
{
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    auto buffer = std::make_unique<BYTE[]>(size);
    GetTokenInformation(token, TokenUser, buffer.get(), size, &size);
    CloseHandle(token);
    return buffer;
}

PSID sidOf(const std::unique_ptr<BYTE[]> &user)
{
    return reinterpret_cast<TOKEN_USER *>(user.get())->User.Sid;
}

// Owner is the user, and the only entry of the DACL allows the user.
void checkUserOnly(HANDLE object, const char *what)
{
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetSecurityInfo(object, SE_KERNEL_OBJECT,
        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &dacl, nullptr, &descriptor);
    CHECK_MSG(error == ERROR_SUCCESS, what);
    if (error != ERROR_SUCCESS)
        return;
    const auto user = ourUser();
    CHECK_MSG(owner && EqualSid(owner, sidOf(user)), what);
    CHECK_MSG(dacl && dacl->AceCount == 1, what);
    void *ace = nullptr;
    if (dacl && dacl->AceCount == 1 && GetAce(dacl, 0, &ace)) {
        const auto *allowed = static_cast<ACCESS_ALLOWED_ACE *>(ace);
        CHECK_MSG(allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE, what);
        CHECK_MSG(EqualSid(PSID(&allowed->SidStart), sidOf(user)), what);
    }
    LocalFree(descriptor);
}

} // namespace

// A later launch: "--later-launch <pipe> <expected server pid> <arguments...>".
// Exit code 0 only when the running instance got the arguments, served by the
// expected process, and the foreground permission went to it.
int runLaterLaunch(const std::vector<std::wstring> &arguments)
{
    if (arguments.size() < 3)
        return 2;
    std::vector<std::u16string> handed;
    for (std::size_t i = 3; i < arguments.size(); ++i)
        handed.push_back(utf16(arguments[i]));
    const HandOverResult result = handOver(arguments[1], handed, std::chrono::seconds(10));
    if (result.status != HandOverStatus::Delivered)
        return 10 + int(result.status);
    if (result.serverProcessId != std::stoul(arguments[2]))
        return 20;
    if (!result.foregroundAllowed)
        return 21;
    return 0;
}

WIN_TEST(laterLaunchesHandTheirArgumentsToTheRunningInstance)
{
    const auto sid = currentUserSid();
    const auto names = channelNamesForCurrentUser(uniqueKey(L"handover"));
    CHECK(sid && names);
    if (!sid || !names)
        return;
    CHECK(names->pipe.find(*sid) != std::wstring::npos);
    CHECK(names->mutex.rfind(L"Local\\", 0) == 0 && names->mutex.find(*sid) != std::wstring::npos);

    InstanceMutex running;
    CHECK(running.claim(names->mutex) == InstanceMutex::Claim::Primary);
    InstanceMutex later;
    CHECK(later.claim(names->mutex) == InstanceMutex::Claim::HeldElsewhere);

    PipeServer server(names->pipe);
    server.readTimeout = std::chrono::milliseconds(300);
    CHECK(server.listen() == ERROR_SUCCESS);

    const std::vector<std::vector<std::wstring>> launches = {
        {L"--open-conversation=Cuộc họp 😀 tuần"},
        {L"two words", L"say \"hi\"", L"", L"trailing\\", L"\\\"both\\\\\"", L"tab\there"},
        {}, // a launch without arguments only brings the window forward
    };
    std::vector<std::optional<std::vector<std::u16string>>> received;
    std::thread serving([&] {
        for (std::size_t i = 0; i < launches.size(); ++i)
            received.push_back(server.accept());
    });

    // Rubbish and a peer that stalls mid-message are dropped unanswered;
    // the server goes on serving.
    CHECK(!peerGotAnswer(names->pipe, "rubbish!"));
    CHECK(!peerGotAnswer(names->pipe, std::string("VESH\x10\0\0\0", 8)));

    for (const auto &launch : launches) {
        std::vector<std::wstring> command {
            L"--later-launch", names->pipe, std::to_wstring(GetCurrentProcessId())};
        command.insert(command.end(), launch.begin(), launch.end());
        const DWORD code = wintest::runSelf(command);
        CHECK_MSG(code == 0, "later launch exited with " + std::to_string(code));
    }
    serving.join();

    CHECK(received.size() == launches.size());
    for (std::size_t i = 0; i < received.size() && i < launches.size(); ++i) {
        CHECK_MSG(received[i].has_value(), "launch " + std::to_string(i));
        if (!received[i])
            continue;
        std::vector<std::wstring> got;
        for (const auto &argument : *received[i])
            got.push_back(wide(argument));
        CHECK_MSG(got == launches[i], "launch " + std::to_string(i));
    }

    // Closing the running instance ends a waiting accept.
    std::optional<std::vector<std::u16string>> afterStop {std::vector<std::u16string> {}};
    std::thread waiting([&] { afterStop = server.accept(); });
    Sleep(50);
    server.stop();
    waiting.join();
    CHECK(!afterStop);
}

WIN_TEST(channelObjectsAreTheUsersAlone)
{
    const auto names = channelNamesForCurrentUser(uniqueKey(L"private"));
    CHECK(names);
    if (!names)
        return;
    InstanceMutex running;
    CHECK(running.claim(names->mutex) == InstanceMutex::Claim::Primary);
    PipeServer server(names->pipe);
    CHECK(server.listen() == ERROR_SUCCESS);

    HANDLE mutex = OpenMutexW(READ_CONTROL, FALSE, names->mutex.c_str());
    CHECK(mutex);
    if (mutex) {
        checkUserOnly(mutex, "mutex");
        CloseHandle(mutex);
    }
    HANDLE client = connectRaw(names->pipe);
    CHECK(client != INVALID_HANDLE_VALUE);
    if (client != INVALID_HANDLE_VALUE) {
        checkUserOnly(client, "pipe");
        CloseHandle(client);
    }
}

WIN_TEST(pipeThatSomeoneElseMadeFirstIsRefused)
{
    const auto names = channelNamesForCurrentUser(uniqueKey(L"squatted"));
    CHECK(names);
    if (!names)
        return;
    // The running instance does not serve on a pipe name that already exists.
    HANDLE squatter = CreateNamedPipeW(names->pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
        PIPE_UNLIMITED_INSTANCES, 512, 512, 0, nullptr);
    CHECK(squatter != INVALID_HANDLE_VALUE);
    PipeServer server(names->pipe);
    const DWORD refused = server.listen();
    CHECK_MSG(refused == ERROR_ACCESS_DENIED, "listen answered " + std::to_string(refused));
    CloseHandle(squatter);

    // A later launch hands nothing to a pipe that another account owns.
    const auto foreignNames = channelNamesForCurrentUser(uniqueKey(L"foreign"));
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    CHECK(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"O:SYD:(A;;GA;;;WD)", SDDL_REVISION_1, &descriptor, nullptr));
    SECURITY_ATTRIBUTES attributes {sizeof(attributes), descriptor, FALSE};
    HANDLE foreign = CreateNamedPipeW(foreignNames->pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
        PIPE_UNLIMITED_INSTANCES, 512, 512, 0, &attributes);
    LocalFree(descriptor);
    CHECK(foreign != INVALID_HANDLE_VALUE);
    const HandOverResult result =
        handOver(foreignNames->pipe, {u"--open-conversation=x"}, std::chrono::seconds(2));
    CHECK_MSG(result.status == HandOverStatus::ForeignOwner, "status " + std::to_string(int(result.status)));
    CHECK(!result.foregroundAllowed);
    CloseHandle(foreign);

    // Our own process serving is refused too: the foreground permission
    // must go to another process, the running instance.
    const auto selfNames = channelNamesForCurrentUser(uniqueKey(L"self"));
    PipeServer self(selfNames->pipe);
    CHECK(self.listen() == ERROR_SUCCESS);
    const HandOverResult toSelf = handOver(selfNames->pipe, {}, std::chrono::seconds(2));
    CHECK(toSelf.status == HandOverStatus::ForeignServer);
    CHECK(toSelf.serverProcessId == GetCurrentProcessId());
}

WIN_TEST(messageBytesMatchTheLinuxSide)
{
    // The same bytes as tst_single_instance_message expects on Linux, where
    // wchar_t is 32-bit.
    const auto encoded = single_instance_message::encode({u"A\u1EA1"});
    const char expected[] = "VESH\x0c\0\0\0\x01\0\0\0\x02\0\0\0\x41\0\xa1\x1e";
    CHECK(encoded && *encoded == std::string(expected, sizeof expected - 1));
}

WIN_TEST(noRunningInstanceEndsAtTheDeadline)
{
    const auto names = channelNamesForCurrentUser(uniqueKey(L"absent"));
    const HandOverResult result = handOver(names->pipe, {}, std::chrono::milliseconds(200));
    CHECK(result.status == HandOverStatus::NoServer);
}

WIN_TEST(runningWindowComesForwardFromMinimised)
{
    HWND window = CreateWindowExW(0, L"STATIC", L"VESK Chat", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
        nullptr, GetModuleHandleW(nullptr), nullptr);
    CHECK(window);
    ShowWindow(window, SW_MINIMIZE);
    CHECK(IsIconic(window));
    bringToForeground(window);
    CHECK(!IsIconic(window));
    CHECK(IsWindowVisible(window));
    DestroyWindow(window);
}
