/*
 * Speaks the hub protocol over one WebSocket. Incoming text is gathered in m_buffer by onText(),
 * cut into records and passed to handleRecord(), which completes the handshake first and then
 * emits invoked() for method calls. Outgoing records pass the same three checks: not closed, not
 * silent, handshake done. Three timers watch for quiet in either direction and for a late
 * handshake. However the connection ends, finish() emits finished() once, and the owner is
 * expected to free the object after that.
 */
#include "hub_connection.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace devserver {

namespace {
// JSON requires control characters inside strings to be escaped, so this raw byte can only mean
// the end of a record.
constexpr char recordSeparator = '\x1e';
}

HubConnection::HubConnection(std::unique_ptr<QWebSocket> socket, qint64 userId, qint64 sessionId,
    const QString &baseUrl, const HubTimings &timings, QObject *parent)
    : QObject(parent)
    , m_socket(std::move(socket))
    , m_sessionId(sessionId)
    , m_viewer {userId, baseUrl}
    , m_timings(timings)
{
    // These limits cover a single WebSocket message or frame; onText() applies the same number to
    // a record spread over several messages.
    m_socket->setMaxAllowedIncomingMessageSize(static_cast<quint64>(timings.maxMessageBytes));
    m_socket->setMaxAllowedIncomingFrameSize(static_cast<quint64>(timings.maxMessageBytes));
    connect(m_socket.get(), &QWebSocket::textMessageReceived, this, &HubConnection::onText);
    connect(m_socket.get(), &QWebSocket::binaryMessageReceived, this,
        [this](const QByteArray &) { closeWithMessage(u"Binary messages are not supported"_s, false); });
    connect(m_socket.get(), &QWebSocket::disconnected, this, &HubConnection::finish);
    // Resumes a sendRepeated() run whenever the socket has drained a little; writeRepeated() stops
    // early when enough is queued.
    connect(m_socket.get(), &QWebSocket::bytesWritten, this, [this] {
        if (m_repeat.fullMessages > 0 || m_repeat.tailPending)
            writeRepeated();
    });

    // Single shot, but re-armed after each record sent, so a ping goes out only after keepAliveMs
    // without other traffic. The ping itself re-arms it through sendRecord(). It first starts when
    // the handshake succeeds.
    m_keepAlive.setSingleShot(true);
    m_keepAlive.setInterval(timings.keepAliveMs);
    connect(&m_keepAlive, &QTimer::timeout, this, [this] { sendRecord(QJsonObject {{u"type"_s, 6}}); });

    // Runs from construction and is restarted by incoming text in onText(), so a client's ping is
    // enough to hold it off.
    m_clientTimeout.setSingleShot(true);
    m_clientTimeout.setInterval(timings.clientTimeoutMs);
    connect(&m_clientTimeout, &QTimer::timeout, this, [this] {
        closeWithMessage(u"Server timeout elapsed without receiving a message from the client."_s, true);
    });
    m_clientTimeout.start();

    m_handshakeTimeout.setSingleShot(true);
    m_handshakeTimeout.setInterval(timings.handshakeTimeoutMs);
    connect(&m_handshakeTimeout, &QTimer::timeout, this, [this] {
        if (!m_handshakeDone)
            abort();
    });
    m_handshakeTimeout.start();
}

HubConnection::~HubConnection()
{
    // m_socket is the first member declared and so the last destroyed. A signal it raised while
    // going down would otherwise reach finish() after the timers are gone.
    if (m_socket)
        m_socket->disconnect(this);
}

void HubConnection::onText(const QString &text)
{
    if (m_closed)
        return;
    // Even a fragment of a record proves that the client is alive.
    m_clientTimeout.start();
    m_buffer += text.toUtf8();
    qsizetype end;
    // m_closed is checked again for each record, because handling one can close the connection and
    // the records after it must then be ignored. HubServer frees connections with deleteLater(),
    // so this object survives the loop.
    while (!m_closed && (end = m_buffer.indexOf(recordSeparator)) >= 0) {
        const QByteArray record = m_buffer.left(end);
        // Drops the record together with its separator. If the buffer holds one whole record and
        // half of the next, the half stays for the next message.
        m_buffer.remove(0, end + 1);
        handleRecord(record);
    }
    // Only the unfinished rest is measured here, as complete records have already been taken out.
    if (m_buffer.size() > m_timings.maxMessageBytes)
        closeWithMessage(u"Message too large"_s, false);
}

void HubConnection::handleRecord(const QByteArray &record)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(record, &error);
    const QJsonObject object = document.object();

    if (!m_handshakeDone) {
        // A missing version reads as -1 and is refused like a wrong one.
        const bool valid = error.error == QJsonParseError::NoError && document.isObject() &&
            object.value(u"protocol"_s).toString() == u"json"_s && object.value(u"version"_s).toInt(-1) == 1;
        if (!valid) {
            // The handshake answer is the only record allowed before the handshake.
            if (!m_silent) {
                m_socket->sendTextMessage(QString::fromUtf8(
                    QJsonDocument(
                        QJsonObject {{u"error"_s, u"Only the json protocol, version 1, is supported."_s}})
                        .toJson(QJsonDocument::Compact) +
                    recordSeparator));
            }
            abort();
            return;
        }
        // Must be set before ready() is emitted, since a receiver may send at once and
        // sendRecord() drops records until the handshake is done.
        m_handshakeDone = true;
        m_handshakeTimeout.stop();
        if (!m_silent) {
            // An empty object is the protocol's word for an accepted handshake. It is written
            // before ready(), so it precedes any event.
            m_socket->sendTextMessage(QString::fromLatin1(QByteArray("{}") + recordSeparator));
            m_keepAlive.start();
        }
        Q_EMIT ready(this);
        return;
    }

    if (error.error != QJsonParseError::NoError || !document.isObject())
        return; // a malformed record is dropped; the connection stays
    const int type = object.value(u"type"_s).toInt(0);
    switch (type) {
    case 1: {
        // An empty id means that the caller wants no answer; sendResult() and sendError() then
        // send nothing.
        const QString invocationId = object.value(u"invocationId"_s).toString();
        const QString target = object.value(u"target"_s).toString();
        const QJsonValue arguments = object.value(u"arguments"_s);
        if (target.isEmpty() || !arguments.isArray()) {
            if (!invocationId.isEmpty())
                sendError(
                    invocationId, u"Invalid invocation: a target and an arguments array are required."_s);
            return;
        }
        Q_EMIT invoked(this, invocationId, target, arguments.toArray());
        return;
    }
    case 4:
        sendError(object.value(u"invocationId"_s).toString(), u"Streaming methods are not supported."_s);
        return;
    case 6: // ping: hearing it was the point
        return;
    case 7:
        // Setting the flag first stops further sending and ends the loop in onText(); finish()
        // follows when the socket reports the disconnect.
        m_closed = true;
        m_socket->close();
        return;
    default:
        return; // stream items, cancellations and unknown types are ignored
    }
}

void HubConnection::sendRecord(const QJsonObject &object)
{
    if (m_closed || m_silent || !m_handshakeDone)
        return;
    m_socket->sendTextMessage(
        QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact) + recordSeparator));
    m_keepAlive.start();
}

QByteArray HubConnection::invocationRecord(const QString &target, const QJsonArray &arguments)
{
    const QJsonObject record {{u"type"_s, 1}, {u"target"_s, target}, {u"arguments"_s, arguments}};
    return QJsonDocument(record).toJson(QJsonDocument::Compact) + recordSeparator;
}

void HubConnection::sendSerialized(const QByteArray &record)
{
    if (m_closed || m_silent || !m_handshakeDone)
        return;
    m_socket->sendTextMessage(QString::fromUtf8(record));
    m_keepAlive.start();
}

void HubConnection::sendRepeated(const QByteArray &record, int copies, int perMessage)
{
    if (m_closed || m_silent || !m_handshakeDone || copies <= 0)
        return;
    // Keeps the value between 1 and copies, so the divisions below never divide by zero. For 10
    // copies at 4 per message this gives two full messages and a tail of 2.
    perMessage = std::max(1, std::min(perMessage, copies));
    const QString one = QString::fromUtf8(record);
    m_repeat.batch = one.repeated(perMessage);
    m_repeat.fullMessages = copies / perMessage;
    m_repeat.tail = one.repeated(copies % perMessage);
    m_repeat.tailPending = !m_repeat.tail.isEmpty();
    writeRepeated();
}

void HubConnection::writeRepeated()
{
    // Keeps a few messages queued, so the socket never runs dry and memory stays small.
    constexpr qint64 kQueued = 4 * 1024 * 1024;
    // The queue is checked before each message, so it can exceed the limit by up to one message.
    // What remains is sent on a later bytesWritten signal.
    while (!m_closed && (m_repeat.fullMessages > 0 || m_repeat.tailPending) &&
        m_socket->bytesToWrite() < kQueued) {
        if (m_repeat.fullMessages > 0) {
            --m_repeat.fullMessages;
            m_socket->sendTextMessage(m_repeat.batch);
        } else {
            m_repeat.tailPending = false;
            m_socket->sendTextMessage(m_repeat.tail);
        }
    }
    // Releases the batch and tail strings once the run is complete.
    if (m_repeat.fullMessages == 0 && !m_repeat.tailPending)
        m_repeat = {};
    m_keepAlive.start();
}

void HubConnection::sendEvent(const QString &target, const QJsonArray &arguments)
{
    sendRecord(QJsonObject {{u"type"_s, 1}, {u"target"_s, target}, {u"arguments"_s, arguments}});
}

void HubConnection::sendResult(const QString &invocationId, const QJsonValue &result)
{
    if (invocationId.isEmpty())
        return;
    QJsonObject completion {{u"type"_s, 3}, {u"invocationId"_s, invocationId}};
    // Undefined leaves the key out, while a JSON null is sent as "result":null.
    if (!result.isUndefined())
        completion.insert(u"result"_s, result);
    sendRecord(completion);
}

void HubConnection::sendError(const QString &invocationId, const QString &error)
{
    if (invocationId.isEmpty())
        return;
    sendRecord(QJsonObject {{u"type"_s, 3}, {u"invocationId"_s, invocationId}, {u"error"_s, error}});
}

void HubConnection::closeWithMessage(const QString &error, bool allowReconnect)
{
    if (m_closed)
        return;
    QJsonObject close {{u"type"_s, 7}};
    if (!error.isEmpty())
        close.insert(u"error"_s, error);
    if (allowReconnect)
        close.insert(u"allowReconnect"_s, true);
    // Must come before m_closed is set, or sendRecord() would drop the close record. Before the
    // handshake it is dropped anyway, and the client just sees the socket close.
    sendRecord(close);
    m_closed = true;
    m_socket->close();
}

void HubConnection::abort()
{
    if (m_closed)
        return;
    m_closed = true;
    m_socket->abort();
    // Called directly so that finished() does not depend on the socket reporting a disconnect; if
    // it already has, m_finished makes this a no-op.
    finish();
}

void HubConnection::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_closed = true;
    m_keepAlive.stop();
    m_clientTimeout.stop();
    m_handshakeTimeout.stop();
    Q_EMIT finished(this);
}

} // namespace devserver
