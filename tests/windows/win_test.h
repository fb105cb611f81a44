#pragma once

// A small test harness for the Win32 core under Wine, where no Qt exists:
// cases register themselves, a failed check reports its expression and goes
// on, and the exit code counts the failing cases.

#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace wintest {

struct Case
{
    const char *name;
    std::function<void()> run;
};

std::vector<Case> &cases();
void fail(const char *file, int line, const std::string &what);
// The full path of a file beside the test executable.
std::wstring besideExecutable(const std::wstring &name);
// A folder of its own under the temporary folder, removed at exit.
std::wstring privateFolder();
std::string narrow(const std::wstring &text);
// This executable started again with `arguments`, quoted as Windows
// programs read them back (CommandLineToArgvW); returns its exit code.
DWORD runSelf(const std::vector<std::wstring> &arguments, DWORD timeoutMs = 20000);
// What a later launch of the application receives: the arguments after the
// program name, decoded by CommandLineToArgvW.
std::vector<std::wstring> commandLineArguments();
std::wstring quoteArgument(const std::wstring &argument);

struct Register
{
    Register(const char *name, std::function<void()> run) { cases().push_back({name, std::move(run)}); }
};

} // namespace wintest

#define WIN_TEST_CAT2(a, b) a##b
#define WIN_TEST_CAT(a, b) WIN_TEST_CAT2(a, b)
#define WIN_TEST(name)                                                                                       \
    static void name();                                                                                      \
    static const wintest::Register WIN_TEST_CAT(register_, name)(#name, &name);                              \
    static void name()

#define CHECK(condition)                                                                                     \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            wintest::fail(__FILE__, __LINE__, #condition);                                                   \
    } while (false)

#define CHECK_MSG(condition, message)                                                                        \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            wintest::fail(__FILE__, __LINE__, std::string(#condition) + ": " + (message));                   \
    } while (false)
