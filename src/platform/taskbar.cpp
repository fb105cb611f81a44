/*
 * Picks the taskbar backend at compile time; the Linux one is given the application's launcher
 * name.
 */
#include "platform/taskbar.h"

#if defined(Q_OS_WIN)
#include "platform/windows/win_taskbar.h"
#else
#include "platform/linux/launcher_taskbar.h"
#endif

using namespace Qt::Literals::StringLiterals;

std::unique_ptr<Taskbar> createPlatformTaskbar()
{
#if defined(Q_OS_WIN)
    return std::make_unique<WinTaskbar>();
#else
    return std::make_unique<LauncherTaskbar>(u"vesk-chat"_s);
#endif
}
