#include "main_app.h"

#include "services/api_service.h"
#include "services/signalr_service.h"
#include "widgets/app/app_toast.h"

#include <QPointer>

MainApp::MainApp(ApiService &api, SignalRService &hub, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_hub(hub)
{
    connect(&m_api, &ApiService::onSessionExpired, this, [this] { handleSessionExpired(); });
}

bool MainApp::isRoute(const QString &name)
{
    return name == kSplash || name == kLogin || name == kHome;
}

bool MainApp::push(const QString &route)
{
    if (!isRoute(route))
        return false;
    m_routes.append(route);
    Q_EMIT navigated(QStringLiteral("push"), route);
    return true;
}

bool MainApp::replace(const QString &route)
{
    if (!isRoute(route))
        return false;
    if (m_routes.isEmpty())
        m_routes.append(route);
    else
        m_routes.last() = route;
    Q_EMIT navigated(QStringLiteral("replace"), route);
    return true;
}

bool MainApp::resetTo(const QString &route)
{
    if (!isRoute(route))
        return false;
    m_routes = {route};
    Q_EMIT navigated(QStringLiteral("reset"), route);
    return true;
}

QCoro::Task<> MainApp::handleSessionExpired()
{
    QPointer<MainApp> self(this);
    co_await m_hub.disconnect();
    if (!self)
        co_return;
    if (currentRoute() != kLogin)
        resetTo(kLogin);
    // Shown also when the login screen was already on top.
    AppToast::instance()->show(kSessionExpired, true);
}
