#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <optional>

class ApiService;
class AppToast;
class SignalRService;

// The application shell: the one navigator's route stack and the reaction to
// an expired session. QML's StackView follows `navigated`; the decisions
// (which routes exist, what expiry does) are made here.
class MainApp : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    Q_PROPERTY(Route currentRoute READ currentRoute NOTIFY navigated)

public:
    enum class Route { Splash, Login, Home, Chat };
    Q_ENUM(Route)
    enum class Navigation { Push, Replace, Reset };
    Q_ENUM(Navigation)

    MainApp(ApiService &api, SignalRService &hub, AppToast &toast, QObject *parent = nullptr);

    static inline const QString kSessionExpired =
        QStringLiteral("Phiên đăng nhập đã hết hạn, vui lòng đăng nhập lại");

    // "/splash", "/login", "/home", "/chat"; where a route must be named
    // (start-up probes, logs).
    static QString routeName(Route route);
    static std::optional<Route> routeNamed(const QString &name);

    QList<Route> routes() const { return m_routes; }
    Route currentRoute() const { return m_routes.isEmpty() ? Route::Splash : m_routes.constLast(); }

    // Each returns false and changes nothing for a value that is no route.
    Q_INVOKABLE bool push(MainApp::Route route);
    Q_INVOKABLE bool replace(MainApp::Route route);
    // `route` becomes the only route.
    Q_INVOKABLE bool resetTo(MainApp::Route route);

    QCoro::Task<> handleSessionExpired();

Q_SIGNALS:
    void navigated(MainApp::Navigation op, MainApp::Route route);
    // The app went back to the login screen alone (a reset, an expired
    // session): whatever was opened for the previous user closes, and the
    // next user starts from nothing.
    void resetToLogin();

private:
    ApiService &m_api;
    SignalRService &m_hub;
    AppToast &m_toast;
    QList<Route> m_routes {Route::Splash};
};
