#pragma once

#include "services/api_service.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <utility>

// Turns credentials into a stored session and back. Holds no state of its
// own: the session lives in the ApiService's AppSession.
class AuthService : public QObject
{
    Q_OBJECT
public:
    // (success, error text); the text is empty on success.
    using SignInResult = std::pair<bool, QString>;

    explicit AuthService(ApiService &api, QObject *parent = nullptr);
    ~AuthService() override;

    // Password sign-in. Never throws: every failure comes back as the text.
    QCoro::Task<SignInResult> login(QString username, QString password);
    // Sign-in with a token a launcher handed over. Never throws.
    QCoro::Task<SignInResult> loginWithSso(QString ssoToken);
    // Restores the stored session, refreshing an expired token. True when the
    // user may enter, also offline when the server cannot be reached at all.
    QCoro::Task<bool> tryRestoreSession();
    // Revokes the refresh token in the background and clears the session;
    // the stored session is gone when this returns.
    QCoro::Task<> logout();

    static inline const QString kUnreachable =
        QStringLiteral("Không thể kết nối server, vui lòng kiểm tra mạng");

private:
    QCoro::Task<SignInResult> signIn(QString path, boost::json::object body);
    static QCoro::Task<> revoke(HttpClient *client, QString accessToken, QString refreshToken);

    ApiService &m_api;
};
