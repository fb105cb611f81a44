#pragma once

#include <QObject>
#include <QQmlEngine>

// Behaviour of the splash screen: sign in from the launch token or the stored
// session, then go home or to the login screen. Lives inside the screen, so a
// result that arrives after the screen closed is dropped.
class SplashController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
public:
    using QObject::QObject;
    // Called once the screen is shown.
    Q_INVOKABLE void start();

private:
    bool m_started = false;
};

// Behaviour of the login screen's sign-in action and its version line.
class LoginController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)
public:
    using QObject::QObject;
    Q_INVOKABLE void submit();
    static QString versionLine();
};
