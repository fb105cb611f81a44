#include "net/web_socket_client.h"

#include "net/web_socket_handshake.h"

#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>
#include <QtEndian>
#include <algorithm>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace net {

namespace {

// Enough for a burst of events per read, small enough to keep around.
constexpr qint64 kReadBlock = 64 * 1024;
constexpr qsizetype kMaxControlPayload = WebSocketFrameReader::kMaxControlPayload;

using Opcode = WebSocketFrameReader::Opcode;
using Event = WebSocketFrameReader::Event;

} // namespace

WebSocketClient::WebSocketClient(QObject *parent)
    : QObject(parent)
{ }

WebSocketClient::~WebSocketClient()
{
    ++m_generation;
    // A socket whose signal is being handled (the owner deleted us from one
    // of ours) must outlive that call: Qt touches it after the emit returns.
    for (QAbstractSocket *socket : {std::exchange(m_socket, nullptr), m_lingering.data()}) {
        if (!socket)
            continue;
        QObject::disconnect(socket, nullptr, this, nullptr);
        destroySocket(socket);
    }
}

void WebSocketClient::setDataHandler(DataHandler handler)
{
    m_dataHandler = std::make_shared<const DataHandler>(std::move(handler));
}

void WebSocketClient::open(const QNetworkRequest &request)
{
    if (m_state != State::Idle)
        return;
    m_state = State::Connecting;
    const QUrl url = request.url();
    const QString scheme = url.scheme().toLower();
    const bool tls = scheme == u"wss"_s;
    if ((!tls && scheme != u"ws"_s) || url.host().isEmpty()) {
        failQueued(u"The WebSocket address must start with ws:// or wss:// and name a host"_s);
        return;
    }
    const int port = url.port(tls ? 443 : 80);

    std::optional<websocket::UpgradeRequest> upgrade = websocket::makeUpgradeRequest(request);
    if (!upgrade) {
        // Not a byte goes out: no connection is even attempted.
        failQueued(u"A header of the WebSocket upgrade request holds a line break, a NUL or a character a "
                   u"header name cannot have; the request was not sent"_s);
        return;
    }
    m_request = std::move(upgrade->head);
    m_expectedAccept = std::move(upgrade->expectedAccept);

    // Connecting may fail at once (an address that cannot be reached); the
    // owner hears of it from the event loop, not from inside this call.
    QMetaObject::invokeMethod(
        this,
        [this, generation = m_generation, hostName = url.host(), port, tls] {
            if (generation == m_generation)
                connectSocket(hostName, quint16(port), tls);
        },
        Qt::QueuedConnection);
}

void WebSocketClient::connectSocket(const QString &host, quint16 port, bool tls)
{
    m_tls = tls;
    if (tls) {
        // The default configuration: the system's trust store, full verification.
        auto *socket = new QSslSocket(this);
        m_socket = socket;
        connect(socket, &QSslSocket::encrypted, this, &WebSocketClient::onTransportReady);
        // Encrypted bytes leaving: the backlog shrank.
        connect(socket, &QSslSocket::encryptedBytesWritten, this, &WebSocketClient::onBytesWritten);
    } else {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QAbstractSocket::connected, this, &WebSocketClient::onTransportReady);
    }
    connect(m_socket, &QAbstractSocket::readyRead, this, &WebSocketClient::onReadyRead);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &WebSocketClient::onSocketError);
    connect(m_socket, &QAbstractSocket::disconnected, this, &WebSocketClient::onSocketDisconnected);
    connect(m_socket, &QAbstractSocket::bytesWritten, this, &WebSocketClient::onBytesWritten);
    // Last thing: a failure reported from inside may end (or delete) us.
    if (tls)
        static_cast<QSslSocket *>(m_socket)->connectToHostEncrypted(host, port);
    else
        m_socket->connectToHost(host, port);
}

// Socket signal handlers count themselves in, so that the socket survives an
// owner that deletes us from inside one of them.
struct WebSocketClient::SignalScope
{
    explicit SignalScope(WebSocketClient *client)
        : alive(client)
    {
        ++client->m_socketSignalDepth;
    }
    ~SignalScope()
    {
        if (alive)
            --alive->m_socketSignalDepth;
    }
    Q_DISABLE_COPY_MOVE(SignalScope)
    const AliveGuard<WebSocketClient> alive;
};

void WebSocketClient::onTransportReady()
{
    if (m_state != State::Connecting || !m_socket)
        return;
    // Small frames (pings, invocations) go out at once.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_state = State::Upgrading;
    m_socket->write(m_request);
    // It holds the bearer token; it has no use any more.
    m_request = QByteArray();
}

void WebSocketClient::onReadyRead()
{
    // A handler that ran a nested event loop would get here again; the outer
    // call keeps reading until the socket is empty.
    if (m_reading || !m_socket)
        return;
    const SignalScope scope(this);
    const AliveGuard<WebSocketClient> &alive = scope.alive;
    m_reading = true;
    const auto notReading = qScopeGuard([&alive] {
        if (alive)
            alive->m_reading = false;
    });
    // Held for the whole read: the owner may replace it, or delete us, from inside.
    const std::shared_ptr<const DataHandler> handler = m_dataHandler;
    QAbstractSocket *const socket = m_socket;
    if (!m_readBuffer)
        m_readBuffer = std::make_unique_for_overwrite<char[]>(std::size_t(kReadBlock));
    while (alive && m_socket == socket) {
        const qint64 read = socket->read(m_readBuffer.get(), kReadBlock);
        if (read <= 0)
            return;
        const char *data = m_readBuffer.get();
        qsizetype size = qsizetype(read);
        if (m_state == State::Upgrading) {
            const qsizetype used = readHead(data, size);
            if (used < 0)
                continue; // the head is not complete yet, or the answer was refused
            m_state = State::Open;
            Q_EMIT connected();
            if (!alive || m_socket != socket)
                return;
            data += used;
            size -= used;
        }
        if (size > 0 && (m_state == State::Open || m_state == State::Closing)) {
            if (!readFrames(QByteArrayView(data, size), handler, alive))
                return;
        }
    }
}

qsizetype WebSocketClient::readHead(const char *data, qsizetype size)
{
    const qsizetype before = m_head.size();
    m_head.append(data, std::min(size, kMaxHeadSize - before));
    // The blank line may straddle two reads.
    const qsizetype end = m_head.indexOf("\r\n\r\n", std::max<qsizetype>(0, before - 3));
    if (end < 0) {
        if (m_head.size() >= kMaxHeadSize)
            finish(u"The server's answer to the WebSocket upgrade is too large"_s, false);
        return -1;
    }
    m_upgradeStatus = websocket::answerStatus(m_head.first(end)).value_or(0);
    const QString problem = websocket::checkUpgradeAnswer(m_head.first(end), m_expectedAccept);
    m_head = QByteArray();
    if (!problem.isEmpty()) {
        finish(problem, false);
        return -1;
    }
    return end + 4 - before;
}

bool WebSocketClient::readFrames(QByteArrayView bytes, const std::shared_ptr<const DataHandler> &handler,
    const AliveGuard<WebSocketClient> &alive)
{
    const QAbstractSocket *const socket = m_socket;
    for (;;) {
        const Event event = m_frames.next(bytes);
        switch (event.type) {
        case Event::NeedMore:
            return true;
        case Event::Data:
            if (m_state == State::Open && handler && *handler) {
                // Text frames are not checked for valid UTF-8 here, where a
                // bad byte would cost the whole connection: the hub's record
                // reader decides what one costs (a bad byte ends up as U+FFFD
                // when the text becomes a QString).
                (*handler)(event.bytes);
                if (!alive || m_socket != socket)
                    return false;
            }
            break;
        case Event::MessageEnd:
        case Event::Pong: // answers nothing we sent
            break;
        case Event::Ping:
            if (m_state == State::Open)
                answerPing(event.bytes);
            break;
        case Event::Close:
            onServerClose(event.code, event.bytes);
            return false;
        case Event::Error:
            failConnection(event.code, event.error);
            return false;
        }
    }
}

void WebSocketClient::answerPing(QByteArrayView payload)
{
    // While a pong still waits in the socket, the latest ping replaces any
    // earlier one that waits behind it: a server that pings without reading
    // cannot make us queue pongs without end.
    if (m_pongWaiting || socketBacklog() > 0) {
        m_pendingPong.resize(0); // keeps its memory for the next one
        m_pendingPong.append(payload);
        m_pongWaiting = true;
        return;
    }
    sendFrame(Opcode::Pong, payload);
}

void WebSocketClient::onBytesWritten()
{
    if (!m_pongWaiting || !m_socket || m_state != State::Open || socketBacklog() > 0)
        return;
    m_pongWaiting = false;
    sendFrame(Opcode::Pong, m_pendingPong);
}

qint64 WebSocketClient::socketBacklog() const
{
    if (!m_socket)
        return 0;
    qint64 backlog = m_socket->bytesToWrite();
    if (m_tls)
        backlog += static_cast<const QSslSocket *>(m_socket)->encryptedBytesToWrite();
    return backlog;
}

qint64 WebSocketClient::bytesToWrite() const
{
    return socketBacklog() + (m_pongWaiting ? 2 + 4 + m_pendingPong.size() : 0);
}

void WebSocketClient::onServerClose(int code, QByteArrayView reason)
{
    const bool hasCode = code != kCloseNoStatus;
    if (hasCode) {
        m_closeCode = code;
        m_closeReason = QString::fromUtf8(reason);
    } else if (!m_closeSent) {
        m_closeCode = kCloseNoStatus;
        m_closeReason.clear();
    }
    // The server started the close: we answer with its code (none when it
    // gave none) and are done. The socket sends it before it goes.
    if (!m_closeSent) {
        m_closeSent = true;
        m_pongWaiting = false;
        QByteArray payload;
        if (hasCode) {
            payload.resize(2);
            qToBigEndian<quint16>(quint16(code), payload.data());
        }
        sendFrame(Opcode::Close, payload);
    }
    finish({}, true);
}

bool WebSocketClient::sendText(QByteArrayView utf8)
{
    if (m_state != State::Open || !m_socket)
        return false;
    sendFrame(Opcode::Text, utf8);
    return true;
}

void WebSocketClient::sendFrame(int opcode, QByteArrayView payload)
{
    const qsizetype size = payload.size();
    const int lengthBytes = size < 126 ? 0 : size <= 0xFFFF ? 2 : 8;
    const qsizetype headerSize = 2 + lengthBytes + 4;
    // A fresh array each time: the socket keeps it as it is, without a copy.
    QByteArray frame(headerSize + size, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(frame.data());
    out[0] = static_cast<unsigned char>(0x80 | opcode);
    if (lengthBytes == 0) {
        out[1] = static_cast<unsigned char>(0x80 | size);
    } else if (lengthBytes == 2) {
        out[1] = 0x80 | 126;
        qToBigEndian<quint16>(quint16(size), out + 2);
    } else {
        out[1] = 0x80 | 127;
        qToBigEndian<quint64>(quint64(size), out + 2);
    }
    // A masking key must be one nothing on the way to the server can
    // predict: the system's generator, not a seeded one.
    const quint32 mask = QRandomGenerator::system()->generate();
    unsigned char *const key = out + 2 + lengthBytes;
    std::memcpy(key, &mask, 4);

    // Eight bytes at a time; the key repeats every four, so it lines up.
    const auto *in = reinterpret_cast<const unsigned char *>(payload.data());
    unsigned char *const body = out + headerSize;
    quint64 wide = 0;
    std::memcpy(&wide, key, 4);
    std::memcpy(reinterpret_cast<unsigned char *>(&wide) + 4, key, 4);
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word = 0;
        std::memcpy(&word, in + i, 8);
        word ^= wide;
        std::memcpy(body + i, &word, 8);
    }
    for (; i < size; ++i)
        body[i] = in[i] ^ key[i & 3];
    m_socket->write(frame);
}

void WebSocketClient::close(int code, const QString &reason)
{
    switch (m_state) {
    case State::Idle:
    case State::Closing:
    case State::Closed:
        return;
    case State::Connecting:
    case State::Upgrading:
        // Nothing to say goodbye to yet.
        m_state = State::Closing;
        m_closeCode = code;
        m_closeReason = reason;
        ++m_generation;
        releaseSocket(false);
        QMetaObject::invokeMethod(
            this,
            [this, generation = m_generation] {
                if (generation == m_generation)
                    finish({}, false);
            },
            Qt::QueuedConnection);
        return;
    case State::Open:
        break;
    }
    QByteArray payload(2, Qt::Uninitialized);
    qToBigEndian<quint16>(quint16(code), payload.data());
    QByteArray text = reason.toUtf8();
    // A control frame holds 125 bytes; cut the reason between two characters.
    qsizetype keep = std::min<qsizetype>(text.size(), kMaxControlPayload - 2);
    while (keep > 0 && keep < text.size() && (static_cast<unsigned char>(text.at(keep)) & 0xC0) == 0x80)
        --keep;
    payload += QByteArrayView(text).first(keep);
    m_state = State::Closing;
    m_closeSent = true;
    m_pongWaiting = false; // nothing may follow a close frame
    m_closeCode = code;
    m_closeReason = reason;
    sendFrame(Opcode::Close, payload);
}

void WebSocketClient::abort()
{
    ++m_generation;
    m_state = State::Closed;
    releaseSocket(false);
}

void WebSocketClient::failConnection(int closeCode, const QString &error)
{
    // Best effort: the server may learn why before the connection goes.
    if (m_socket && !m_closeSent) {
        // Flushing writes now and may fail; the socket's own report of that
        // must not overtake ours.
        QObject::disconnect(m_socket, nullptr, this, nullptr);
        m_closeSent = true;
        m_pongWaiting = false;
        QByteArray payload(2, Qt::Uninitialized);
        qToBigEndian<quint16>(quint16(closeCode), payload.data());
        sendFrame(Opcode::Close, payload);
        m_socket->flush();
    }
    m_closeCode = closeCode;
    m_closeReason = error;
    finish(error, false);
}

void WebSocketClient::onSocketError()
{
    onSocketEnded(true);
}

void WebSocketClient::onSocketDisconnected()
{
    onSocketEnded(false);
}

void WebSocketClient::onSocketEnded(bool failed)
{
    const SignalScope scope(this);
    const AliveGuard<WebSocketClient> &alive = scope.alive;
    QAbstractSocket *const socket = m_socket;
    if (!socket)
        return;
    // What arrived before the end still counts: a close frame followed by
    // the end of the connection is a clean close.
    onReadyRead();
    if (!alive || m_socket != socket)
        return;
    onTransportLost(failed && socket->error() != QAbstractSocket::RemoteHostClosedError
            ? socket->errorString()
            : QString());
}

void WebSocketClient::onTransportLost(const QString &socketError)
{
    switch (m_state) {
    case State::Idle:
    case State::Closed:
        return;
    case State::Closing:
        // We said goodbye; the server hanging up is the answer.
        finish({}, false);
        return;
    case State::Connecting:
        finish(socketError.isEmpty() ? u"The connection closed before it was set up"_s : socketError, false);
        return;
    case State::Upgrading:
        finish(socketError.isEmpty()
                ? u"The connection closed before the server answered the WebSocket upgrade"_s
                : socketError,
            false);
        return;
    case State::Open:
        m_closeCode = kCloseAbnormal;
        m_closeReason.clear();
        finish(
            socketError.isEmpty() ? u"The connection closed without a WebSocket close frame"_s : socketError,
            false);
        return;
    }
}

void WebSocketClient::failQueued(const QString &error)
{
    QMetaObject::invokeMethod(
        this,
        [this, error, generation = m_generation] {
            if (generation == m_generation)
                finish(error, false);
        },
        Qt::QueuedConnection);
}

void WebSocketClient::finish(const QString &error, bool graceful)
{
    if (m_state == State::Idle || m_state == State::Closed)
        return;
    m_state = State::Closed;
    const quint64 generation = ++m_generation;
    releaseSocket(graceful);
    const AliveGuard alive(this);
    if (!error.isEmpty()) {
        m_error = error;
        Q_EMIT errorOccurred(error);
        if (!alive || m_generation != generation)
            return;
    }
    Q_EMIT disconnected();
}

void WebSocketClient::releaseSocket(bool graceful)
{
    QAbstractSocket *const socket = std::exchange(m_socket, nullptr);
    if (!socket)
        return;
    QObject::disconnect(socket, nullptr, this, nullptr);
    if (graceful) {
        // What is still queued (our close frame) goes out first; the socket
        // then goes away by itself, or with us. Handed to the system now: an
        // owner that lets us go as soon as it hears of the close (the hub
        // does) takes the socket along before the event loop would have
        // written it.
        m_lingering = socket;
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        socket->flush();
        socket->disconnectFromHost();
        return;
    }
    destroySocket(socket);
}

void WebSocketClient::destroySocket(QAbstractSocket *socket) const
{
    socket->abort();
    if (m_socketSignalDepth > 0) {
        // Qt still touches the socket when the signal we are in returns.
        socket->setParent(nullptr);
        socket->deleteLater();
    } else {
        delete socket;
    }
}

} // namespace net
