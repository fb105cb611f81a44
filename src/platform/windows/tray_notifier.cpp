#include "platform/windows/tray_notifier.h"

#include <QIcon>

TrayNotifier::TrayNotifier(QObject *parent)
    : Notifier(parent)
{ }

void TrayNotifier::setup(const QString &appName, const QString &shortcutPolicy)
{
    Q_UNUSED(shortcutPolicy) // the tray facility needs no start-menu shortcut
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_tray = std::make_unique<QSystemTrayIcon>(QIcon(QStringLiteral(":/qt/qml/VeskChat/assets/logo.png")));
    m_tray->setToolTip(appName);
    connect(
        m_tray.get(), &QSystemTrayIcon::messageClicked, this, [this] { Q_EMIT activated(m_lastPayload); });
    m_tray->show();
}

void TrayNotifier::show(const DesktopNotification &notification)
{
    if (!m_tray)
        return;
    // The tray shows one message at a time, so a click belongs to the last one.
    m_lastPayload = notification.payload;
    m_tray->showMessage(notification.title, notification.body, QSystemTrayIcon::Information);
}
