#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QSet>

class ApiService;
class SignalRService;

// Who is online, from the server's snapshot at every (re)connection and the
// hub's online/offline events in between. While the connection is down the
// last known set stays.
class OnlineUsersVM : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    // Bumped on every change, so QML bindings that call isOnline() re-run.
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    OnlineUsersVM(ApiService &api, SignalRService &hub, QObject *parent = nullptr);

    const QSet<QString> &onlineIds() const { return m_online; }
    Q_INVOKABLE bool isOnline(const QString &userId) const { return m_online.contains(userId); }
    int revision() const { return m_revision; }

    QCoro::Task<> reload();

Q_SIGNALS:
    void changed();

private:
    void publish(QSet<QString> next);

    ApiService &m_api;
    QSet<QString> m_online;
    int m_revision = 0;
};
