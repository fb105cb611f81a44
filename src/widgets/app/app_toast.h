#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QTimer>
#include <chrono>

// The floating notice at the bottom of the window. One at a time: a new toast
// replaces the one on screen instead of queueing behind it. QML draws
// `current`; everything about what is shown and for how long is decided here.
class AppToast : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool visible READ isVisible NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool error READ isError NOTIFY changed)
    // "error", "check" or the icon name a caller passed.
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    // Increases with every toast, so a view can restart its entry animation
    // even when two toasts carry the same text.
    Q_PROPERTY(int serial READ serial NOTIFY changed)

public:
    // No default argument: QML must reach the shared instance through create().
    explicit AppToast(QObject *parent);
    ~AppToast() override;

    // The toast the application built is the one QML draws; main() registers
    // it before the engine loads. A scene without an application gets a toast
    // of its own.
    static void setQmlInstance(AppToast *toast);
    static AppToast *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE void show(const QString &message, bool error = false, const QString &icon = QString());
    Q_INVOKABLE void dismiss();

    bool isVisible() const { return m_visible; }
    QString message() const { return m_message; }
    bool isError() const { return m_error; }
    QString icon() const { return m_icon; }
    int serial() const { return m_serial; }

    std::chrono::milliseconds successDuration {2400};
    std::chrono::milliseconds errorDuration {3600};
    // How long the last toast stays (for tests).
    std::chrono::milliseconds currentDuration() const
    {
        return std::chrono::milliseconds(m_timer.interval());
    }

Q_SIGNALS:
    void changed();

private:
    QTimer m_timer;
    bool m_visible = false;
    QString m_message;
    bool m_error = false;
    QString m_icon;
    int m_serial = 0;
};
