#pragma once

#include "hub_connection.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>

namespace devserver {

// The outcome of one hub method: a result (possibly undefined: no "result" key) or an error text.
struct HubResult
{
    QJsonValue result = QJsonValue(QJsonValue::Undefined);
    QString error;

    static HubResult ok(const QJsonValue &value = QJsonValue(QJsonValue::Undefined)) { return {value, {}}; }
    static HubResult fail(const QString &text) { return {QJsonValue(QJsonValue::Undefined), text}; }
};

struct HubIdentity
{
    qint64 userId = 0;
    qint64 sessionId = 0;
    QString baseUrl;
};

// Keeps every hub connection by user, announces presence and routes invocations to the chat hub.
class HubServer : public QObject
{
    Q_OBJECT
public:
    using MethodHandler = std::function<HubResult(HubConnection &, const QString &, const QJsonArray &)>;
    using ArgumentsFor = std::function<QJsonArray(const Viewer &)>;

    explicit HubServer(const HubTimings &timings, QObject *parent = nullptr);
    ~HubServer() override;

    void setMethodHandler(MethodHandler handler) { m_handler = std::move(handler); }
    // The upgrade request was authorised: the socket that arrives from this peer port is this user's.
    void expectSocket(quint16 peerPort, const HubIdentity &identity);
    void adopt(std::unique_ptr<QWebSocket> socket);

    QList<qint64> onlineUserIds() const;
    bool isOnline(qint64 userId) const { return m_byUser.contains(userId); }
    int connectionCount() const;

    // Events. The arguments are built per reader, because payloads depend on who reads them.
    int sendToUser(qint64 userId, const QString &target, const ArgumentsFor &arguments);
    int sendToUsers(const QList<qint64> &userIds, const QString &target, const ArgumentsFor &arguments,
        qint64 exceptUserId = 0);
    int sendToUserRaw(qint64 userId, const QString &target, const QJsonArray &arguments);
    // One record serialised once and sent `copies` times to each of a user's connections.
    int sendRepeatedToUser(
        qint64 userId, const QString &target, const QJsonArray &arguments, int copies, int perMessage);
    // For payloads that depend only on the reader's base URL (no per-user fields): each distinct
    // record is built and serialised once, which is what makes large groups cheap.
    int sendSharedToUsers(const QList<qint64> &userIds, const QString &target,
        const std::function<QJsonArray(const QString &baseUrl)> &arguments, qint64 exceptUserId = 0);

    // Fault hooks and session ends.
    void dropAll(bool withCloseMessage, bool allowReconnect, qint64 onlyUserId = 0);
    void closeSession(qint64 sessionId);
    void setSilent(bool silent);

private:
    void onReady(HubConnection *connection);
    void onInvoked(HubConnection *connection, const QString &invocationId, const QString &target,
        const QJsonArray &arguments);
    void onFinished(HubConnection *connection);
    void broadcastPresence(const QString &target, qint64 userId);

    HubTimings m_timings;
    MethodHandler m_handler;
    QHash<quint16, HubIdentity> m_expected;
    QSet<HubConnection *> m_all;
    QHash<qint64, QList<HubConnection *>> m_byUser; // only connections past the handshake
    bool m_silent = false;
};

} // namespace devserver
