#include "net/streaming_request.h"

#include "net/http_head.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Blocks read from a file per write, and how much may wait in the socket's
// own buffer before we stop reading: enough to keep the kernel busy between
// two turns of the event loop, small enough to stay out of the memory figures.
constexpr qint64 kBlock = 1024 * 1024;
constexpr qint64 kHighWater = 2 * kBlock;
// How much of the answer is taken from the socket at a time.
constexpr qint64 kReadBlock = 64 * 1024;

void armTimer(QTimer &timer, std::chrono::milliseconds limit)
{
    if (limit.count() > 0)
        timer.start(limit);
}

} // namespace

StreamingRequest::StreamingRequest(
    const QUrl &url, const HttpRequest &request, const Timeouts &limits, QObject *parent)
    : QObject(parent)
    , m_url(url)
    , m_onSendProgress(request.onSendProgress)
{
    const auto &form = std::get<std::shared_ptr<const MultipartBody>>(request.body);
    m_pieces = form->open();
    for (const MultipartBody::Piece &piece : m_pieces)
        m_bodySize += piece.size;

    const bool tls = url.scheme() == u"https"_s;
    const QByteArray target = http_head::requestTarget(url);
    const QByteArray host = http_head::hostHeader(url, tls ? 443 : 80);

    QList<std::pair<QByteArray, QByteArray>> headers {{"Host", host}};
    for (const auto &[name, value] : request.headers) {
        if (name.compare("Content-Type", Qt::CaseInsensitive) != 0)
            headers.emplaceBack(name, value);
    }
    headers.emplaceBack("Content-Type", form->contentType());
    headers.emplaceBack("Content-Length", QByteArray::number(m_bodySize));
    headers.emplaceBack("Connection", "close");

    // Nothing from the caller may end a line of the head early and start a
    // header of its own (a token with a line break in it would). The name is
    // told only when it is itself harmless; a value is never told.
    if (!http_head::isValidHeaderName(request.method))
        m_unsafeHead = u"refused to write the request: the method is not a token"_s;
    else if (!http_head::isValidHeaderValue(target) || target.contains(' '))
        m_unsafeHead = u"refused to write the request: the target holds a space, CR, LF or NUL"_s;
    m_head = request.method + ' ' + target + " HTTP/1.1\r\n";
    for (const auto &[name, value] : std::as_const(headers)) {
        if (m_unsafeHead.isEmpty() && !http_head::isValidHeaderName(name))
            m_unsafeHead = u"refused to write a header whose name is not a token"_s;
        else if (m_unsafeHead.isEmpty() && !http_head::isValidHeaderValue(value))
            m_unsafeHead =
                u"refused to write header %1: its value holds CR, LF or NUL"_s.arg(QString::fromLatin1(name));
        m_head += name + ": " + value + "\r\n";
    }
    m_head += "\r\n";

    for (QTimer *timer : {&m_connectTimer, &m_sendTimer, &m_receiveTimer})
        timer->setSingleShot(true);
    m_connectTimer.setInterval(request.connectTimeout.value_or(limits.connect));
    m_sendTimer.setInterval(request.sendTimeout.value_or(limits.send));
    m_receiveTimer.setInterval(request.receiveTimeout.value_or(limits.receive));
    connect(&m_connectTimer, &QTimer::timeout, this,
        [this] { fail(TransportError::Kind::ConnectTimeout, u"no connection in time"_s); });
    connect(&m_sendTimer, &QTimer::timeout, this,
        [this] { fail(TransportError::Kind::SendTimeout, u"the body was not sent in time"_s); });
    connect(&m_receiveTimer, &QTimer::timeout, this,
        [this] { fail(TransportError::Kind::ReceiveTimeout, u"no answer in time"_s); });
}

void StreamingRequest::start()
{
    if (!m_unsafeHead.isEmpty()) {
        fail(TransportError::Kind::Unknown, m_unsafeHead);
        return;
    }
    const bool tls = m_url.scheme() == u"https"_s;
    if (tls) {
        auto *socket = new QSslSocket(this);
        m_socket = socket;
        connect(socket, &QSslSocket::encrypted, this, &StreamingRequest::onConnected);
    } else {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QAbstractSocket::connected, this, &StreamingRequest::onConnected);
    }
    connect(m_socket, &QAbstractSocket::bytesWritten, this, &StreamingRequest::pump);
    connect(m_socket, &QAbstractSocket::readyRead, this, &StreamingRequest::onReadyRead);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &StreamingRequest::onSocketError);
    connect(m_socket, &QAbstractSocket::disconnected, this, &StreamingRequest::onDisconnected);

    armTimer(m_connectTimer, std::chrono::milliseconds(m_connectTimer.interval()));
    const QString host = m_url.host();
    const quint16 port = quint16(m_url.port(tls ? 443 : 80));
    if (tls)
        static_cast<QSslSocket *>(m_socket)->connectToHostEncrypted(host, port);
    else
        m_socket->connectToHost(host, port);
}

void StreamingRequest::abort()
{
    fail(TransportError::Kind::Cancel, u"cancelled"_s);
}

void StreamingRequest::onConnected()
{
    if (m_finished)
        return;
    m_connectTimer.stop();
    m_connected = true;
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    armTimer(m_sendTimer, std::chrono::milliseconds(m_sendTimer.interval()));
    m_socket->write(m_head);
    m_block.resize(kBlock);
    pump();
}

void StreamingRequest::pump()
{
    if (m_finished || m_pumping || !m_connected)
        return;
    m_pumping = true;
    while (m_piece < m_pieces.size() && m_socket->bytesToWrite() < kHighWater) {
        MultipartBody::Piece &piece = m_pieces[m_piece];
        if (!piece.device) {
            m_socket->write(piece.bytes);
            m_bodyQueued += piece.size;
            ++m_piece;
            continue;
        }
        const qint64 want = std::min(kBlock, piece.size - m_pieceDone);
        if (want <= 0) {
            piece.device.reset(); // done with this file
            ++m_piece;
            m_pieceDone = 0;
            continue;
        }
        const qint64 n = piece.device->read(m_block.data(), want);
        if (n <= 0) {
            // The device has recorded why; the caller reports the file.
            m_pumping = false;
            fail(TransportError::Kind::Unknown, piece.device->errorString());
            return;
        }
        m_socket->write(m_block.constData(), n);
        m_pieceDone += n;
        m_bodyQueued += n;
    }
    m_pumping = false;
    reportProgress();
    if (m_finished)
        return;
    if (m_piece == m_pieces.size() && m_socket->bytesToWrite() == 0 && !m_sendingDone) {
        m_sendingDone = true;
        m_sendTimer.stop();
        // A deadline for the whole answer: nothing the server sends restarts it.
        armTimer(m_receiveTimer, std::chrono::milliseconds(m_receiveTimer.interval()));
    }
}

void StreamingRequest::reportProgress()
{
    if (!m_onSendProgress || m_bodySize <= 0)
        return;
    // What still waits in the socket's buffer has not been sent; the head
    // goes first, so it leaves the buffer before any of the body.
    const qint64 pending = m_socket->bytesToWrite();
    const qint64 sent = std::clamp<qint64>(m_bodyQueued - pending, 0, m_bodySize);
    if (sent == m_lastReported)
        return;
    m_lastReported = sent;
    m_onSendProgress(sent, m_bodySize);
}

void StreamingRequest::onReadyRead()
{
    if (m_finished)
        return;
    // In blocks, so that the reader refuses an answer past its bounds before
    // more of it is copied anywhere.
    m_readBlock.resize(kReadBlock);
    while (!m_finished && m_socket->bytesAvailable() > 0) {
        const qint64 n = m_socket->read(m_readBlock.data(), kReadBlock);
        if (n <= 0)
            break;
        settle(m_answer.feed(QByteArrayView(m_readBlock.constData(), n)));
    }
}

void StreamingRequest::settle(HttpAnswerReader::State state)
{
    switch (state) {
    case HttpAnswerReader::State::NeedMore:
        return;
    case HttpAnswerReader::State::Complete:
        succeed();
        return;
    case HttpAnswerReader::State::Failed:
        fail(TransportError::Kind::Unknown, m_answer.error());
        return;
    }
}

void StreamingRequest::onDisconnected()
{
    if (m_finished)
        return;
    // A body that runs until the close is complete now; anything else was
    // cut short.
    settle(m_answer.finish());
}

void StreamingRequest::onSocketError(QAbstractSocket::SocketError error)
{
    if (m_finished)
        return;
    // An answer may already be complete when the server closes early (for
    // example a refusal before the whole body arrived).
    if (m_socket->bytesAvailable() > 0)
        onReadyRead();
    if (m_finished)
        return;
    switch (error) {
    case QAbstractSocket::RemoteHostClosedError:
        onDisconnected();
        return;
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::TemporaryError:
        fail(TransportError::Kind::ConnectionError, m_socket->errorString());
        return;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInvalidUserDataError:
    case QAbstractSocket::SslInternalError:
        fail(TransportError::Kind::BadCertificate, m_socket->errorString());
        return;
    default:
        fail(TransportError::Kind::Unknown, m_socket->errorString());
        return;
    }
}

void StreamingRequest::fail(TransportError::Kind kind, const QString &detail)
{
    if (m_finished)
        return;
    m_failure = TransportError(kind, detail);
    succeed();
}

void StreamingRequest::succeed()
{
    if (m_finished)
        return;
    m_finished = true;
    m_connectTimer.stop();
    m_sendTimer.stop();
    m_receiveTimer.stop();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    m_pieces.clear(); // closes the files
    Q_EMIT finished();
}
