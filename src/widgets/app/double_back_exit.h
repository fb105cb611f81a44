#pragma once

#include "widgets/app/app_toast.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <chrono>
#include <functional>
#include <optional>

// Guards a screen against closing on a single back request: the first request
// shows a warning toast, a second one within the window ends the application.
// The screen hands it the toast sink (`DoubleBackExit { toast: AppToast }`).
class DoubleBackExit : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int windowMs READ windowMs WRITE setWindowMs NOTIFY windowChanged)
    Q_PROPERTY(AppToast *toast READ toast WRITE setToast NOTIFY toastChanged)
public:
    using Clock = std::function<std::chrono::microseconds()>;

    explicit DoubleBackExit(QObject *parent = nullptr);

    int windowMs() const { return int(m_window.count() / 1000); }
    void setWindowMs(int ms);
    AppToast *toast() const { return m_toast; }
    void setToast(AppToast *toast);

    // True when the application should end now.
    Q_INVOKABLE bool backRequested();

    Clock now;
    std::function<void()> quit;

Q_SIGNALS:
    void windowChanged();
    void toastChanged();

private:
    std::chrono::microseconds m_window {2'000'000};
    std::optional<std::chrono::microseconds> m_last;
    QPointer<AppToast> m_toast;
};
