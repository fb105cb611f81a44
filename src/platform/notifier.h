#pragma once

#include <QObject>
#include <QString>
#include <memory>

// One desktop notification. Title and body are plain text; `payload` comes
// back with `activated` when the user clicks the notification.
struct DesktopNotification
{
    QString title;
    QString body;
    QString payload;
};

// The desktop-notification facility.
class Notifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Prepares the facility under the application's name. `shortcutPolicy`
    // matters only where the system needs a shortcut to attribute
    // notifications ("requireCreate": create one when missing).
    virtual void setup(const QString &appName, const QString &shortcutPolicy) = 0;
    virtual bool isReady() const = 0;
    virtual void show(const DesktopNotification &notification) = 0;

Q_SIGNALS:
    void activated(const QString &payload);
};

// The backend of the running platform.
std::unique_ptr<Notifier> createPlatformNotifier();
