#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <memory>

class ApiService;
class SignalRService;

// The application shell: the one navigator's route stack and the reaction to
// an expired session. QML's StackView follows `navigated`; the decisions
// (which routes exist, what expiry does) are made here.
class MainApp : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    Q_PROPERTY(QStringList routes READ routes NOTIFY navigated)
    Q_PROPERTY(QString currentRoute READ currentRoute NOTIFY navigated)

public:
    MainApp(ApiService &api, SignalRService &hub, QObject *parent = nullptr);

    static inline const QString kSplash = QStringLiteral("/splash");
    static inline const QString kLogin = QStringLiteral("/login");
    static inline const QString kHome = QStringLiteral("/home");
    static inline const QString kSessionExpired =
        QStringLiteral("Phiên đăng nhập đã hết hạn, vui lòng đăng nhập lại");

    static bool isRoute(const QString &name);

    QStringList routes() const { return m_routes; }
    QString currentRoute() const { return m_routes.isEmpty() ? QString() : m_routes.constLast(); }

    // Each returns false and changes nothing for a name that is no route.
    Q_INVOKABLE bool push(const QString &route);
    Q_INVOKABLE bool replace(const QString &route);
    // `route` becomes the only route.
    Q_INVOKABLE bool resetTo(const QString &route);

    QCoro::Task<> handleSessionExpired();

Q_SIGNALS:
    // op: "push", "replace" or "reset".
    void navigated(const QString &op, const QString &route);

private:
    ApiService &m_api;
    SignalRService &m_hub;
    QStringList m_routes {kSplash};
};
