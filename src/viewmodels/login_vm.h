#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <optional>

class AuthService;
class SignalRService;

struct LoginState
{
    QString username;
    QString password;
    bool isLoading = false;
    bool hasError = false;
    QString errorMessage;
};

// Sign-in state shared by the splash and login screens. Lives as long as the
// application.
class LoginVM : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    Q_PROPERTY(QString username READ username NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)

public:
    LoginVM(AuthService &auth, SignalRService &hub, QObject *parent = nullptr);

    const LoginState &state() const { return m_state; }
    QString username() const { return m_state.username; }
    bool isLoading() const { return m_state.isLoading; }
    bool hasError() const { return m_state.hasError; }
    QString errorMessage() const { return m_state.errorMessage; }

    Q_INVOKABLE void setUsername(const QString &text);
    Q_INVOKABLE void setPassword(const QString &text);
    // Forgets the typed user name and password: the login screen opens on an
    // empty form. An error stays (a failed launch token is explained there).
    void clearCredentials();

    QCoro::Task<bool> login();
    QCoro::Task<bool> tryAutoLogin(std::optional<QString> ssoToken);
    QCoro::Task<> connectSignalR();
    // The sign-out the user confirmed: the hub closes, then the stored
    // session is cleared (the revocation runs on its own and an unreachable
    // server only costs a warning).
    QCoro::Task<> signOut();
    // Once the screens of a sign-out have closed: userForgotten asks that
    // nothing the user left on this machine stays (drafts, pictures).
    void forgetUser(const QString &userId) { Q_EMIT userForgotten(userId); }

    static inline const QString kIncomplete = QStringLiteral("Vui lòng nhập đầy đủ.");
    static inline const QString kSsoFailedPrefix = QStringLiteral("Đăng nhập từ VESK thất bại: ");

Q_SIGNALS:
    void stateChanged();
    // A sign-in succeeded; the session holds the new user.
    void signedIn();
    void userForgotten(const QString &userId);

private:
    void publish(LoginState next);

    AuthService &m_auth;
    SignalRService &m_hub;
    LoginState m_state;
};
