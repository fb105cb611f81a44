/*
 * Holds the hub's connections and delivers events to users through them. An identity is filed by
 * expectSocket() under a peer port, and adopt() later claims it for the socket from that port. The
 * new connection enters m_all at once but m_byUser only after its handshake, so sends by user and
 * presence leave out unfinished ones. Invocations go to m_handler and its result returns to the
 * caller. The send methods return how many connections were addressed, not how many received the
 * event.
 */
#include "hub_server.h"

using namespace Qt::Literals::StringLiterals;

namespace devserver {

HubServer::HubServer(const HubTimings &timings, QObject *parent)
    : QObject(parent)
    , m_timings(timings)
{ }

HubServer::~HubServer()
{
    for (HubConnection *connection : std::as_const(m_all)) {
        // Disconnecting first keeps onFinished() from changing m_all during this loop. Deleting
        // here also means no tracked connection is left for the QObject base to delete after m_all
        // is gone.
        connection->disconnect(this);
        delete connection;
    }
}

void HubServer::expectSocket(quint16 peerPort, const HubIdentity &identity)
{
    // A newer identity for the same port replaces the older one.
    m_expected.insert(peerPort, identity);
}

void HubServer::adopt(std::unique_ptr<QWebSocket> socket)
{
    const auto it = m_expected.find(socket->peerPort());
    if (it == m_expected.end()) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
        // Closing needs the event loop to complete, so the socket is not destroyed on the spot.
        socket.release()->deleteLater();
        return;
    }
    // Copied because the erase below invalidates the entry. An identity is used up by one socket,
    // so another from the same port needs its own expectSocket().
    const HubIdentity identity = it.value();
    m_expected.erase(it);
    auto *connection = new HubConnection(
        std::move(socket), identity.userId, identity.sessionId, identity.baseUrl, m_timings, this);
    // A connection made while the hub is silent must be silent from the start, including its
    // handshake answer.
    connection->setSilent(m_silent);
    m_all.insert(connection);
    connect(connection, &HubConnection::ready, this, &HubServer::onReady);
    connect(connection, &HubConnection::invoked, this, &HubServer::onInvoked);
    connect(connection, &HubConnection::finished, this, &HubServer::onFinished);
}

void HubServer::onReady(HubConnection *connection)
{
    auto &list = m_byUser[connection->userId()];
    // Presence is per user, not per connection: a second device of the same user announces
    // nothing.
    const bool first = list.isEmpty();
    list.append(connection);
    if (first)
        broadcastPresence(u"UserOnline"_s, connection->userId());
}

void HubServer::onFinished(HubConnection *connection)
{
    // Membership in m_all guards against handling the same connection twice.
    if (!m_all.remove(connection))
        return;
    const auto it = m_byUser.find(connection->userId());
    // A connection that never finished its handshake is not in the list, so it cannot set off a
    // UserOffline. The removal has to run before the emptiness test.
    if (it != m_byUser.end() && it->removeAll(connection) > 0 && it->isEmpty()) {
        // isOnline() and onlineUserIds() go by the keys, so an empty list must not stay behind.
        m_byUser.erase(it);
        broadcastPresence(u"UserOffline"_s, connection->userId());
    }
    // finished() is emitted from inside the connection's own methods, which still have to return;
    // an immediate delete would pull the object from under them.
    connection->deleteLater();
}

void HubServer::onInvoked(HubConnection *connection, const QString &invocationId, const QString &target,
    const QJsonArray &arguments)
{
    if (!m_handler) {
        connection->sendError(invocationId, u"Hub is not ready"_s);
        return;
    }
    const HubResult result = m_handler(*connection, target, arguments);
    // The handler may have dropped this very connection, for example through dropAll(); then there
    // is nobody left to answer.
    if (!m_all.contains(connection))
        return;
    if (result.error.isEmpty())
        connection->sendResult(invocationId, result.result);
    else
        connection->sendError(invocationId, result.error);
}

void HubServer::broadcastPresence(const QString &target, qint64 userId)
{
    const QJsonArray arguments {idText(userId)};
    for (auto it = m_byUser.cbegin(); it != m_byUser.cend(); ++it) {
        if (it.key() == userId)
            continue;
        for (HubConnection *connection : it.value())
            connection->sendEvent(target, arguments);
    }
}

QList<qint64> HubServer::onlineUserIds() const
{
    return m_byUser.keys();
}

int HubServer::connectionCount() const
{
    return static_cast<int>(m_all.size());
}

int HubServer::sendToUser(qint64 userId, const QString &target, const ArgumentsFor &arguments)
{
    const auto it = m_byUser.constFind(userId);
    if (it == m_byUser.cend())
        return 0;
    int sent = 0;
    // Connections of one user share a base URL in practice, but build per connection to be exact.
    for (HubConnection *connection : it.value()) {
        connection->sendEvent(target, arguments(connection->viewer()));
        ++sent;
    }
    return sent;
}

int HubServer::sendToUsers(
    const QList<qint64> &userIds, const QString &target, const ArgumentsFor &arguments, qint64 exceptUserId)
{
    int sent = 0;
    for (qint64 userId : userIds) {
        // A user listed twice gets the event twice. The default exceptUserId of 0 is meant to
        // match no user.
        if (userId != exceptUserId)
            sent += sendToUser(userId, target, arguments);
    }
    return sent;
}

int HubServer::sendSharedToUsers(const QList<qint64> &userIds, const QString &target,
    const std::function<QJsonArray(const QString &baseUrl)> &arguments, qint64 exceptUserId)
{
    // With 500 connections spread over two base URLs, the arguments are built and serialised twice
    // instead of 500 times. The callback must therefore depend on nothing but the base URL.
    QHash<QString, QByteArray> records; // by base URL
    int sent = 0;
    for (qint64 userId : userIds) {
        if (userId == exceptUserId)
            continue;
        const auto it = m_byUser.constFind(userId);
        if (it == m_byUser.cend())
            continue;
        for (HubConnection *connection : it.value()) {
            const QString &baseUrl = connection->viewer().baseUrl;
            auto record = records.find(baseUrl);
            if (record == records.end())
                record = records.insert(baseUrl, HubConnection::invocationRecord(target, arguments(baseUrl)));
            connection->sendSerialized(*record);
            ++sent;
        }
    }
    return sent;
}

int HubServer::sendToUserRaw(qint64 userId, const QString &target, const QJsonArray &arguments)
{
    return sendToUser(userId, target, [&arguments](const Viewer &) { return arguments; });
}

int HubServer::sendRepeatedToUser(
    qint64 userId, const QString &target, const QJsonArray &arguments, int copies, int perMessage)
{
    const QByteArray record = HubConnection::invocationRecord(target, arguments);
    int delivered = 0;
    // value() returns a copy of the list, empty for a user who is offline, so the result is then
    // 0.
    for (HubConnection *connection : m_byUser.value(userId)) {
        connection->sendRepeated(record, copies, perMessage);
        ++delivered;
    }
    return delivered;
}

void HubServer::dropAll(bool withCloseMessage, bool allowReconnect, qint64 onlyUserId)
{
    // Works on a copy, because abort() emits finished() at once and onFinished() then removes the
    // connection from m_all.
    const QList<HubConnection *> all(m_all.cbegin(), m_all.cend());
    for (HubConnection *connection : all) {
        // An onlyUserId of 0 selects everybody.
        if (onlyUserId && connection->userId() != onlyUserId)
            continue;
        if (withCloseMessage)
            connection->closeWithMessage(u"Server closed the connection."_s, allowReconnect);
        else
            connection->abort();
    }
}

void HubServer::closeSession(qint64 sessionId)
{
    const QList<HubConnection *> all(m_all.cbegin(), m_all.cend());
    for (HubConnection *connection : all) {
        // Other sessions of the same user stay connected. The close record carries no
        // allowReconnect, as the session itself is over.
        if (connection->sessionId() == sessionId)
            connection->closeWithMessage(u"Phiên đăng nhập đã kết thúc"_s, false);
    }
}

void HubServer::setSilent(bool silent)
{
    // Remembered for connections adopted later; the loop covers those that exist now.
    m_silent = silent;
    for (HubConnection *connection : std::as_const(m_all))
        connection->setSilent(silent);
}

} // namespace devserver
