#pragma once

#include "wire_json.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QTimer>
#include <QWebSocket>

#include <memory>

namespace devserver {

struct HubTimings
{
    int keepAliveMs = 15000; // we ping when we have sent nothing for this long
    int clientTimeoutMs = 30000; // we drop a client we have heard nothing from for this long
    int handshakeTimeoutMs = 15000;
    qint64 maxMessageBytes = 1024 * 1024; // one record, and the unparsed rest of a split record
};

// One client of the hub: SignalR JSON protocol v1 framing (records ended by 0x1E, several per
// WebSocket message or split across messages), the handshake, pings both ways and the close message.
class HubConnection : public QObject
{
    Q_OBJECT
public:
    HubConnection(std::unique_ptr<QWebSocket> socket, qint64 userId, qint64 sessionId, const QString &baseUrl,
        const HubTimings &timings, QObject *parent = nullptr);
    ~HubConnection() override;

    qint64 userId() const { return m_viewer.userId; }
    qint64 sessionId() const { return m_sessionId; }
    const Viewer &viewer() const { return m_viewer; }
    bool isReady() const { return m_handshakeDone && !m_closed; }

    void sendEvent(const QString &target, const QJsonArray &arguments);
    // A complete record (with its separator) built once for many connections.
    void sendSerialized(const QByteArray &record);
    // Sends `copies` copies of one complete record, `perMessage` records to a WebSocket message,
    // writing only as fast as the socket drains (benchmarks push hundreds of thousands).
    void sendRepeated(const QByteArray &record, int copies, int perMessage);
    static QByteArray invocationRecord(const QString &target, const QJsonArray &arguments);
    void sendResult(const QString &invocationId, const QJsonValue &result);
    void sendError(const QString &invocationId, const QString &error);
    // Sends the close message, then closes the socket.
    void closeWithMessage(const QString &error, bool allowReconnect);
    // Drops the socket without a close message, as a broken network would.
    void abort();
    // A silent connection sends nothing at all (no pings, answers or events).
    void setSilent(bool silent) { m_silent = silent; }

Q_SIGNALS:
    void ready(devserver::HubConnection *connection);
    void invoked(devserver::HubConnection *connection, const QString &invocationId, const QString &target,
        const QJsonArray &arguments);
    void finished(devserver::HubConnection *connection);

private:
    void onText(const QString &text);
    void handleRecord(const QByteArray &record);
    void sendRecord(const QJsonObject &object);
    void finish();
    void writeRepeated();

    std::unique_ptr<QWebSocket> m_socket;
    qint64 m_sessionId = 0;
    Viewer m_viewer;
    HubTimings m_timings;
    QByteArray m_buffer;
    QTimer m_keepAlive;
    QTimer m_clientTimeout;
    QTimer m_handshakeTimeout;
    bool m_handshakeDone = false;
    bool m_closed = false;
    bool m_silent = false;
    bool m_finished = false;
    struct Repeat
    {
        QString batch; // perMessage copies of the record
        QString tail; // the last, shorter message
        qint64 fullMessages = 0;
        bool tailPending = false;
    };
    Repeat m_repeat;
};

} // namespace devserver
