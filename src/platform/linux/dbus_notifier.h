#pragma once

#include "platform/notifier.h"

#include <QHash>

// Freedesktop notifications over the session D-Bus
// (org.freedesktop.Notifications), with a default action so a click comes
// back as `activated`.
class DBusNotifier final : public Notifier
{
    Q_OBJECT
public:
    explicit DBusNotifier(QObject *parent = nullptr);

    void setup(const QString &appName, const QString &shortcutPolicy) override;
    bool isReady() const override { return m_ready; }
    void show(const DesktopNotification &notification) override;

    // Servers may render a subset of HTML in the body; message text must show
    // literally, so markup characters are escaped.
    static QString plainBody(const QString &text);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    QString m_appName;
    bool m_ready = false;
    QHash<uint, QString> m_payloads;
};
