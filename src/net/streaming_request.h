#pragma once

#include "net/http_message.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <optional>
#include <vector>

// One HTTP/1.1 request with a multipart body, sent over a socket of its own
// on this thread. QNetworkAccessManager hands an upload body to its network
// thread 16 KiB at a time, one thread hop per piece, which caps a loopback
// upload near 90 MiB/s; here the body goes from the file to the socket in
// large blocks with nothing in between, and the response is read the usual
// way. TLS is verified exactly as for every other request (the default
// configuration); certificate errors are never ignored.
class StreamingRequest : public QObject
{
    Q_OBJECT
public:
    // `url` is the full address; `request.body` must be a multipart form.
    // Throws what the form's openers throw.
    StreamingRequest(
        const QUrl &url, const HttpRequest &request, const Timeouts &limits, QObject *parent = nullptr);

    void start();
    // Ends the request at once as cancelled.
    void abort();

    bool isFinished() const { return m_finished; }
    // After finished(): either a complete response or the failure.
    int status() const { return m_status; }
    const QByteArray &contentType() const { return m_contentType; }
    const QByteArray &body() const { return m_body; }
    const std::optional<TransportError> &failure() const { return m_failure; }

Q_SIGNALS:
    void finished();

private:
    void onConnected();
    void pump();
    void onReadyRead();
    void onSocketError(QAbstractSocket::SocketError error);
    void onDisconnected();
    // Parses what has arrived; true once the response is complete.
    bool parseResponse();
    void fail(TransportError::Kind kind, const QString &detail);
    void succeed();
    void reportProgress();

    QUrl m_url;
    QByteArray m_head;
    std::vector<MultipartBody::Piece> m_pieces;
    std::size_t m_piece = 0;
    qint64 m_pieceDone = 0;
    qint64 m_bodySize = 0;
    qint64 m_bodyQueued = 0;
    qint64 m_lastReported = -1;
    std::function<void(qint64, qint64)> m_onSendProgress;
    QByteArray m_block;
    bool m_connected = false;
    bool m_pumping = false;
    bool m_sendingDone = false;

    QAbstractSocket *m_socket = nullptr;
    QTimer m_connectTimer;
    QTimer m_sendTimer;
    QTimer m_receiveTimer;

    QByteArray m_in;
    bool m_haveHead = false;
    bool m_chunked = false;
    qint64 m_contentLength = -1;
    int m_status = 0;
    QByteArray m_contentType;
    QByteArray m_body;
    std::optional<TransportError> m_failure;
    bool m_finished = false;
};
