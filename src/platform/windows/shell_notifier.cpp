/*
 * Passes notifications to a NotificationArea and turns its callback into the activated signal,
 * carrying the payload given to show(). Until setup() has created the area, isReady() is false and
 * show() drops what it is given.
 */
#include "platform/windows/shell_notifier.h"

#include "logging.h"
#include "platform/windows/core/notification_area.h"

ShellNotifier::ShellNotifier(QObject *parent)
    : Notifier(parent)
{ }

ShellNotifier::~ShellNotifier()
{
    // The area was given this icon, so it goes first; the icon must not be destroyed under it.
    m_area.reset();
    if (m_icon)
        DestroyIcon(static_cast<HICON>(m_icon));
}

void ShellNotifier::setup(const QString &appName, const QString &)
{
    // The executable's own icon (resource 1 of its version resource).
    m_icon = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON,
        GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR);
    // The callback captures `this`, which is sound because the area is owned here and reset in the
    // destructor.
    m_area = std::make_unique<wincore::NotificationArea>(static_cast<HICON>(m_icon), appName.toStdWString(),
        [this](const std::wstring &payload) { Q_EMIT activated(QString::fromStdWString(payload)); });
}

bool ShellNotifier::isReady() const
{
    return m_area && m_area->isReady();
}

void ShellNotifier::show(const DesktopNotification &notification)
{
    if (!isReady())
        return;
    if (!m_area->show(notification.title.toStdWString(), notification.body.toStdWString(),
            notification.payload.toStdWString()))
        qCWarning(lcChat) << "The shell refused a notification";
}
