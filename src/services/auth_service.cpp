/*
 * Signs a user in, brings a stored session back at start-up and ends it again, with the AppSession
 * behind the ApiService as the shared state. Both kinds of sign-in meet in one request on the
 * plain client, whose answer fills the session before it is saved. Restoring loads the session
 * first, renews an expired token next and only then asks the server who the user is, on the
 * authenticated client. Signing out takes the tokens for revocation before the session is cleared.
 * After a suspension, an AliveGuard decides whether members may still be touched.
 */
#include "services/auth_service.h"

#include "logging.h"
#include "session.h"
#include "utils/alive_guard.h"

#include <boost/json/serialize.hpp>

using namespace Qt::Literals::StringLiterals;

namespace {

// A null object gives null, like a missing key, so lookups can be chained without a check. The
// result points into the object and is valid only as long as that is.
const boost::json::value *keyOf(const boost::json::object *object, std::string_view key)
{
    return object ? object->if_contains(key) : nullptr;
}

QString textOf(const boost::json::value *value)
{
    return json_utils::toStr(value);
}

bool present(const boost::json::value *value)
{
    return !json_utils::isAbsent(value);
}

// Never null; the pointer form only suits keyOf. It may point into the response, which must
// therefore outlive every lookup.
const boost::json::object *answerObject(const HttpResponse &response)
{
    return &ApiService::answerObject(response);
}

// Goes from the most specific text to the least: the server's "message", then a plain text body,
// then the status alone, so a 503 with neither ends in "(mã 503)". A timeout carries no response
// and reads as unreachable.
QString signInFailureText(const TransportError &error)
{
    const auto &response = error.response();
    if (!response)
        return AuthService::kUnreachable;
    if (const auto *message = keyOf(response->object(), "message"); present(message))
        return textOf(message);
    if (auto text = response->nonEmptyText())
        return *text;
    return u"Đăng nhập thất bại (mã %1)"_s.arg(response->status);
}

} // namespace

AuthService::AuthService(ApiService &api, QObject *parent)
    : QObject(parent)
    , m_api(api)
{ }

AuthService::~AuthService() = default;

QCoro::Task<AuthService::SignInResult> AuthService::login(QString username, QString password)
{
    // Sent exactly as typed: no trimming.
    boost::json::object body;
    body["username"] = username.toStdString();
    body["password"] = password.toStdString();
    co_return co_await signIn(u"api/auth/login"_s, std::move(body));
}

QCoro::Task<AuthService::SignInResult> AuthService::loginWithSso(QString ssoToken)
{
    boost::json::object body;
    body["ssoToken"] = ssoToken.toStdString();
    co_return co_await signIn(u"api/auth/sso"_s, std::move(body));
}

// The plain client has no refresh step, so a 401 for wrong credentials comes straight back as a
// failure to show.
QCoro::Task<AuthService::SignInResult> AuthService::signIn(QString path, boost::json::object body)
{
    const AliveGuard alive(this);
    try {
        HttpRequest request;
        request.method = "POST";
        request.path = std::move(path);
        request.body = boost::json::value(std::move(body));

        // Kept beyond the catch so that the alive check comes before either outcome is handled.
        std::optional<TransportError> failure;
        HttpResponse response;
        try {
            response = co_await m_api.plainClient()->send(std::move(request));
        } catch (const TransportError &error) {
            failure = error;
        }
        // The text is empty here although the sign-in failed, so callers must go by the flag and
        // not by the text.
        if (!alive)
            co_return SignInResult {false, QString()};
        if (failure)
            co_return SignInResult {false, signInFailureText(*failure)};

        const boost::json::object *answer = answerObject(response);
        const QString accessToken = textOf(keyOf(answer, "accessToken"));
        // It goes into every request head as it is.
        if (!accessToken.isEmpty() && !ApiService::isBearerToken(accessToken))
            throw JsonConversionError("the access token holds characters a token cannot have");
        // Nothing is written before the token has passed its check: a refused one leaves the
        // previous session untouched.
        AppSession &session = m_api.session();
        session.accessToken = accessToken;
        session.refreshToken = textOf(keyOf(answer, "refreshToken"));
        session.userId = textOf(keyOf(answer, "userId"));
        session.displayName = textOf(keyOf(answer, "displayName"));
        session.avatarUrl = textOf(keyOf(answer, "avatarUrl"));
        co_await session.save();
        co_return SignInResult {true, QString()};
    } catch (const std::exception &error) {
        co_return SignInResult {false, u"Lỗi không xác định: "_s + QString::fromUtf8(error.what())};
    }
}

QCoro::Task<bool> AuthService::tryRestoreSession()
{
    const AliveGuard alive(this);
    AppSession &session = m_api.session();
    if (!co_await session.restore())
        co_return false;
    if (!alive)
        co_return false;
    // A refused refresh (false) and an unanswered one (absent) both compare unequal to true and
    // end the restore.
    if (session.isAccessTokenExpired()) {
        // An unreachable server gives no new token either: the login screen
        // now, and the stored session stays for the next start.
        if (co_await m_api.refreshToken() != true)
            co_return false;
        if (!alive)
            co_return false;
    }

    HttpRequest request;
    request.path = u"api/auth/me"_s;
    std::optional<TransportError> failure;
    HttpResponse response;
    try {
        // A 401 has already been through the interceptor's refresh and single retry before it
        // arrives here as a failure.
        response = co_await m_api.authClient()->send(std::move(request));
    } catch (const TransportError &error) {
        failure = error;
    }
    if (!alive)
        co_return false;
    // Only silence allows an offline start: a timeout enters if a token is stored, while a 500
    // does not.
    if (failure) {
        // No answer at all: start offline with the identity stored at sign-in.
        if (!failure->response())
            co_return session.hasAccessToken();
        co_return false;
    }

    const boost::json::object *me = answerObject(response);
    // The id and name keep their stored values when the answer lacks them; the avatar is assigned
    // regardless, so an old address does not linger.
    if (const auto *userId = keyOf(me, "userId"); present(userId))
        session.userId = textOf(userId);
    if (const auto *displayName = keyOf(me, "displayName"); present(displayName))
        session.displayName = textOf(displayName);
    session.avatarUrl = textOf(keyOf(me, "avatarUrl"));
    co_await session.save();
    co_return true;
}

QCoro::Task<> AuthService::logout()
{
    AppSession &session = m_api.session();
    // Revoke the newest pair, even if another running copy renewed it.
    co_await session.reloadTokensSavedByOtherTab();
    // Deliberately not awaited: signing out does not wait for the server. The tokens are copied
    // into the coroutine, so the clearing below cannot empty them.
    revoke(m_api.plainClient(), session.accessToken, session.refreshToken);
    co_await session.clear();
}

// Static and with its arguments by value, so it can finish after the AuthService is gone.
QCoro::Task<> AuthService::revoke(HttpClient *client, QString accessToken, QString refreshToken)
{
    HttpRequest request;
    request.method = "POST";
    request.path = u"api/auth/logout"_s;
    request.body = boost::json::value(boost::json::object {{"refreshToken", refreshToken.toStdString()}});
    // Set by hand, since the plain client does not add the bearer token.
    request.setHeader("Authorization", QByteArray("Bearer " + accessToken.toUtf8()));
    try {
        co_await client->send(std::move(request));
    } catch (const std::exception &error) {
        // Nothing to tell the user: the local session is gone either way.
        qCWarning(lcAuth).noquote() << "Logout error" << error.what();
    }
}
