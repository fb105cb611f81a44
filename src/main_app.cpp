#include "main_app.h"

#include "services/api_service.h"
#include "services/signalr_service.h"
#include "utils/alive_guard.h"
#include "widgets/app/app_toast.h"

#include <algorithm>
#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {
struct RouteEntry
{
    MainApp::Route route;
    QString name;
};
const std::array<RouteEntry, 4> kRouteNames {{
    {MainApp::Route::Splash, u"/splash"_s},
    {MainApp::Route::Login, u"/login"_s},
    {MainApp::Route::Home, u"/home"_s},
    {MainApp::Route::Chat, u"/chat"_s},
}};

bool isRoute(MainApp::Route route)
{
    return std::any_of(
        kRouteNames.begin(), kRouteNames.end(), [route](const RouteEntry &e) { return e.route == route; });
}
} // namespace

MainApp::MainApp(ApiService &api, SignalRService &hub, AppToast &toast, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_hub(hub)
    , m_toast(toast)
{
    connect(&m_api, &ApiService::onSessionExpired, this, [this] { handleSessionExpired(); });
}

QString MainApp::routeName(Route route)
{
    for (const RouteEntry &e : kRouteNames) {
        if (e.route == route)
            return e.name;
    }
    return {};
}

std::optional<MainApp::Route> MainApp::routeNamed(const QString &name)
{
    for (const RouteEntry &e : kRouteNames) {
        if (e.name == name)
            return e.route;
    }
    return std::nullopt;
}

bool MainApp::push(Route route)
{
    if (!isRoute(route))
        return false;
    m_routes.append(route);
    Q_EMIT navigated(Navigation::Push, route);
    return true;
}

bool MainApp::replace(Route route)
{
    if (!isRoute(route))
        return false;
    if (m_routes.isEmpty())
        m_routes.append(route);
    else
        m_routes.last() = route;
    Q_EMIT navigated(Navigation::Replace, route);
    return true;
}

bool MainApp::resetTo(Route route)
{
    if (!isRoute(route))
        return false;
    m_routes = {route};
    Q_EMIT navigated(Navigation::Reset, route);
    if (route == Route::Login)
        Q_EMIT resetToLogin();
    return true;
}

QCoro::Task<> MainApp::handleSessionExpired()
{
    const AliveGuard alive(this);
    co_await m_hub.disconnect();
    if (!alive)
        co_return;
    if (currentRoute() != Route::Login)
        resetTo(Route::Login);
    else
        Q_EMIT resetToLogin(); // the screen stays, what the old session opened goes
    // Shown also when the login screen was already on top.
    m_toast.show(kSessionExpired, true);
}
