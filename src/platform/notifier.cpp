/*
 * Picks the notification backend when compiling: the shell notifier on Windows, the D-Bus one on
 * other systems.
 */
#include "platform/notifier.h"

#if defined(Q_OS_WIN)
#include "platform/windows/shell_notifier.h"
#else
#include "platform/linux/dbus_notifier.h"
#endif

std::unique_ptr<Notifier> createPlatformNotifier()
{
#if defined(Q_OS_WIN)
    return std::make_unique<ShellNotifier>();
#else
    return std::make_unique<DBusNotifier>();
#endif
}
