#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>

class DesktopLaunch;
class LoginVM;
class MainApp;

Q_MOC_INCLUDE("desktop_launch.h")
Q_MOC_INCLUDE("main_app.h")
Q_MOC_INCLUDE("viewmodels/login_vm.h")

// Behaviour of the splash screen: sign in from the launch token or the stored
// session, then go home or to the login screen. Lives inside the screen, so a
// result that arrives after the screen closed is dropped. The screen hands it
// the sign-in state, the shell and the launch state.
class SplashController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LoginVM *login MEMBER m_login NOTIFY collaboratorsChanged)
    Q_PROPERTY(MainApp *shell MEMBER m_shell NOTIFY collaboratorsChanged)
    Q_PROPERTY(DesktopLaunch *launch MEMBER m_launch NOTIFY collaboratorsChanged)
public:
    using QObject::QObject;
    // Called once the screen is shown.
    Q_INVOKABLE void start();

Q_SIGNALS:
    void collaboratorsChanged();

private:
    QPointer<LoginVM> m_login;
    QPointer<MainApp> m_shell;
    QPointer<DesktopLaunch> m_launch;
    bool m_started = false;
};

// Behaviour of the login screen: the form starts empty each time the screen
// opens, the sign-in action, and the version line.
class LoginController
    : public QObject
    , public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(LoginVM *login MEMBER m_login NOTIFY collaboratorsChanged)
    Q_PROPERTY(MainApp *shell MEMBER m_shell NOTIFY collaboratorsChanged)
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)
public:
    using QObject::QObject;
    Q_INVOKABLE void submit();
    static QString versionLine();

    void classBegin() override { }
    // The screen has opened: nothing typed for an earlier sign-in is kept.
    void componentComplete() override;

Q_SIGNALS:
    void collaboratorsChanged();

private:
    QPointer<LoginVM> m_login;
    QPointer<MainApp> m_shell;
};
