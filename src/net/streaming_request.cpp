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
// An answer to an upload is a small JSON object; anything far larger is not
// one, and is not worth the memory.
constexpr qint64 kMaxResponse = 16 * 1024 * 1024;

QByteArray headerValue(const QList<QByteArray> &lines, const QByteArray &name)
{
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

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

    m_head = request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto &[name, value] : request.headers) {
        if (name.compare("Content-Type", Qt::CaseInsensitive) != 0)
            m_head += name + ": " + value + "\r\n";
    }
    m_head += "Content-Type: " + form->contentType() +
        "\r\nContent-Length: " + QByteArray::number(m_bodySize) + "\r\nConnection: close\r\n\r\n";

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
    m_in += m_socket->readAll();
    if (m_receiveTimer.isActive())
        m_receiveTimer.start();
    if (m_in.size() > kMaxResponse) {
        fail(TransportError::Kind::Unknown, u"the answer is too large"_s);
        return;
    }
    if (parseResponse())
        succeed();
}

bool StreamingRequest::parseResponse()
{
    while (!m_haveHead) {
        const qsizetype end = m_in.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const QList<QByteArray> lines = m_in.left(end).split('\n');
        m_in.remove(0, end + 4);
        const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
        bool ok = false;
        const int status = statusLine.size() >= 2 ? statusLine[1].toInt(&ok) : 0;
        if (!ok || !statusLine[0].startsWith("HTTP/1.")) {
            fail(TransportError::Kind::Unknown, u"not an HTTP answer"_s);
            return false;
        }
        if (status >= 100 && status < 200)
            continue; // an interim answer ("100 Continue"); the real one follows
        m_status = status;
        m_contentType = headerValue(lines, "Content-Type");
        m_chunked = headerValue(lines, "Transfer-Encoding").toLower().contains("chunked");
        const QByteArray length = headerValue(lines, "Content-Length");
        m_contentLength = length.isEmpty() ? -1 : length.toLongLong(&ok);
        if (!length.isEmpty() && (!ok || m_contentLength < 0)) {
            fail(TransportError::Kind::Unknown, u"bad Content-Length"_s);
            return false;
        }
        m_haveHead = true;
    }
    if (m_status == 204 || m_status == 304)
        return true;
    if (m_chunked) {
        while (true) {
            const qsizetype lineEnd = m_in.indexOf("\r\n");
            if (lineEnd < 0)
                return false;
            bool ok = false;
            const qint64 size = m_in.left(lineEnd).split(';').first().trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) {
                fail(TransportError::Kind::Unknown, u"bad chunked encoding"_s);
                return false;
            }
            if (size == 0)
                return true; // trailers, if any, are of no interest
            if (m_in.size() < lineEnd + 2 + size + 2)
                return false;
            m_body += m_in.mid(lineEnd + 2, size);
            m_in.remove(0, lineEnd + 2 + size + 2);
        }
    }
    if (m_contentLength >= 0) {
        if (m_in.size() < m_contentLength)
            return false;
        m_body = m_in.left(m_contentLength);
        return true;
    }
    return false; // the body runs until the server closes
}

void StreamingRequest::onDisconnected()
{
    if (m_finished)
        return;
    if (m_haveHead && !m_chunked && m_contentLength < 0) {
        m_body = std::exchange(m_in, {});
        succeed();
        return;
    }
    fail(TransportError::Kind::Unknown, u"the server closed the connection"_s);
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
