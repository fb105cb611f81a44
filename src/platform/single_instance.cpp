/*
 * Lets one process per key win a lock file and turns a later launch into a message to the winner.
 * claim() tries the lock first; the winner opens a local socket, while a loser sends its encoded
 * arguments there and waits for a one-byte acknowledgement. The receiving side gathers bytes per
 * connection until the decoder reports a whole message, which then leaves as a signal. The lock
 * has to come before the socket, because listen() deletes whatever socket file it finds.
 */
#include "platform/single_instance.h"

#include "logging.h"
#include "platform/single_instance_message.h"

#include <QCoroLocalSocket>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

#if !defined(Q_OS_WIN)
constexpr char kAck = 'A';

QString channelDirectory()
{
    // XDG_RUNTIME_DIR: owned by the user, mode 0700. Qt creates a private
    // fallback with the same mode when the variable is not set.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}
#endif

} // namespace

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
            // Escapes work on UTF-8 bytes: a space becomes %20 and U+00E9 becomes %C3%A9. The
            // percent sign itself becomes %25, so an escape cannot be confused with literal text.
            for (const char byte : QString(c).toUtf8())
                out += u"%%1"_s.arg(uint(uchar(byte)), 2, 16, QChar(u'0')).toUpper();
        }
    }
    // A name of dots only would name a directory.
    if (out == u"."_s || out == u".."_s)
        out.replace(u'.', u"%2E"_s);
    return out;
}

std::vector<std::u16string> SingleInstance::toMessage(const QStringList &arguments)
{
    std::vector<std::u16string> out;
    // The length is passed explicitly, so an argument with an embedded null character is carried
    // whole.
    out.reserve(arguments.size());
    for (const QString &argument : arguments)
        out.emplace_back(reinterpret_cast<const char16_t *>(argument.utf16()), argument.size());
    return out;
}

QStringList SingleInstance::fromMessage(const std::vector<std::u16string> &arguments)
{
    QStringList out;
    out.reserve(qsizetype(arguments.size()));
    for (const std::u16string &argument : arguments)
        out << QString::fromUtf16(argument.data(), qsizetype(argument.size()));
    return out;
}

// m_serverName is computed from m_key, so m_key must stay declared before it in the class. Nothing
// is locked or opened until claim() runs.
SingleInstance::SingleInstance(QString key, QObject *parent)
    : QObject(parent)
    , m_key(std::move(key))
    , m_serverName(channelName(m_key))
{ }

#if !defined(Q_OS_WIN)

QString SingleInstance::channelName(const QString &key)
{
    return QDir(channelDirectory()).filePath(safeName(key) + u".sock"_s);
}

// The socket closes while m_lock is still held, since members are destroyed after this body. The
// next holder therefore cannot start listening on the same path too early.
SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

void SingleInstance::tellUnreachable()
{
    std::fputs("VESK Chat is already running but did not answer; try again in a moment.\n", stderr);
}

// The arguments are taken by value because the coroutine can suspend in handOver() after the
// caller's own list is gone.
QCoro::Task<SingleInstance::Role> SingleInstance::claim(QStringList arguments)
{
    const QString lockPath = QDir(channelDirectory()).filePath(safeName(m_key) + u".lock"_s);
    m_lock = std::make_unique<QLockFile>(lockPath);
    // Only a lock whose owner has died is stale; age alone never is.
    m_lock->setStaleLockTime(0);
    // A zero timeout makes the attempt return at once; waiting happens in handOver() instead.
    if (m_lock->tryLock(0)) {
        // A failed listen() still yields Primary, because the lock alone decides who runs. Later
        // launches then keep trying until their deadline and end as Unreachable.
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
    m_lock.reset();
    co_return (co_await handOver(std::move(arguments))) ? Role::HandedOver : Role::Unreachable;
}

bool SingleInstance::listen()
{
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file left here belongs to a process that
    // died without cleaning up.
    QLocalServer::removeServer(m_serverName);
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    return m_server->listen(m_serverName);
}

void SingleInstance::acceptConnection()
{
    // One newConnection signal may stand for several waiting peers, so the queue is drained.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // The server owns the sockets it hands out; reparenting lets a connection outlive the
        // server object.
        socket->setParent(this);
        // The buffer is shared with the readyRead handler and is released together with that
        // connection.
        auto buffer = std::make_shared<QByteArray>();
        // A peer that never completes its message is dropped after a while.
        QTimer::singleShot(handOverTimeout, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
            // A message can arrive in pieces, so each piece is appended and decoding starts again
            // from the first byte.
            buffer->append(socket->readAll());
            const auto message =
                single_instance_message::decode({buffer->constData(), size_t(buffer->size())});
            if (message.status == single_instance_message::Status::Malformed) {
                qCWarning(lcChat) << "Dropped a malformed message from another instance";
                socket->abort();
                return;
            }
            if (message.status == single_instance_message::Status::Incomplete)
                return;
            // The acknowledgement goes out before the signal is emitted, so slow work in a slot
            // does not use up the sender's deadline.
            socket->write(&kAck, 1);
            socket->flush();
            socket->disconnectFromServer();
            Q_EMIT secondInstanceStarted(fromMessage(message.arguments));
        });
    }
}

// Retries connect, send and wait until one shared deadline, and returns true only after the
// holder's acknowledgement byte.
QCoro::Task<bool> SingleInstance::handOver(QStringList arguments)
{
    const auto encoded = single_instance_message::encode(toMessage(arguments));
    if (!encoded) {
        qCWarning(lcChat) << "Launch arguments too long to hand over";
        co_return false;
    }
    const QByteArray message = QByteArray::fromStdString(*encoded);
    const QDeadlineTimer deadline(handOverTimeout);
    // The holder may still be starting up: keep trying until the deadline.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        auto coSocket = qCoro(socket);
        // The deadline may pass between the loop test and this line; the 1 ms floor keeps the wait
        // positive.
        const auto remaining = std::max(deadline.remainingTimeAsDuration(), std::chrono::nanoseconds(1ms));
        if (co_await coSocket.connectToServer(m_serverName, QIODevice::ReadWrite,
                std::chrono::duration_cast<std::chrono::milliseconds>(remaining))) {
            socket.write(message);
            QByteArray reply;
            // Ends on a reply, a lost connection or the deadline, since a read that times out
            // returns no bytes.
            while (
                reply.isEmpty() && socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
                reply += co_await coSocket.read(1, std::max(left, 1ms));
            }
            if (reply.startsWith(kAck))
                co_return true;
        }
        // The pause keeps a refused connection from becoming a busy loop: with the default 5000 ms
        // there are at most about 50 attempts.
        QTimer pause;
        pause.start(100ms);
        co_await pause;
    }
    co_return false;
}

#endif // !Q_OS_WIN
