#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>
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
    // The arguments the top route was opened with ("/chat":
    // {"conversation": the conversation's id}).
    Q_PROPERTY(QVariantMap currentArguments READ currentArguments NOTIFY navigated)
    // False in the compact layout: "/home" is then the compact home, whose
    // panes open a conversation on the "/chat" route.
    Q_PROPERTY(bool useDesktopLayout READ useDesktopLayout WRITE setUseDesktopLayout NOTIFY layoutChanged)

public:
    enum class Route { Splash, Login, Home, Chat };
    Q_ENUM(Route)
    enum class Navigation { Push, Replace, Reset, Pop, PopToFirst };
    Q_ENUM(Navigation)

    MainApp(ApiService &api, SignalRService &hub, AppToast &toast, QObject *parent = nullptr);

    static inline const QString kSessionExpired =
        QStringLiteral("Phiên đăng nhập đã hết hạn, vui lòng đăng nhập lại");

    // "/splash", "/login", "/home", "/chat"; where a route must be named
    // (start-up probes, logs).
    static QString routeName(Route route);
    static std::optional<Route> routeNamed(const QString &name);

    // The launch argument "--compact" or VESK_COMPACT_LAYOUT=1 in the
    // environment asks for the compact layout.
    static bool compactLayoutRequested(const QStringList &arguments, const QByteArray &environmentValue);

    QList<Route> routes() const;
    Route currentRoute() const { return m_routes.isEmpty() ? Route::Splash : m_routes.constLast().route; }
    QVariantMap currentArguments() const
    {
        return m_routes.isEmpty() ? QVariantMap() : m_routes.constLast().arguments;
    }
    bool useDesktopLayout() const { return m_useDesktopLayout; }
    void setUseDesktopLayout(bool desktop);

    // Each returns false and changes nothing for a value that is no route.
    Q_INVOKABLE bool push(MainApp::Route route, const QVariantMap &arguments = {});
    // Back to the route below the top one; false when the top one is the last.
    Q_INVOKABLE bool pop();
    // Back to the first route of the stack.
    Q_INVOKABLE void popToFirst();
    Q_INVOKABLE bool replace(MainApp::Route route);
    // `route` becomes the only route.
    Q_INVOKABLE bool resetTo(MainApp::Route route);

    QCoro::Task<> handleSessionExpired();

Q_SIGNALS:
    void navigated(MainApp::Navigation op, MainApp::Route route);
    void layoutChanged();
    // The app went back to the login screen alone (a reset, an expired
    // session): whatever was opened for the previous user closes, and the
    // next user starts from nothing.
    void resetToLogin();

private:
    ApiService &m_api;
    SignalRService &m_hub;
    AppToast &m_toast;
    struct Entry
    {
        Route route;
        QVariantMap arguments;
    };
    QList<Entry> m_routes {Entry {Route::Splash, {}}};
    bool m_useDesktopLayout;
};
