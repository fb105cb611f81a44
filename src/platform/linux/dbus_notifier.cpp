/*
 * Shows desktop notifications over the session bus and reports clicks on them. setup() subscribes
 * to the service's signals, and until it has found the bus show() does nothing. show() sends
 * Notify without blocking; the reply brings the id the server chose, under which m_payloads keeps
 * the payload. A click finds the payload by that id, and closing the notification drops it.
 */
#include "platform/linux/dbus_notifier.h"

#include "logging.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString kService = u"org.freedesktop.Notifications"_s;
const QString kPath = u"/org/freedesktop/Notifications"_s;
const QString kInterface = u"org.freedesktop.Notifications"_s;
} // namespace

DBusNotifier::DBusNotifier(QObject *parent)
    : Notifier(parent)
{ }

void DBusNotifier::setup(const QString &appName, const QString &shortcutPolicy)
{
    Q_UNUSED(shortcutPolicy) // start-menu shortcuts are a Windows concern
    m_appName = appName;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCWarning(lcChat).noquote() << "Desktop notifications unavailable:" << bus.lastError().message();
        return;
    }
    // QDBusConnection finds the slots by name, so these strings must match the slots' declared
    // parameter types.
    bus.connect(kService, kPath, kInterface, u"ActionInvoked"_s, this, SLOT(onActionInvoked(uint, QString)));
    bus.connect(
        kService, kPath, kInterface, u"NotificationClosed"_s, this, SLOT(onNotificationClosed(uint, uint)));
    // This says that the bus is there, not that a notification server answers; that shows only in
    // the reply to Notify.
    m_ready = true;
}

QString DBusNotifier::plainBody(const QString &text)
{
    // "a < b" is sent as "a &lt; b".
    return text.toHtmlEscaped();
}

void DBusNotifier::show(const DesktopNotification &notification)
{
    if (!m_ready)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, u"Notify"_s);
    // Actions are listed in pairs, key then label; onActionInvoked() compares the key.
    const QStringList actions {u"default"_s, u"Mở"_s};
    QVariantMap hints;
    hints.insert(u"desktop-entry"_s, u"vesk-chat"_s);
    // Order and types must fit Notify's signature, hence the casts. An id of 0 replaces no earlier
    // notification, and -1 leaves the display time to the server.
    call << m_appName << uint(0) << QString() << notification.title << plainBody(notification.body) << actions
         << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    // The payload is captured by value because the notification may be gone when the reply
    // arrives.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, payload = notification.payload](QDBusPendingCallWatcher *w) {
            QDBusPendingReply<uint> reply = *w;
            if (reply.isError())
                qCWarning(lcChat).noquote() << "Desktop notification failed:" << reply.error().message();
            else
                m_payloads.insert(reply.value(), payload);
            w->deleteLater();
        });
}

void DBusNotifier::onActionInvoked(uint id, const QString &actionKey)
{
    const auto it = m_payloads.constFind(id);
    if (it == m_payloads.constEnd())
        return; // another application's notification
    if (actionKey == u"default"_s)
        Q_EMIT activated(*it);
}

void DBusNotifier::onNotificationClosed(uint id, uint reason)
{
    // Entries go whatever the reason, so the map does not keep payloads of closed notifications;
    // removing an unknown id does nothing.
    Q_UNUSED(reason)
    m_payloads.remove(id);
}
