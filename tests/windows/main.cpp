/*
 * Runs the cases in one shared list, one after another, and returns how many failed as the exit
 * code. Failed checks reported through fail() raise a global counter, which main compares before
 * and after each case. The same executable also plays a second process: runSelf starts it again,
 * and with --later-launch as first argument main hands over to runLaterLaunch and runs no cases.
 * Files go into a folder that is made on first request and deleted after the last case.
 */
#include "win_test.h"

#include <shellapi.h>
#include <shlobj.h>

#include <cstdlib>

namespace wintest {

namespace {
int g_failures = 0;
std::wstring g_folder;
} // namespace

// The list is built on the first call, so code in another source file can use it during static
// initialisation, whatever the order of initialisation.
std::vector<Case> &cases()
{
    static std::vector<Case> all;
    return all;
}

void fail(const char *file, int line, const std::string &what)
{
    ++g_failures;
    std::fprintf(stderr, "  FAILED %s:%d: %s\n", file, line, what.c_str());
}

// The first call only measures the UTF-8 length, the second fills a string of exactly that size.
// Empty text gives an empty string.
std::string narrow(const std::wstring &text)
{
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring besideExecutable(const std::wstring &name)
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring self(path, length);
    return self.substr(0, self.find_last_of(L"\\/") + 1) + name;
}

// The process id in the name keeps two runs at the same time apart.
std::wstring privateFolder()
{
    if (g_folder.empty()) {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        g_folder = std::wstring(temp) + L"vesk-win-core-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(g_folder.c_str(), nullptr);
    }
    return g_folder;
}

std::wstring quoteArgument(const std::wstring &argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring out = L"\"";
    for (auto it = argument.begin();; ++it) {
        std::size_t backslashes = 0;
        while (it != argument.end() && *it == L'\\') {
            ++it;
            ++backslashes;
        }
        if (it == argument.end()) {
            out.append(backslashes * 2, L'\\');
            break;
        }
        if (*it == L'"')
            out.append(backslashes * 2 + 1, L'\\');
        else
            out.append(backslashes, L'\\');
        out.push_back(*it);
    }
    return out + L"\"";
}

// Returns the child's exit code, DWORD(-1) if it did not start, or DWORD(-2) if it did not end in
// time and was terminated.
DWORD runSelf(const std::vector<std::wstring> &arguments, DWORD timeoutMs)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring commandLine = quoteArgument(self);
    for (const std::wstring &argument : arguments)
        commandLine += L" " + quoteArgument(argument);
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process {};
    if (!CreateProcessW(
            nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return DWORD(-1);
    DWORD code = DWORD(-2);
    if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, DWORD(-3));
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

std::vector<std::wstring> commandLineArguments()
{
    int count = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> out;
    for (int i = 1; i < count; ++i)
        out.emplace_back(argv[i]);
    LocalFree(argv);
    return out;
}

} // namespace wintest

// The later launch of the hand-over case (tst_single_instance_channel.cpp).
int runLaterLaunch(const std::vector<std::wstring> &arguments);

int main()
{
    const auto arguments = wintest::commandLineArguments();
    // Checked before anything else, or the child would run the whole suite again.
    if (!arguments.empty() && arguments[0] == L"--later-launch")
        return runLaterLaunch(arguments);

    // As the application runs (Qt makes it per-monitor aware): windows then
    // report the DPI of their monitor.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int failedCases = 0;
    for (const wintest::Case &testCase : wintest::cases()) {
        std::printf("RUN  %s\n", testCase.name);
        std::fflush(stdout);
        const int before = wintest::g_failures;
        testCase.run();
        const bool passed = wintest::g_failures == before;
        failedCases += passed ? 0 : 1;
        std::printf("%s %s\n", passed ? "PASS" : "FAIL", testCase.name);
        std::fflush(stdout);
    }
    if (!wintest::g_folder.empty()) {
        // pFrom is a list closed by two nulls: this one and the one c_str() adds.
        std::wstring from = wintest::g_folder + L'\0';
        SHFILEOPSTRUCTW remove {};
        remove.wFunc = FO_DELETE;
        remove.pFrom = from.c_str();
        remove.fFlags = FOF_NO_UI;
        SHFileOperationW(&remove);
    }
    std::printf("%d of %zu cases failed\n", failedCases, wintest::cases().size());
    CoUninitialize();
    return failedCases;
}
