#include "app_context.h"

#include "main_app.h"
#include "services/api_service.h"
#include "services/auth_service.h"
#include "services/signalr_service.h"
#include "viewmodels/login_vm.h"

namespace {
AppContext *g_context = nullptr;
}

AppContext::AppContext(QObject *parent)
    : QObject(parent)
    , m_api(std::make_unique<ApiService>())
    , m_auth(std::make_unique<AuthService>(*m_api))
{
    ApiService *api = m_api.get();
    // One refresh at a time for REST and the hub alike.
    m_hub = std::make_unique<SignalRService>([api] { return api->refreshToken(); });
    m_login = std::make_unique<LoginVM>(*m_auth, *m_hub);
    m_mainApp = std::make_unique<MainApp>(*m_api, *m_hub);
    g_context = this;
}

AppContext::~AppContext()
{
    if (g_context == this)
        g_context = nullptr;
    m_api->dispose();
}

AppContext *AppContext::instance()
{
    return g_context;
}

AppContext *AppContext::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(g_context, QJSEngine::CppOwnership);
    return g_context;
}
