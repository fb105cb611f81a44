/*
 * Puts a count on the application's launcher icon by broadcasting a D-Bus signal. Setting and
 * clearing the overlay both end in sendUpdate(), which expects no reply.
 */
#include "platform/linux/launcher_taskbar.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QVariantMap>
#include <QWindow>

using namespace Qt::Literals::StringLiterals;

LauncherTaskbar::LauncherTaskbar(QString desktopFileName)
    : m_appUri(u"application://"_s + desktopFileName + u".desktop"_s)
{ }

void LauncherTaskbar::sendUpdate(int count)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(u"/com/canonical/unity/launcherentry/vesk_chat"_s,
        u"com.canonical.Unity.LauncherEntry"_s, u"Update"_s);
    QVariantMap properties;
    // The variant's type decides the type sent on the bus, so the cast makes it a 64-bit integer.
    properties.insert(u"count"_s, qint64(count));
    // A count of 0 hides the badge, which is how clearOverlay() works.
    properties.insert(u"count-visible"_s, count > 0);
    signal << m_appUri << properties;
    bus.send(signal);
}

void LauncherTaskbar::setOverlay(QWindow *, const QString &, const QString &, int count)
{
    sendUpdate(count);
}

void LauncherTaskbar::clearOverlay(QWindow *)
{
    sendUpdate(0);
}

void LauncherTaskbar::flash(QWindow *window)
{
    // Sets the urgency hint until the window is activated.
    if (window)
        window->alert(0);
}
