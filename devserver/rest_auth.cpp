// Sign-in, single sign-on, token rotation and revocation.
#include "rest_api.h"

#include <QDateTime>

using namespace Qt::Literals::StringLiterals;

namespace devserver {

// The caller has already verified the user and supplies the session: a new one after login or sso,
// the existing one after a refresh. The refresh token is returned in clear text once, while the
// store is given only its digest.
HttpResponse RestApi::signedIn(const UserRow &user, qint64 sessionId, const HttpRequest &request)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    AccessClaims claims {user.id, user.username, sessionId, now + m_limits.accessTokenSeconds};
    const QByteArray refreshToken = randomToken();
    // The store is given milliseconds, while the access token's expiry is in seconds. With the
    // defaults and now at 1,000,000, the access token ends at 1,000,900 and the refresh token at
    // 3,592,000,000 milliseconds.
    m_store.addRefreshToken(
        tokenDigest(refreshToken), user.id, sessionId, (now + m_limits.refreshTokenSeconds) * 1000);
    const Viewer viewer {user.id, request.baseUrl};
    return HttpResponse::json(QJsonObject {
        {u"accessToken"_s, QString::fromLatin1(m_signer.issue(claims))},
        {u"refreshToken"_s, QString::fromLatin1(refreshToken)},
        {u"expiresIn"_s, m_limits.accessTokenSeconds},
        {u"userId"_s, idText(user.id)},
        {u"username"_s, user.username},
        {u"displayName"_s, user.displayName},
        {u"avatarUrl"_s, m_json.avatarUrl(&user, viewer)},
    });
}

HttpResponse RestApi::login(const HttpRequest &request)
{
    QJsonObject body;
    HttpResponse error;
    if (!parseJsonObject(request, &body, &error))
        return error;
    const QJsonValue username = body.value(u"username"_s);
    const QJsonValue password = body.value(u"password"_s);
    // A number or null as the name or password counts as missing and gives 400, not 401. Neither
    // value is trimmed.
    if (!username.isString() || !password.isString() || username.toString().isEmpty() ||
        password.toString().isEmpty())
        return HttpResponse::error(400, u"Vui lòng nhập tên đăng nhập và mật khẩu"_s);
    const UserRow *user = m_store.userByUsername(username.toString());
    // One answer for an unknown name and a wrong password, so names cannot be probed.
    if (!user || user->passwordHash.isEmpty() || !verifyPassword(password.toString(), user->passwordHash))
        return HttpResponse::error(401, u"Tên đăng nhập hoặc mật khẩu không đúng"_s);
    // The session is created only once the password has matched, so failed attempts leave none
    // behind.
    return signedIn(*user, m_store.createSession(user->id), request);
}

// Looks the user up by the token's digest, in the form the store keeps it, and then continues
// exactly like a password login. A missing or non-string token reads as empty and gives 400.
HttpResponse RestApi::sso(const HttpRequest &request)
{
    QJsonObject body;
    HttpResponse error;
    if (!parseJsonObject(request, &body, &error))
        return error;
    const QString token = body.value(u"ssoToken"_s).toString();
    if (token.isEmpty())
        return HttpResponse::error(400, u"Thiếu mã đăng nhập một lần"_s);
    const UserRow *user = m_store.userBySsoDigest(tokenDigest(token.toUtf8()));
    if (!user)
        return HttpResponse::error(401, u"Mã đăng nhập một lần không hợp lệ"_s);
    return signedIn(*user, m_store.createSession(user->id), request);
}

// Exchanges a refresh token for a new pair within the same session, so a later logout with the new
// tokens still ends the session that began at sign-in.
HttpResponse RestApi::refresh(const HttpRequest &request)
{
    QJsonObject body;
    HttpResponse error;
    if (!parseJsonObject(request, &body, &error))
        return error;
    const QString token = body.value(u"refreshToken"_s).toString();
    if (token.isEmpty())
        return HttpResponse::error(400, u"Thiếu refresh token"_s);
    // Tested before the token is consumed, so a refusal forced by the hook does not use it up and
    // the client can try again later.
    if (m_hooks.refuseRefresh())
        return HttpResponse::error(401, u"Phiên đăng nhập đã hết hạn"_s);
    // Rotation: the presented token dies here, whether or not it was still good.
    qint64 userId = 0;
    qint64 sessionId = 0;
    // Fills userId and sessionId on success; they must not be used otherwise.
    if (!m_store.consumeRefreshToken(tokenDigest(token.toUtf8()), &userId, &sessionId))
        return HttpResponse::error(401, u"Phiên đăng nhập đã hết hạn"_s);
    const UserRow *user = m_store.user(userId);
    if (!user)
        return HttpResponse::error(401, u"Phiên đăng nhập đã hết hạn"_s);
    return signedIn(*user, sessionId, request);
}

HttpResponse RestApi::logout(const HttpRequest &request)
{
    // The refresh token alone is enough to give it up; the access token, when valid, ends its
    // session as well (it may belong to an older pair of the same session).
    QJsonObject body;
    HttpResponse error;
    // An empty body is allowed, since the bearer token alone can also end a session. A body that
    // is present must still be valid JSON.
    if (!request.body.isEmpty() && !parseJsonObject(request, &body, &error))
        return error;
    const QString refreshToken = body.value(u"refreshToken"_s).toString();
    if (!refreshToken.isEmpty()) {
        if (const auto sessionId = m_store.sessionOfRefreshToken(tokenDigest(refreshToken.toUtf8()))) {
            // Revoked before the hub connection is closed, so a client that reconnects at once
            // with its old access token is refused by authenticate.
            m_store.revokeSession(*sessionId);
            m_hub.closeSession(*sessionId);
        }
    }
    AccessClaims claims;
    // If the refresh token belonged to the same session, that session is already revoked and this
    // check fails. The block therefore matters when only the access token was sent or when the two
    // belong to different sessions.
    if (authenticate(request.bearerToken(), &claims)) {
        m_store.revokeSession(claims.sessionId);
        m_hub.closeSession(claims.sessionId);
    }
    // The answer is the same when no session was found, so repeating a logout is not an error.
    return HttpResponse::empty(204);
}

HttpResponse RestApi::me(const HttpRequest &request, const AccessClaims &claims)
{
    // The pointer is used without a test because authenticate has just found this user for the
    // same request. Calling this handler by another way would need its own check.
    const UserRow *user = m_store.user(claims.userId);
    QJsonObject out = m_json.contact(*user, Viewer {user->id, request.baseUrl});
    out.insert(u"department"_s, user->department);
    out.insert(u"division"_s, user->division);
    return HttpResponse::json(out);
}

} // namespace devserver
