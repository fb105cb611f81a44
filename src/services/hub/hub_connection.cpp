#include "services/hub/hub_connection.h"

#include <QNetworkRequest>
#include <QScopeGuard>

using namespace Qt::Literals::StringLiterals;

namespace hub {

namespace {

const QString kNotConnected = u"The hub connection is not connected"_s;
const QString kDestroyed = u"The hub connection was destroyed"_s;
const QString kStopped = u"The hub connection was stopped"_s;
const QString kServerTimeout = u"The server sent nothing within the server time-out"_s;
// A close code of the WebSocket protocol: the message is too big to process.
constexpr int kCloseMessageTooBig = 1009;

QUrl toWebSocketUrl(QUrl url)
{
    if (url.scheme() == u"http"_s)
        url.setScheme(u"ws"_s);
    else if (url.scheme() == u"https"_s)
        url.setScheme(u"wss"_s);
    return url;
}

} // namespace

HubConnection::HubConnection(QUrl hubUrl, QObject *parent)
    : QObject(parent)
    , m_wsUrl(toWebSocketUrl(std::move(hubUrl)))
{
    for (QTimer *timer :
        {&m_retryTimer, &m_handshakeTimer, &m_pingTimer, &m_serverTimeoutTimer, &m_closeTimer})
        timer->setSingleShot(true);

    connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        if (auto wait = std::exchange(m_retryWait, nullptr))
            wait->resolve(true);
    });
    connect(&m_handshakeTimer, &QTimer::timeout, this,
        [this] { failAttempt(u"The server did not answer the handshake in time"_s); });
    connect(&m_pingTimer, &QTimer::timeout, this, [this] {
        if (m_state == ConnectionState::Connected)
            sendText(protocol::pingMessage());
    });
    connect(&m_serverTimeoutTimer, &QTimer::timeout, this, [this] {
        if (m_state != ConnectionState::Connected)
            return;
        // The timer is not restarted for every message (that costs more than
        // reading a small event); it checks here whether anything came since.
        const qint64 remainingMs = serverTimeoutMs - m_lastReceived.elapsed();
        if (remainingMs > 0)
            m_serverTimeoutTimer.start(int(remainingMs));
        else
            connectionLost(kServerTimeout, true);
    });
    connect(&m_closeTimer, &QTimer::timeout, this, [this] { finishStop(); });
}

HubConnection::~HubConnection()
{
    // Coroutines still waiting on this connection are woken with a failure;
    // they see the cleared flag and return without touching members.
    *m_alive = false;
    stopTimers();
    m_retryTimer.stop();
    m_closeTimer.stop();
    dropSocket();
    if (auto attempt = std::exchange(m_attempt, nullptr))
        attempt->resolve({false, kDestroyed});
    if (auto wait = std::exchange(m_retryWait, nullptr))
        wait->resolve(false);
    failPendingInvocations(kDestroyed);
    for (auto &waiter : std::exchange(m_stopWaiters, {}))
        waiter->resolve(true);
}

namespace {

// The key events are matched by: the lower-case name in UTF-8. Names are
// ASCII in practice and take the short way; anything else is lowered as
// Unicode text, exactly as a registered name is.
void lowerCaseKey(std::string_view name, std::string &key)
{
    key.assign(name);
    for (char &c : key) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            key = QString::fromUtf8(name.data(), qsizetype(name.size())).toLower().toStdString();
            return;
        }
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
}

// Calls the handlers registered under `key`. By index, holding each handler
// while it runs: a handler may register another, or destroy the connection
// (then `alive` is cleared and nothing more is touched).
template<typename Handlers, typename Argument>
void runHandlers(
    const Handlers &handlers, const std::string &key, std::shared_ptr<bool> alive, const Argument &argument)
{
    for (size_t i = 0;; ++i) {
        const auto it = handlers.find(key);
        if (it == handlers.end() || i >= it->second.size())
            return;
        const auto handler = it->second[i];
        (*handler)(argument);
        if (!*alive)
            return;
    }
}

} // namespace

void HubConnection::on(const QString &target, EventHandler handler)
{
    m_handlers[target.toLower().toStdString()].push_back(
        std::make_shared<const EventHandler>(std::move(handler)));
}

void HubConnection::onObjectEvent(const QString &target, ObjectEventHandler handler)
{
    m_objectHandlers[target.toLower().toStdString()].push_back(
        std::make_shared<const ObjectEventHandler>(std::move(handler)));
}

void HubConnection::setState(ConnectionState state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

QCoro::Task<StartResult> HubConnection::start()
{
    if (m_state != ConnectionState::Disconnected)
        co_return StartResult {false, u"The hub connection can only be started when it is disconnected"_s};
    auto alive = m_alive;
    // A start of our own begins a fresh retry schedule.
    m_retryCount = 0;
    m_interruptedSince.invalidate();
    setState(ConnectionState::Connecting);
    StartResult result = co_await connectTransport();
    if (!*alive)
        co_return StartResult {false, kDestroyed};
    if (m_state == ConnectionState::Disconnecting) {
        // stop() was called while we were starting; it waits for us to finish.
        finishStop();
        co_return StartResult {false, kStopped};
    }
    if (!result.ok) {
        setState(ConnectionState::Disconnected);
        co_return result;
    }
    setState(ConnectionState::Connected);
    startKeepAlive();
    co_return result;
}

QCoro::Task<StartResult> HubConnection::connectTransport()
{
    auto alive = m_alive;
    QString token;
    if (m_tokenSource) {
        // A token source that throws must not leave the connection stuck in
        // Connecting: the attempt fails like any other and is retried.
        bool tokenFailed = false;
        try {
            token = co_await m_tokenSource(std::exchange(m_refusedToken, QString()));
        } catch (...) {
            tokenFailed = true;
        }
        if (!*alive)
            co_return StartResult {false, kDestroyed};
        if (tokenFailed)
            co_return StartResult {false, u"The access token could not be obtained"_s};
        if (m_state == ConnectionState::Disconnecting)
            co_return StartResult {false, kStopped};
    }

    dropSocket();
    auto attempt = std::make_shared<detail::Pending<StartResult>>();
    m_attempt = attempt;
    auto *socket = new net::WebSocketClient(this);
    m_socket = socket;
    connect(socket, &net::WebSocketClient::connected, this, [this, socket] {
        if (socket == m_socket)
            sendText(protocol::handshakeRequest());
    });
    // Text and binary payload alike go to the record buffer as raw UTF-8,
    // as it arrives; records carry their own separators.
    socket->setDataHandler([this, socket](QByteArrayView data) {
        if (socket == m_socket)
            processIncoming(data);
    });
    connect(socket, &net::WebSocketClient::errorOccurred, this, [this, socket](const QString &error) {
        // While an attempt is under way any error ends it; on a live
        // connection the disconnected signal that follows reports the loss.
        if (socket == m_socket && m_attempt)
            failAttempt(error, socket->upgradeStatus() == 401);
    });
    connect(socket, &net::WebSocketClient::disconnected, this, [this, socket] {
        if (socket != m_socket)
            return;
        QString reason = socket->closeReason();
        if (reason.isEmpty())
            reason = u"The WebSocket was closed (code %1)"_s.arg(socket->closeCode());
        onSocketGone(socket, reason);
    });

    // The token travels only in the upgrade request's header, never in the URL.
    QNetworkRequest request(m_wsUrl);
    if (!token.isEmpty())
        request.setRawHeader("Authorization", QByteArray("Bearer " + token.toUtf8()));
    m_handshakeTimer.start(handshakeTimeoutMs);
    socket->open(request);

    StartResult result = co_await detail::wait(attempt);
    if (!*alive)
        co_return StartResult {false, kDestroyed};
    if (m_attempt == attempt)
        m_attempt.reset();
    m_handshakeTimer.stop();
    if (!result.ok && m_socket == socket)
        dropSocket();
    if (result.tokenRefused)
        m_refusedToken = token;
    co_return result;
}

QCoro::Task<> HubConnection::reconnectLoop(QString reason, int delayMs)
{
    auto alive = m_alive;
    m_reconnectLoopRunning = true;
    for (;;) {
        auto wait = std::make_shared<detail::Pending<bool>>();
        m_retryWait = wait;
        m_retryTimer.start(std::max(0, delayMs));
        co_await detail::wait(wait);
        if (!*alive)
            co_return;
        m_retryTimer.stop();
        if (m_retryWait == wait)
            m_retryWait.reset();
        if (m_state != ConnectionState::Reconnecting)
            break;

        ++m_retryCount;
        const StartResult result = co_await connectTransport();
        if (!*alive)
            co_return;
        if (m_state != ConnectionState::Reconnecting)
            break;
        if (result.ok) {
            m_reconnectLoopRunning = false;
            setState(ConnectionState::Connected);
            startKeepAlive();
            Q_EMIT reconnected();
            co_return;
        }
        reason = result.error;
        const std::optional<int> next = m_retryPolicy
            ? m_retryPolicy->nextRetryDelayInMilliseconds(
                  {m_retryCount, m_interruptedSince.elapsed(), reason})
            : std::nullopt;
        if (!next) {
            m_reconnectLoopRunning = false;
            setState(ConnectionState::Disconnected);
            Q_EMIT closed(reason);
            co_return;
        }
        delayMs = *next;
    }
    // Stopped while reconnecting: stop() waits for us to wind down.
    m_reconnectLoopRunning = false;
    finishStop();
}

QCoro::Task<> HubConnection::stop()
{
    if (m_state == ConnectionState::Disconnected)
        co_return;
    auto waiter = std::make_shared<detail::Pending<bool>>();
    m_stopWaiters.push_back(waiter);
    if (m_state != ConnectionState::Disconnecting) {
        const ConnectionState was = m_state;
        m_emitClosedOnStop = was == ConnectionState::Connected || was == ConnectionState::Reconnecting;
        setState(ConnectionState::Disconnecting);
        switch (was) {
        case ConnectionState::Connecting:
            // start() is running and finishes the stop when the attempt ends.
            failAttempt(kStopped);
            break;
        case ConnectionState::Reconnecting:
            if (auto wait = std::exchange(m_retryWait, nullptr))
                wait->resolve(false);
            failAttempt(kStopped);
            if (!m_reconnectLoopRunning)
                finishStop();
            break;
        case ConnectionState::Connected:
            stopTimers();
            failPendingInvocations(kStopped);
            if (m_socket && m_state == ConnectionState::Disconnecting) {
                m_closeTimer.start(closeTimeoutMs);
                m_socket->close();
            } else {
                finishStop();
            }
            break;
        case ConnectionState::Disconnected:
        case ConnectionState::Disconnecting:
            break;
        }
    }
    co_await detail::wait(waiter);
}

void HubConnection::finishStop()
{
    if (m_state != ConnectionState::Disconnecting)
        return;
    m_closeTimer.stop();
    stopTimers();
    dropSocket();
    failPendingInvocations(kStopped);
    setState(ConnectionState::Disconnected);
    const bool emitClosed = std::exchange(m_emitClosedOnStop, false);
    auto waiters = std::exchange(m_stopWaiters, {});
    auto alive = m_alive;
    if (emitClosed)
        Q_EMIT closed(QString());
    // Stop waiters only return, so they may be woken even if a closed
    // handler dropped this connection.
    for (auto &waiter : waiters)
        waiter->resolve(true);
}

QCoro::Task<InvocationResult> HubConnection::invoke(QString target, boost::json::array arguments)
{
    if (m_state != ConnectionState::Connected || !m_socket)
        co_return InvocationResult {false, std::nullopt, kNotConnected};
    const QString id = QString::number(++m_nextInvocationId);
    auto pending = std::make_shared<detail::Pending<InvocationResult>>();
    m_pending.insert(id, pending);
    if (!sendText(protocol::invocationMessage(id, target, arguments))) {
        m_pending.remove(id);
        co_return InvocationResult {false, std::nullopt, u"The invocation could not be sent"_s};
    }
    // Nothing of `this` is touched after the wait: the connection may be gone.
    co_return co_await detail::wait(pending);
}

void HubConnection::processIncoming(QByteArrayView data)
{
    const auto alive = m_alive;
    // A handler that runs a nested event loop (never in our code) could let a
    // message in, say from a new socket, while this one's tree is still in
    // use; such a message is read into an arena of its own.
    std::shared_ptr<protocol::MessageReader> reader = m_reader;
    if (reader->inUse)
        reader = std::make_shared<protocol::MessageReader>();
    reader->inUse = true;
    const auto done = qScopeGuard([r = reader.get()] { r->inUse = false; });
    net::WebSocketClient *const socket = m_socket;
    const auto outcome = m_buffer.append(data, [&](std::string_view record) {
        // Only a whole record proves the server alive: one that trickles in
        // and never ends must not hold a dead connection open.
        m_lastReceived.start();
        if (!m_handshakeDone) {
            handleHandshakeRecord(record);
        } else if (!m_objectHandlers.empty() && dispatchObjectEvent(*reader, record)) {
            // Handled without a tree.
        } else if (std::optional<protocol::Message> message = reader->read(record)) {
            dispatch(*message);
        }
        // A handler may have stopped, restarted or dropped this connection.
        return *alive && m_socket == socket;
    });
    if (outcome == protocol::RecordBuffer::Outcome::TooLarge)
        recordTooLarge();
}

void HubConnection::recordTooLarge()
{
    const QString error =
        u"The server sent a hub message larger than %1 MiB"_s.arg(m_buffer.maxRecordSize() / (1024 * 1024));
    closeSocket(kCloseMessageTooBig, error);
    if (m_attempt)
        failAttempt(error);
    else
        connectionLost(error, true);
}

void HubConnection::handleHandshakeRecord(std::string_view record)
{
    const protocol::HandshakeAnswer answer = protocol::parseHandshakeAnswer(record);
    if (!answer.valid) {
        failAttempt(u"The server's handshake answer could not be read"_s);
        return;
    }
    if (answer.error) {
        failAttempt(u"The server refused the handshake: %1"_s.arg(*answer.error));
        return;
    }
    m_handshakeDone = true;
    m_handshakeTimer.stop();
    if (auto attempt = std::exchange(m_attempt, nullptr))
        attempt->resolve({true, {}});
}

bool HubConnection::dispatchObjectEvent(protocol::MessageReader &reader, std::string_view record)
{
    std::string key;
    const std::function<bool(std::string_view)> wanted = [this, &key](std::string_view target) {
        lowerCaseKey(target, key);
        return m_objectHandlers.contains(key);
    };
    const std::optional<protocol::ObjectEvent> event = reader.readObjectEvent(record, wanted);
    if (!event)
        return false;
    runHandlers(m_objectHandlers, key, m_alive, *event);
    return true;
}

void HubConnection::dispatch(protocol::Message &message)
{
    const boost::json::object &body = message.body;
    switch (protocol::MessageType(message.type)) {
    case protocol::MessageType::Invocation: {
        // Server events. We never answer them, even when they carry an id.
        const boost::json::value *target = body.if_contains("target");
        if (!target || !target->is_string())
            return;
        std::string key; // short names fit in the string itself, nothing is allocated
        lowerCaseKey(target->get_string(), key);
        static const boost::json::array noArguments;
        const boost::json::value *arguments = body.if_contains("arguments");
        const boost::json::array &args =
            arguments && arguments->is_array() ? arguments->get_array() : noArguments;
        runHandlers(m_handlers, key, m_alive, args);
        return;
    }
    case protocol::MessageType::Completion: {
        const std::optional<QString> id = protocol::stringField(body, "invocationId");
        if (!id)
            return;
        const auto pending = m_pending.take(*id);
        if (!pending)
            return;
        InvocationResult result;
        if (const boost::json::value *error = body.if_contains("error")) {
            result.error = error->is_string() ? *protocol::stringField(body, "error")
                                              : u"The server reported an error"_s;
        } else {
            result.ok = true;
            // Copied out of the scratch arena: the caller keeps the result.
            if (const boost::json::value *value = body.if_contains("result"))
                result.result.emplace(*value, boost::json::storage_ptr());
        }
        pending->resolve(std::move(result));
        return;
    }
    case protocol::MessageType::Close: {
        const QString error = protocol::stringField(body, "error").value_or(QString());
        const boost::json::value *allow = body.if_contains("allowReconnect");
        connectionLost(error.isEmpty() ? u"The server closed the connection"_s
                                       : u"The server closed the connection: %1"_s.arg(error),
            allow && allow->is_bool() && allow->get_bool());
        return;
    }
    case protocol::MessageType::Ping:
    case protocol::MessageType::StreamItem:
    case protocol::MessageType::StreamInvocation:
    case protocol::MessageType::CancelInvocation:
        return;
    }
    // Unknown types are ignored.
}

void HubConnection::onSocketGone(net::WebSocketClient *socket, const QString &error)
{
    if (socket != m_socket)
        return;
    if (m_attempt) {
        failAttempt(error);
        return;
    }
    connectionLost(error, true);
}

void HubConnection::failAttempt(const QString &error, bool tokenRefused)
{
    m_handshakeTimer.stop();
    if (auto attempt = std::exchange(m_attempt, nullptr))
        attempt->resolve({false, error, tokenRefused});
}

void HubConnection::connectionLost(const QString &error, bool allowReconnect)
{
    if (m_state == ConnectionState::Disconnecting) {
        finishStop();
        return;
    }
    if (m_state != ConnectionState::Connected)
        return;
    stopTimers();
    dropSocket();
    // The schedule starts over only after a connection that lasted; one lost
    // soon after it was made goes on where the last interruption left off,
    // so a server that accepts and drops us is not met by a storm.
    if (!m_interruptedSince.isValid() || m_connectedSince.hasExpired(stableConnectionMs)) {
        m_retryCount = 0;
        m_interruptedSince.start();
    }
    const std::optional<int> firstDelay = allowReconnect && m_retryPolicy
        ? m_retryPolicy->nextRetryDelayInMilliseconds({m_retryCount, m_interruptedSince.elapsed(), error})
        : std::nullopt;
    const auto alive = m_alive;
    if (firstDelay) {
        setState(ConnectionState::Reconnecting);
        Q_EMIT reconnecting(error);
        if (!*alive)
            return;
        if (m_state == ConnectionState::Reconnecting)
            reconnectLoop(error, *firstDelay);
    } else {
        setState(ConnectionState::Disconnected);
        Q_EMIT closed(error);
        if (!*alive)
            return;
    }
    // Calls waiting for an answer will not get one on this transport.
    failPendingInvocations(error);
}

void HubConnection::failPendingInvocations(const QString &error)
{
    const auto pending = std::exchange(m_pending, {});
    for (const auto &call : pending)
        call->resolve({false, std::nullopt, error});
}

bool HubConnection::sendText(const std::string &frame)
{
    if (!m_socket || !m_socket->isValid())
        return false;
    m_socket->sendText(frame);
    // Any message we send counts as a sign of life, so the ping waits again.
    if (m_state == ConnectionState::Connected)
        m_pingTimer.start(keepAliveIntervalMs);
    return true;
}

void HubConnection::startKeepAlive()
{
    m_connectedSince.start();
    m_pingTimer.start(keepAliveIntervalMs);
    m_lastReceived.start();
    m_serverTimeoutTimer.start(serverTimeoutMs);
}

void HubConnection::stopTimers()
{
    m_handshakeTimer.stop();
    m_pingTimer.stop();
    m_serverTimeoutTimer.stop();
}

void HubConnection::dropSocket()
{
    m_buffer.clear();
    m_handshakeDone = false;
    net::WebSocketClient *socket = std::exchange(m_socket, nullptr);
    if (!socket)
        return;
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
}

void HubConnection::closeSocket(int code, const QString &reason)
{
    m_buffer.clear();
    m_handshakeDone = false;
    net::WebSocketClient *socket = std::exchange(m_socket, nullptr);
    if (!socket)
        return;
    QObject::disconnect(socket, nullptr, this, nullptr);
    // The server is told why; it gets closeTimeoutMs to answer before the
    // socket is cut. Nothing it sends meanwhile reaches us.
    connect(socket, &net::WebSocketClient::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(closeTimeoutMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->close(code, reason);
}

} // namespace hub
