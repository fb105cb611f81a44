/*
 * Keeps the set of online user ids current from hub events and an API snapshot. An online or
 * offline event edits a copy of the set, while a new connection starts reload(), which replaces
 * the set whole. Both end in publish(), which raises the revision before it emits changed().
 */
#include "online_users_vm.h"

#include "logging.h"
#include "services/api_service.h"
#include "services/signalr_service.h"
#include "utils/alive_guard.h"

#include <QTimer>

OnlineUsersVM::OnlineUsersVM(ApiService &api, SignalRService &hub, QObject *parent)
    : QObject(parent)
    , m_api(api)
{
    connect(&hub, &SignalRService::onUserOnline, this, [this](const QString &id) {
        // A repeated event changes nothing, so it raises no revision and wakes no bindings.
        if (m_online.contains(id))
            return;
        QSet<QString> next = m_online;
        next.insert(id);
        publish(std::move(next));
    });
    connect(&hub, &SignalRService::onUserOffline, this, [this](const QString &id) {
        if (!m_online.contains(id))
            return;
        QSet<QString> next = m_online;
        next.remove(id);
        publish(std::move(next));
    });
    // Every start or restart of the connection brings a fresh snapshot,
    // which also repairs events missed while offline.
    connect(&hub, &SignalRService::onConnectionChanged, this, [this](bool connected) {
        if (connected)
            reload();
    });
    // A connection made before this object existed was announced unheard, so the first load starts
    // here, from the event loop.
    if (hub.isConnected())
        QTimer::singleShot(0, this, [this] { reload(); });
}

void OnlineUsersVM::publish(QSet<QString> next)
{
    m_online = std::move(next);
    ++m_revision;
    Q_EMIT changed();
}

QCoro::Task<> OnlineUsersVM::reload()
{
    const AliveGuard alive(this);
    try {
        QSet<QString> ids = co_await m_api.getOnlineUserIds();
        if (alive)
            publish(std::move(ids));
    } catch (const std::exception &e) {
        // After a failed load the previous set stays, and nothing is emitted.
        qCWarning(lcOnlineUsers).noquote() << "Load online users error" << e.what();
    }
}
