/*
 * Keeps the stack of open routes and announces each change to it. The navigation methods check the
 * route, change m_routes and then emit navigated, so a handler that reads currentRoute() already
 * sees the new top. The stack starts with Splash and no method here empties it. An expired
 * session, reported by m_api, first disconnects the hub, then leads to the login screen and a
 * toast.
 */
#include "main_app.h"

#include "app_platform.h"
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
// Also the list of valid routes: a Route missing here has no name, and push(), replace() and
// resetTo() refuse it.
const std::array<RouteEntry, 4> kRouteNames {{
    {MainApp::Route::Splash, u"/splash"_s},
    {MainApp::Route::Login, u"/login"_s},
    {MainApp::Route::Home, u"/home"_s},
    {MainApp::Route::Chat, u"/chat"_s},
}};

// A Route can hold a number without an enumerator, such as Route(7), hence the check before the
// stack changes.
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
    , m_useDesktopLayout(app_platform::useDesktopLayout)
{
    // The coroutine outlives this call, so it checks for itself that the object still exists.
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

bool MainApp::compactLayoutRequested(const QStringList &arguments, const QByteArray &environmentValue)
{
    // The argument must match exactly, while the value may have blanks around it: " 1 " counts,
    // "true" does not.
    return arguments.contains(u"--compact"_s) || environmentValue.trimmed() == "1";
}

QList<MainApp::Route> MainApp::routes() const
{
    QList<Route> routes;
    routes.reserve(m_routes.size());
    for (const Entry &e : m_routes)
        routes.append(e.route);
    return routes;
}

void MainApp::setUseDesktopLayout(bool desktop)
{
    if (m_useDesktopLayout == desktop)
        return;
    m_useDesktopLayout = desktop;
    Q_EMIT layoutChanged();
}

bool MainApp::push(Route route, const QVariantMap &arguments)
{
    if (!isRoute(route))
        return false;
    m_routes.append(Entry {route, arguments});
    Q_EMIT navigated(Navigation::Push, route);
    return true;
}

bool MainApp::pop()
{
    if (m_routes.size() < 2)
        return false;
    m_routes.removeLast();
    // Reports the uncovered route: [Home, Chat] becomes [Home] and the signal carries Home.
    Q_EMIT navigated(Navigation::Pop, currentRoute());
    return true;
}

void MainApp::popToFirst()
{
    if (m_routes.size() < 2)
        return;
    m_routes.erase(m_routes.begin() + 1, m_routes.end());
    Q_EMIT navigated(Navigation::PopToFirst, currentRoute());
}

bool MainApp::replace(Route route)
{
    if (!isRoute(route))
        return false;
    // The replaced entry's arguments go too, so currentArguments() is empty afterwards.
    if (m_routes.isEmpty())
        m_routes.append(Entry {route, {}});
    else
        m_routes.last() = Entry {route, {}};
    Q_EMIT navigated(Navigation::Replace, route);
    return true;
}

bool MainApp::resetTo(Route route)
{
    if (!isRoute(route))
        return false;
    m_routes = {Entry {route, {}}};
    Q_EMIT navigated(Navigation::Reset, route);
    if (route == Route::Login)
        Q_EMIT resetToLogin();
    return true;
}

QCoro::Task<> MainApp::handleSessionExpired()
{
    // This object may be destroyed while the hub disconnects; no member may be touched after the
    // wait before this is checked.
    const AliveGuard alive(this);
    co_await m_hub.disconnect();
    if (!alive)
        co_return;
    // Read after the wait, since the route may have changed meanwhile. resetTo() emits
    // resetToLogin itself.
    if (currentRoute() != Route::Login)
        resetTo(Route::Login);
    else
        Q_EMIT resetToLogin(); // the screen stays, what the old session opened goes
    // Shown also when the login screen was already on top.
    m_toast.show(kSessionExpired, true);
}
