#pragma once

#include "net/web_socket_frame_reader.h"
#include "utils/alive_guard.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QAbstractSocket;
class QNetworkRequest;

namespace net {

// The client side of a WebSocket (RFC 6455) on a plain or TLS socket, just
// what the hub connection needs. Unlike QWebSocket it hands the payload of
// data frames over as raw bytes while they arrive: the hub protocol's records
// end with their own separator, so message boundaries do not matter to us, and
// decoding every text frame into a QString only for the JSON reader to encode
// it back to UTF-8 was a large share of the cost of an event.
//
// No extension is negotiated (no compression) and no subprotocol is asked
// for. A wss address uses the default TLS configuration with full
// certificate verification; proxies are those of any QAbstractSocket (the
// application proxy).
//
// What a server can make us hold is bounded: a data message is at most
// WebSocketFrameReader::kMaxMessageSize (16 MiB, closed with 1009 beyond),
// and a server that sends pings without reading our answers gets one pong at
// a time, for its latest ping (RFC 6455 allows answering only the most recent
// one): the frames we add on our own never put more than one pong and one
// close frame into the write backlog, whatever the owner sends.
//
// Signals come only from the event loop (socket activity or a call queued by
// open()), never from inside open(), sendText(), close() or abort(). The owner
// may delete the client (or deleteLater) from any signal or from the data
// handler.
class WebSocketClient : public QObject
{
    Q_OBJECT
public:
    // Payload bytes of text, binary and continuation frames, in order, as
    // they arrive: a frame may come in several slices and a slice never spans
    // two frames. The view is valid only during the call.
    using DataHandler = std::function<void(QByteArrayView bytes)>;

    // Close codes reported when no close frame says otherwise.
    static constexpr int kCloseNormal = 1000;
    static constexpr int kCloseProtocolError = 1002;
    static constexpr int kCloseMessageTooBig = 1009;
    static constexpr int kCloseNoStatus = 1005; // a close frame without a code
    static constexpr int kCloseAbnormal = 1006; // the connection ended without a close frame

    // The largest answer head to the upgrade request we read.
    static constexpr qsizetype kMaxHeadSize = 64 * 1024;

    explicit WebSocketClient(QObject *parent = nullptr);
    ~WebSocketClient() override;

    void setDataHandler(DataHandler handler);

    // Connects to the request's ws:// or wss:// address and asks for the
    // upgrade, sending the request's raw headers along. Emits connected() once
    // the server agreed, or errorOccurred() and disconnected(). May be called
    // once per client.
    void open(const QNetworkRequest &request);

    // True from connected() until the connection starts to close.
    bool isValid() const { return m_state == State::Open; }

    // One text frame. The bytes are sent as they are (the caller's UTF-8).
    // Returns false when the connection is not open.
    bool sendText(QByteArrayView utf8);

    // Sends a close frame and waits for the server's (or for the connection
    // to end), then emits disconnected(). Before the upgrade completed, the
    // connection is dropped and disconnected() follows from the event loop.
    // The reason is cut to what fits a control frame.
    void close(int code = kCloseNormal, const QString &reason = {});

    // Drops the connection at once. No signal and no data follow: the owner
    // that aborts has decided and needs no report.
    void abort();

    // The HTTP status of the server's answer to the upgrade request, 0
    // until its head has arrived: 101 once the upgrade was agreed; anything
    // else says why it was refused (401: the access token was not accepted).
    int upgradeStatus() const { return m_upgradeStatus; }

    // Why the connection failed (empty unless errorOccurred() was emitted).
    QString errorString() const { return m_error; }
    // The code and reason of the server's close frame; of our own when we
    // closed first and the server did not answer with one; 1006 when the
    // connection ended without a close frame.
    int closeCode() const { return m_closeCode; }
    QString closeReason() const { return m_closeReason; }

    // Bytes of our frames not yet handed to the system, a pong that waits
    // for its turn included.
    qint64 bytesToWrite() const;

Q_SIGNALS:
    void connected();
    // Always followed by disconnected() unless the owner aborts or deletes
    // the client in between.
    void errorOccurred(const QString &error);
    void disconnected();

private:
    enum class State { Idle, Connecting, Upgrading, Open, Closing, Closed };
    struct SignalScope;

    void connectSocket(const QString &host, quint16 port, bool tls);
    void onTransportReady();
    void onReadyRead();
    void onSocketError();
    void onSocketDisconnected();
    // Reads what is left, then reports the loss (with the socket's error
    // when `failed`, unless the server merely hung up).
    void onSocketEnded(bool failed);
    void onTransportLost(const QString &socketError);
    // Consumes `size` bytes of the upgrade answer; returns how many were part
    // of the head (the rest belongs to the frame stream), or -1 when the head
    // is not complete yet or the connection failed.
    qsizetype readHead(const char *data, qsizetype size);
    // Consumes frame bytes. Returns false when reading must stop (closed,
    // failed, aborted or deleted).
    bool readFrames(QByteArrayView bytes, const std::shared_ptr<const DataHandler> &handler,
        const AliveGuard<WebSocketClient> &alive);
    void answerPing(QByteArrayView payload);
    void onBytesWritten();
    // What the socket has not handed to the system yet.
    qint64 socketBacklog() const;
    // The server's close frame: echoed (unless we closed first), then the end.
    void onServerClose(int code, QByteArrayView reason);
    void sendFrame(int opcode, QByteArrayView payload);
    // Tells the server why (best effort) and ends the connection with an error.
    void failConnection(int closeCode, const QString &error);
    // Ends the connection and reports it: errorOccurred (when `error` is not
    // empty) then disconnected.
    void finish(const QString &error, bool graceful);
    void failQueued(const QString &error);
    // Stops listening to the socket and lets it go (flushing what it still
    // has to write when `graceful`).
    void releaseSocket(bool graceful);
    // Aborts and deletes a socket that is no longer ours, later when one of
    // its signals is being handled.
    void destroySocket(QAbstractSocket *socket) const;

    State m_state = State::Idle;
    QAbstractSocket *m_socket = nullptr;
    // A socket let go after a close, still sending its last bytes.
    QPointer<QAbstractSocket> m_lingering;
    // Raised while a socket signal is being handled: the socket must then
    // outlive the call even if we do not.
    int m_socketSignalDepth = 0;
    bool m_reading = false;
    // Bumped whenever the connection is dropped, so a call queued for an
    // earlier state does nothing.
    quint64 m_generation = 0;
    std::shared_ptr<const DataHandler> m_dataHandler;

    QByteArray m_request; // the upgrade request, sent once the transport is up
    QByteArray m_expectedAccept;
    QByteArray m_head; // the upgrade answer so far
    int m_upgradeStatus = 0;

    // Read buffer, reused for every read.
    std::unique_ptr<char[]> m_readBuffer;

    WebSocketFrameReader m_frames;
    bool m_tls = false;
    // The payload of the latest ping, while an earlier pong still waits in
    // the socket.
    QByteArray m_pendingPong;
    bool m_pongWaiting = false;

    bool m_closeSent = false;
    QString m_error;
    int m_closeCode = kCloseAbnormal;
    QString m_closeReason;
};

} // namespace net
