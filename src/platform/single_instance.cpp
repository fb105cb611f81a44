/*
 * Decides through a lock file whether this process is the first for its key, and carries arguments
 * from later processes to it over a local socket. claim() tries the lock: the winner goes on to
 * listen(), a loser to handOver(), which sends one framed message and waits for a one-byte
 * acknowledgement. On the winner's side acceptConnection() collects the bytes, acknowledges a
 * complete message and emits secondInstanceStarted. Both sides derive the socket name from the
 * key, and the lock is taken before the socket is touched.
 */
#include "platform/single_instance.h"

#include "logging.h"

#include <QCoroLocalSocket>
#include <QCoroTimer>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr quint32 kMagic = 0x56455348; // "VESH"
// The whole reply of the holder: one byte saying that the arguments arrived complete.
constexpr char kAck = 'A';

QString channelDirectory()
{
#if defined(Q_OS_WIN)
    return QDir::tempPath();
#else
    // XDG_RUNTIME_DIR: owned by the user, mode 0700. Qt creates a private
    // fallback with the same mode when the variable is not set.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
#endif
}

// Builds a 4-byte length followed by the payload: the magic number, then the list. The length does
// not count itself. The single argument "hi" gives 4 (magic) + 4 (list count) + 4 (string length)
// + 4 (UTF-16 text) = 16 payload bytes, so 20 bytes are sent.
QByteArray encode(const QStringList &arguments)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    // Pinned on both sides, so that processes built with different Qt releases read the list
    // alike.
    out.setVersion(QDataStream::Qt_6_4);
    out << kMagic << arguments;
    QByteArray framed;
    QDataStream frame(&framed, QIODevice::WriteOnly);
    frame << quint32(payload.size());
    framed.append(payload);
    return framed;
}

// Absent while the message is incomplete; throws nothing.
std::optional<QStringList> decode(const QByteArray &buffer, bool *malformed)
{
    *malformed = false;
    // The length itself may arrive in pieces.
    if (buffer.size() < 4)
        return std::nullopt;
    QDataStream in(buffer);
    quint32 size = 0;
    in >> size;
    // Checked before waiting for the payload: an oversized message is refused on its first four
    // bytes and is not collected.
    if (size > SingleInstance::kMaxMessageBytes) {
        *malformed = true;
        return std::nullopt;
    }
    // With a length of 16, nothing is decoded until 20 bytes are in the buffer.
    if (buffer.size() < 4 + qint64(size))
        return std::nullopt;
    QDataStream body(buffer.mid(4, size));
    body.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    QStringList arguments;
    body >> magic >> arguments;
    // The stream status catches a payload that ends inside the list; the magic number catches a
    // peer that speaks something else.
    if (body.status() != QDataStream::Ok || magic != kMagic) {
        *malformed = true;
        return std::nullopt;
    }
    return arguments;
}

} // namespace

// Works on the UTF-8 bytes of each character that is not plain: "a/b" becomes "a%2Fb" and "é"
// becomes "%C3%A9". The percent sign is itself encoded, as "%25".
QString SingleInstance::safeName(const QString &key)
{
    QString out;
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
            u == u'_' || u == u'-' || u == u'.';
        if (plain) {
            out += c;
        } else {
            for (const char byte : QString(c).toUtf8())
                out += u"%%1"_s.arg(uint(uchar(byte)), 2, 16, QChar(u'0')).toUpper();
        }
    }
    // A name of dots only would name a directory.
    if (out == u"."_s || out == u".."_s)
        out.replace(u'.', u"%2E"_s);
    return out;
}

// Only computes the channel name; no lock or socket exists until claim() runs.
SingleInstance::SingleInstance(QString key, QObject *parent)
    : QObject(parent)
    , m_key(std::move(key))
{
    const QString name = safeName(m_key);
#if defined(Q_OS_WIN)
    m_serverName = name;
#else
    m_serverName = QDir(channelDirectory()).filePath(name + u".sock"_s);
#endif
}

// Closes the channel while the lock is still held, since m_lock is released later with the
// members. A successor therefore cannot start listening on the same name before this server has
// given it up.
SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QCoro::Task<SingleInstance::Role> SingleInstance::claim(QStringList arguments)
{
    const QString lockPath = QDir(channelDirectory()).filePath(safeName(m_key) + u".lock"_s);
    m_lock = std::make_unique<QLockFile>(lockPath);
    // Only a lock whose owner has died is stale; age alone never is.
    m_lock->setStaleLockTime(0);
    // A zero timeout makes this a single attempt: waiting for the holder to exit would only delay
    // the handover.
    if (m_lock->tryLock(0)) {
        // Without a channel this process is still Primary, because it holds the lock; later
        // processes will then end up with Unreachable.
        if (!listen())
            qCWarning(lcChat).noquote() << "Single-instance channel unavailable:" << m_server->errorString();
        co_return Role::Primary;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        // The lock cannot be created at all (read-only runtime directory,
        // say). Run unguarded rather than refuse to start.
        qCWarning(lcChat) << "Single-instance lock unavailable, error" << int(m_lock->error());
        m_lock.reset();
        co_return Role::Primary;
    }
    // This lock object never got the lock, so dropping it leaves the holder's lock file alone.
    m_lock.reset();
    co_return (co_await handOver(std::move(arguments))) ? Role::HandedOver : Role::Unreachable;
}

bool SingleInstance::listen()
{
    m_server = std::make_unique<QLocalServer>();
    // Must be set before listen(), which applies the access restriction when it creates the
    // socket.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file left here belongs to a process that
    // died without cleaning up.
    QLocalServer::removeServer(m_serverName);
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    return m_server->listen(m_serverName);
}

void SingleInstance::acceptConnection()
{
    // One newConnection signal may stand for several waiting peers, so the queue is emptied.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        // A message can arrive over several readyRead signals. The buffer is shared with the
        // handler below and goes away with the socket's connections.
        auto buffer = std::make_shared<QByteArray>();
        // A peer that never completes its message is dropped after a while.
        QTimer::singleShot(handOverTimeout, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            bool malformed = false;
            const auto arguments = decode(*buffer, &malformed);
            if (malformed) {
                qCWarning(lcChat) << "Dropped a malformed message from another instance";
                socket->abort();
                return;
            }
            // Incomplete so far: keep the bytes and wait for the next readyRead or the timeout.
            if (!arguments)
                return;
            // Acknowledged before the signal is emitted, so the other process need not wait for
            // whatever the receivers do with the arguments.
            socket->write(&kAck, 1);
            socket->flush();
            socket->disconnectFromServer();
            Q_EMIT secondInstanceStarted(*arguments);
        });
    }
}

// Repeats connect, send and wait for the acknowledgement until one attempt succeeds or
// handOverTimeout has passed. All waits share the one deadline: with 5000 ms, a connection made
// after 2000 ms leaves about 3000 ms for the reply.
QCoro::Task<bool> SingleInstance::handOver(QStringList arguments)
{
    const QByteArray message = encode(arguments);
    const QDeadlineTimer deadline(handOverTimeout);
    // The holder may still be starting up: keep trying until the deadline.
    while (!deadline.hasExpired()) {
        // A fresh socket for each attempt, so no state or unread bytes of a failed one carry over.
        QLocalSocket socket;
        auto coSocket = qCoro(socket);
        // The deadline can run out between the loop check and this line; the floor of 1 ms keeps
        // the timeout positive.
        const auto remaining = std::max(deadline.remainingTimeAsDuration(), std::chrono::nanoseconds(1ms));
        if (co_await coSocket.connectToServer(m_serverName, QIODevice::ReadWrite,
                std::chrono::duration_cast<std::chrono::milliseconds>(remaining))) {
            socket.write(message);
            QByteArray reply;
            while (
                reply.isEmpty() && socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
                reply += co_await coSocket.read(1, std::max(left, 1ms));
            }
            // A connection alone is not success: the holder may drop it before it has read the
            // whole message.
            if (reply.startsWith(kAck))
                co_return true;
        }
        // Also reached when connecting fails at once, where the loop would otherwise spin without
        // rest.
        QTimer pause;
        pause.start(100ms);
        co_await pause;
    }
    co_return false;
}
