#pragma once

#include "platform/notifier.h"

#include <QSystemTrayIcon>
#include <memory>

// Windows notifications through the system tray facility: a tray icon shows
// balloon / toast messages and reports clicks on them.
class TrayNotifier final : public Notifier
{
    Q_OBJECT
public:
    explicit TrayNotifier(QObject *parent = nullptr);

    void setup(const QString &appName, const QString &shortcutPolicy) override;
    bool isReady() const override { return m_tray != nullptr; }
    void show(const DesktopNotification &notification) override;

private:
    std::unique_ptr<QSystemTrayIcon> m_tray;
    QString m_lastPayload;
};
