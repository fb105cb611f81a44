#pragma once

#include "services/http_client.h"

class ApiService;

// The authenticated client's interceptor: puts the bearer token on every
// request, and answers a 401 with one shared token refresh and one retry.
class AuthInterceptor final : public HttpInterceptor
{
public:
    explicit AuthInterceptor(ApiService &api)
        : m_api(api)
    { }

    // The metadata key that marks a request already retried after a 401.
    static inline const QString kAuthRetried = QStringLiteral("_authRetried");

    void onRequest(HttpRequest &request) override;
    QCoro::Task<HttpResponse> onError(HttpRequest request, TransportError error) override;

private:
    ApiService &m_api;
};
