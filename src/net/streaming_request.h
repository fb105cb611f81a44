#pragma once

#include "net/http_answer_reader.h"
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
//
// The server is not trusted to behave: the answer goes through an
// HttpAnswerReader, which bounds its size and refuses what is malformed, and
// the time limits are deadlines the server cannot stretch. Connecting must
// end within the connect limit, sending the body within the send limit, and
// once the body is out the whole answer must arrive within the receive
// limit, however slowly it trickles in. A head that could not be written
// safely (a CR, LF or NUL where it would end a line early) fails the request
// before anything is sent.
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
    int status() const { return m_answer.status(); }
    const QByteArray &contentType() const { return m_answer.contentType(); }
    const QByteArray &body() const { return m_answer.body(); }
    const std::optional<TransportError> &failure() const { return m_failure; }

Q_SIGNALS:
    void finished();

private:
    void onConnected();
    void pump();
    void onReadyRead();
    void onSocketError(QAbstractSocket::SocketError error);
    void onDisconnected();
    // Ends the request by what the answer reader says: done, failed or not yet.
    void settle(HttpAnswerReader::State state);
    void fail(TransportError::Kind kind, const QString &detail);
    void succeed();
    void reportProgress();

    QUrl m_url;
    QByteArray m_head;
    // Why the head cannot be written; the request fails on start().
    QString m_unsafeHead;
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

    HttpAnswerReader m_answer;
    QByteArray m_readBlock;
    std::optional<TransportError> m_failure;
    bool m_finished = false;
};
