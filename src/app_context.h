#pragma once

#include <QObject>
#include <QQmlEngine>
#include <memory>

class ApiService;
class AuthService;
class SignalRService;
class LoginVM;
class MainApp;

// The process-lifetime objects, built once in main() and handed to whoever
// needs them. QML reaches them through the `App` singleton.
Q_MOC_INCLUDE("viewmodels/login_vm.h")
Q_MOC_INCLUDE("main_app.h")

class AppContext : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(App)
    QML_SINGLETON
    Q_PROPERTY(LoginVM *login READ login CONSTANT)
    Q_PROPERTY(MainApp *mainApp READ mainApp CONSTANT)

public:
    explicit AppContext(QObject *parent);
    ~AppContext() override;

    // The context main() built; null before that.
    static AppContext *instance();
    static AppContext *create(QQmlEngine *, QJSEngine *);

    ApiService &api() const { return *m_api; }
    AuthService &auth() const { return *m_auth; }
    SignalRService &hub() const { return *m_hub; }
    LoginVM *login() const { return m_login.get(); }
    MainApp *mainApp() const { return m_mainApp.get(); }

private:
    std::unique_ptr<ApiService> m_api;
    std::unique_ptr<AuthService> m_auth;
    std::unique_ptr<SignalRService> m_hub;
    std::unique_ptr<LoginVM> m_login;
    std::unique_ptr<MainApp> m_mainApp;
};
