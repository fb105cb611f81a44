#include "services/auth_interceptor.h"

#include "services/api_service.h"
#include "session.h"
#include "utils/alive_guard.h"

namespace {

QByteArray bearer(const QString &token)
{
    return QByteArray("Bearer " + token.toUtf8());
}

} // namespace

void AuthInterceptor::onRequest(HttpRequest &request)
{
    const QString &token = m_api.session().accessToken;
    if (!token.isEmpty())
        request.setHeader("Authorization", bearer(token));
}

QCoro::Task<HttpResponse> AuthInterceptor::onError(HttpRequest request, TransportError error)
{
    if (error.kind() != TransportError::Kind::BadResponse || error.status() != 401)
        throw error;
    if (request.extra.value(kAuthRetried).toBool())
        throw error; // a request is retried at most once

    const AliveGuard alive(&m_api);
    // Only a request sent with the token that is still current needs a new
    // one; any other was overtaken by a refresh that already happened.
    if (request.header("Authorization") == bearer(m_api.session().accessToken)) {
        const std::optional<bool> refreshed = co_await m_api.refreshToken();
        if (!alive || refreshed != true)
            throw error;
    }

    request.extra.insert(kAuthRetried, true);
    request.setHeader("Authorization", bearer(m_api.session().accessToken));
    // A multipart body is rebuilt from its sources by the send itself.
    co_return co_await m_api.authClient()->send(std::move(request));
}
