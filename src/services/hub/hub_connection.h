#pragma once

#include "net/web_socket_client.h"
#include "services/hub/hub_protocol.h"
#include "services/hub/hub_types.h"
#include "services/hub/pending.h"
#include "services/hub/retry_policy.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <boost/json/array.hpp>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace hub {

// Our client for the JSON hub protocol over a WebSocket, with negotiation
// skipped: it opens the WebSocket at the hub address straight away, sends the
// access token as a bearer header on the upgrade request, keeps the
// connection alive with pings, notices a silent server, and reconnects after
// a loss as its retry policy says.
//
// Everything runs on the thread that owns the object. Lifecycle signals
// (reconnecting, reconnected, closed) and event handlers are called
// synchronously from network callbacks; they may call stop() or drop their
// last reference to the connection (it is deleted later by its owner).
class HubConnection : public QObject
{
    Q_OBJECT
public:
    // `refusedToken` is the token the server turned down (401 on the
    // upgrade) at the attempt before this one, empty when it was not.
    using TokenSource = std::function<QCoro::Task<QString>(QString refusedToken)>;
    // The arguments live only for the call: they sit in a scratch arena that
    // the next record reuses. Convert what you need, or copy it with an
    // explicit storage (boost::json::value(args[0], {})); a plain copy would
    // keep pointing into the arena.
    using EventHandler = std::function<void(const boost::json::array &arguments)>;

    // `hubUrl` is the http(s) address of the hub; the WebSocket address swaps
    // the scheme for ws(s).
    explicit HubConnection(QUrl hubUrl, QObject *parent = nullptr);
    ~HubConnection() override;

    // Called at every connection attempt (first start and each reconnection).
    // An empty token sends no Authorization header. A token that is not yet
    // expired may still be refused (the server's signing key changed): the
    // source is told, so that it can renew the token for the next attempt.
    void setTokenSource(TokenSource source) { m_tokenSource = std::move(source); }
    // Without a policy a lost connection closes for good.
    void setRetryPolicy(std::shared_ptr<RetryPolicy> policy) { m_retryPolicy = std::move(policy); }

    // Time limits; tests shorten them.
    int handshakeTimeoutMs = 15000;
    int keepAliveIntervalMs = 15000;
    int serverTimeoutMs = 30000;
    // How long a graceful close may take before the socket is cut.
    int closeTimeoutMs = 5000;
    // How long a connection must stay up before its loss starts the retry
    // schedule over. A server that drops us (or that we leave) sooner gets
    // the next delay of the schedule instead, not another immediate attempt.
    int stableConnectionMs = 30000;

    ConnectionState state() const { return m_state; }
    QUrl webSocketUrl() const { return m_wsUrl; }
    // The server's unfinished record, for tests.
    const protocol::RecordBuffer &recordBuffer() const { return m_buffer; }

    // Opens the WebSocket and completes the handshake. Fails (never throws)
    // unless the connection is Disconnected.
    QCoro::Task<StartResult> start();
    // Stops whatever is going on (start, reconnection, live connection) and
    // completes once the connection is Disconnected. Never fails.
    QCoro::Task<> stop();

    // Calls a hub method and waits for its completion. Fails at once when
    // not Connected.
    QCoro::Task<InvocationResult> invoke(QString target, boost::json::array arguments);

    // Handlers for server events; the name is matched without regard to case.
    void on(const QString &target, EventHandler handler);

    // For frequent events whose first argument is an object: such a record
    // is read member by member without building its tree (see
    // protocol::ObjectEvent) and goes to these handlers INSTEAD of those
    // registered with on(). A record of that name in any other shape still
    // goes to the on() handlers, so register both and make them agree.
    // The members live only for the call, like EventHandler's arguments.
    using ObjectEventHandler = std::function<void(const protocol::ObjectEvent &event)>;
    void onObjectEvent(const QString &target, ObjectEventHandler handler);

Q_SIGNALS:
    void stateChanged(hub::ConnectionState state);
    // The connection was lost and automatic reconnection begins.
    void reconnecting(const QString &error);
    // A reconnection attempt succeeded.
    void reconnected();
    // The connection ended for good (stopped, closed by the server, or the
    // retry policy gave up). Not emitted for a start that failed.
    void closed(const QString &error);

private:
    struct PendingInvocation;

    QCoro::Task<StartResult> connectTransport();
    QCoro::Task<> reconnectLoop(QString reason, int firstDelayMs);
    void setState(ConnectionState state);
    void processIncoming(QByteArrayView data);
    // A record passed the size limit: the WebSocket is closed with 1009
    // (message too big) and the connection counts as lost.
    void recordTooLarge();
    void handleHandshakeRecord(std::string_view record);
    void dispatch(protocol::Message &message);
    // True when the record was an object event and went to its handlers.
    bool dispatchObjectEvent(protocol::MessageReader &reader, std::string_view record);
    void onSocketGone(net::WebSocketClient *socket, const QString &error);
    void connectionLost(const QString &error, bool allowReconnect);
    void failAttempt(const QString &error, bool tokenRefused = false);
    void finishStop();
    void failPendingInvocations(const QString &error);
    bool sendText(const std::string &frame);
    void startKeepAlive();
    void stopTimers();
    void dropSocket();
    // Lets the socket go after a close frame with `code`; it is cut if the
    // server does not answer within closeTimeoutMs.
    void closeSocket(int code, const QString &reason);

    QUrl m_wsUrl;
    TokenSource m_tokenSource;
    // The token the last attempt was refused with, for the next attempt.
    QString m_refusedToken;
    std::shared_ptr<RetryPolicy> m_retryPolicy;
    ConnectionState m_state = ConnectionState::Disconnected;

    net::WebSocketClient *m_socket = nullptr;
    protocol::RecordBuffer m_buffer;
    // Shared so that a record being dispatched keeps its arena even if a
    // handler destroys this connection.
    std::shared_ptr<protocol::MessageReader> m_reader = std::make_shared<protocol::MessageReader>();
    bool m_handshakeDone = false;
    // Resolved when the current attempt's handshake succeeds or fails.
    std::shared_ptr<detail::Pending<StartResult>> m_attempt;
    // Resolved to wake the reconnection loop early (stop) or on time.
    std::shared_ptr<detail::Pending<bool>> m_retryWait;
    QTimer m_retryTimer;
    // Reconnection attempts made since the schedule last started over, and
    // since when: connections that do not stay up for stableConnectionMs
    // carry both on.
    int m_retryCount = 0;
    QElapsedTimer m_interruptedSince;
    QElapsedTimer m_connectedSince;
    std::vector<std::shared_ptr<detail::Pending<bool>>> m_stopWaiters;
    bool m_emitClosedOnStop = false;
    bool m_reconnectLoopRunning = false;

    QTimer m_handshakeTimer;
    QTimer m_pingTimer;
    QTimer m_serverTimeoutTimer;
    QElapsedTimer m_lastReceived; // when the server last completed a record
    QTimer m_closeTimer;

    quint64 m_nextInvocationId = 0;
    QHash<QString, std::shared_ptr<detail::Pending<InvocationResult>>> m_pending;
    // Keyed by the lower-case UTF-8 name, so an event's target is looked up
    // without building a QString. Handlers are shared so dispatching one does
    // not copy the function object.
    std::unordered_map<std::string, std::vector<std::shared_ptr<const EventHandler>>> m_handlers;
    std::unordered_map<std::string, std::vector<std::shared_ptr<const ObjectEventHandler>>> m_objectHandlers;

    // Cleared first thing in the destructor; coroutines check it after every wait.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace hub
