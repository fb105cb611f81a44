/*
 * Builds the server from its parts and routes traffic between them. HTTP requests pass the fault
 * hooks, which can delay, hold or fail them, before they reach the REST code. WebSocket upgrades
 * are authenticated first and then handed to the hub, whose method calls go to the chat code. All
 * parts work on one store, so a change made over REST, the hub or a direct call is seen by the
 * others. Calls that use the store or the hub need a successful start first, since these objects
 * don't exist before it.
 */
#include "dev_server.h"

#include "auth_tokens.h"
#include "chat_hub.h"
#include "demo_seed.h"
#include "http_front.h"
#include "hub_server.h"
#include "rest_api.h"
#include "store.h"
#include "wire_json.h"

#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace devserver {

DevServer::DevServer(DevServerOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{ }

// The front and the hub are deleted by hand because QObject deletes children only after this
// class's own members, including the store, are gone. Held answers are dropped first, unsent,
// since they call back into the front. If start never ran, the pointers are null and deleting them
// does nothing.
DevServer::~DevServer()
{
    m_held.clear();
    // The HTTP front and the hub are children; they go before the store they use.
    delete m_http;
    m_http = nullptr;
    delete m_hub;
    m_hub = nullptr;
}

// The certificate path alone switches TLS on. A missing or unreadable key then makes start fail;
// it doesn't fall back to plain HTTP.
bool DevServer::isSecure() const
{
    return !m_options.tlsCertificatePath.isEmpty();
}

QString DevServer::baseUrl() const
{
    QString host = m_options.bindAddress.toString();
    if (m_options.bindAddress == QHostAddress::Any || m_options.bindAddress == QHostAddress::AnyIPv4)
        host = u"127.0.0.1"_s;
    else if (m_options.bindAddress.protocol() == QAbstractSocket::IPv6Protocol)
        host = QString(u'[' + host + u']');
    return QString(
        (isSecure() ? u"https://"_s : u"http://"_s) + host + u':' + QString::number(m_port) + u'/');
}

// Creates the parts in dependency order, each taking references to earlier ones, and opens the
// port last, so no request can arrive before its handler is set. Each failure sets the error text
// and returns 0.
quint16 DevServer::start(QString *error)
{
    QString localError;
    QString &err = error ? *error : localError;

    QString databasePath;
    QString filesDir;
    if (m_options.dataDir.isEmpty()) {
        // Even with the database in memory, uploads need a real directory. QTemporaryDir removes
        // it with its contents when this object is destroyed.
        m_tempDir = std::make_unique<QTemporaryDir>();
        if (!m_tempDir->isValid()) {
            err = u"cannot create a temporary directory"_s;
            return 0;
        }
        databasePath = u":memory:"_s;
        filesDir = m_tempDir->filePath(u"files"_s);
    } else {
        QDir dir(m_options.dataDir);
        if (!dir.mkpath(u"."_s)) {
            err = QString(u"cannot create the data directory "_s + m_options.dataDir);
            return 0;
        }
        databasePath = dir.absoluteFilePath(u"devserver.sqlite"_s);
        filesDir = dir.absoluteFilePath(u"files"_s);
    }

    m_store = std::make_unique<Store>();
    if (!m_store->open(databasePath, &err))
        return 0;
    m_json = std::make_unique<WireJson>(*m_store);
    m_signer = std::make_unique<TokenSigner>();
    m_hub = new HubServer(m_options.hub, this);
    m_chat = std::make_unique<ChatHub>(*m_store, *m_json, *m_hub);
    m_hub->setMethodHandler(
        [this](HubConnection &caller, const QString &target, const QJsonArray &arguments) {
            return m_chat->invoke(caller, target, arguments);
        });
    RestLimits limits;
    limits.accessTokenSeconds = m_options.accessTokenSeconds;
    limits.chunkSize = m_options.chunkSize;
    m_rest =
        std::make_unique<RestApi>(*m_store, *m_json, *m_chat, *m_hub, *m_signer, m_hooks, filesDir, limits);

    // A data directory that already has users is left as it is, so a restart keeps its content and
    // doesn't add the demo people twice.
    if (m_options.demo && m_store->users().isEmpty()) {
        DemoSeed seed(*m_store, filesDir, m_options.passwordIterations);
        seed.run();
    }

    m_http = new HttpFront(this);
    m_http->setSecure(isSecure());
    // The larger of the two upload limits plus 1 MiB of headroom, so an upload right at its limit
    // isn't refused here because of the bytes around it.
    m_http->setMaxBodyBytes(std::max<qint64>(limits.maxSingleUploadBytes, limits.chunkSize) + 1024 * 1024);
    if (isSecure()) {
        QFile certFile(m_options.tlsCertificatePath);
        QFile keyFile(m_options.tlsKeyPath);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            err = u"cannot read the TLS certificate or key"_s;
            return 0;
        }
        const QSslCertificate certificate(&certFile, QSsl::Pem);
        // QSslKey has to be told the algorithm, so RSA is tried first and EC second. The first
        // attempt has read the file to its end, hence the seek back to the start.
        QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
        if (key.isNull()) {
            keyFile.seek(0);
            key = QSslKey(&keyFile, QSsl::Ec, QSsl::Pem);
        }
        if (certificate.isNull() || key.isNull()) {
            err = u"the TLS certificate or key is not valid PEM"_s;
            return 0;
        }
        m_http->sslSetup(certificate, key);
    }
    m_http->setHandler([this](const HttpRequest &request, HttpFront::Responder respond) {
        handleRequest(request, std::move(respond));
    });
    m_http->setUpgradeFilter(
        [this](const HttpRequest &request, quint16 peerPort) { return acceptUpgrade(request, peerPort); });
    connect(m_http, &HttpFront::newWebSocketConnection, this, [this] {
        // Empties the whole queue, so sockets that are already waiting together are all adopted.
        while (m_http->hasPendingWebSocketConnections())
            m_hub->adopt(m_http->nextPendingWebSocketConnection());
    });

    // With a requested port of 0 the system picks a free one, so the result is stored and not the
    // option.
    m_port = m_http->listen(m_options.bindAddress, m_options.port);
    if (m_port == 0) {
        err = QString(u"cannot listen on "_s + m_options.bindAddress.toString() + u':' +
            QString::number(m_options.port));
        return 0;
    }
    return m_port;
}

qint64 DevServer::createUser(const QString &username, const QString &password, const QString &displayName,
    const QString &department, const QString &division, int passwordIterations)
{
    // Checked before hashing, so a taken name doesn't cost a slow PBKDF2 run.
    if (m_store->userByUsername(username))
        return 0;
    UserRow user;
    user.username = username;
    user.displayName = displayName;
    user.email = QString(username + u"@vesk.test"_s);
    user.passwordHash =
        hashPassword(password, passwordIterations > 0 ? passwordIterations : m_options.passwordIterations);
    user.department = department;
    user.division = division;
    return m_store->createUser(user);
}

// Decides on an upgrade before the socket exists. Each attempt is counted, including refused ones,
// but a planned failure is looked up only when the path is the hub's.
bool DevServer::acceptUpgrade(const HttpRequest &request, quint16 peerPort)
{
    m_hooks.countRequest(request.path);
    if (request.path != u"hubs/chat"_s || m_hooks.takeFailure(request.path))
        return false;
    // Native clients send the bearer header; browser clients can only use the query string.
    QByteArray token = request.bearerToken();
    if (token.isEmpty())
        token = request.query.queryItemValue(u"access_token"_s, QUrl::FullyDecoded).toLatin1();
    AccessClaims claims;
    if (!m_rest->authenticate(token, &claims))
        return false;
    // The socket that arrives later carries no claims, so the identity is left with the hub under
    // the peer's port until then.
    m_hub->expectSocket(peerPort, HubIdentity {claims.userId, claims.sessionId, request.baseUrl});
    return true;
}

void DevServer::handleRequest(const HttpRequest &request, std::function<void(const HttpResponse &)> respond)
{
    // Handled ahead of counting, delays and faults, so the hooks stay reachable while faults are
    // active and don't change the request counts.
    if (request.path.startsWith(u"api/_test/"_s)) {
        // Hooks exist only when asked for, and only for callers on this machine.
        if (!m_options.testHooks || !request.remoteAddress.isLoopback()) {
            respond(HttpResponse::error(404, u"Không tìm thấy"_s));
            return;
        }
        respond(handleTestHook(request));
        return;
    }
    m_hooks.countRequest(request.path);
    const int delayMs = m_hooks.takeDelay(request.path);
    // Captures copies because it may run after this method has returned. The failure is looked up
    // when the answer is made, so one set during a delay still applies, and it replaces the REST
    // call entirely.
    auto answer = [this, request, respond] {
        if (const auto failure = m_hooks.takeFailure(request.path))
            respond(*failure);
        else
            respond(m_rest->handle(request));
    };
    // A held request is carried out at once and only its answer waits, so the client sees silence
    // although the change is already stored. A delayed request is different: its work also starts
    // only after the wait. If both are set, the hold wins.
    if (m_hooks.takeHold(request.path)) {
        const auto failure = m_hooks.takeFailure(request.path);
        const HttpResponse made = failure ? *failure : m_rest->handle(request);
        m_held.append([respond, made] { respond(made); });
    } else if (delayMs > 0) {
        // Passing this as the context cancels the timer if the server is destroyed first.
        QTimer::singleShot(delayMs, this, answer);
    } else {
        answer();
    }
}

int DevServer::releaseHeld()
{
    // The list is emptied before sending, so an answer held while this loop runs goes into the new
    // list and waits for the next call.
    const QList<std::function<void()>> held = std::exchange(m_held, {});
    for (const auto &send : held)
        send();
    return int(held.size());
}

void DevServer::dropHubConnections(bool withCloseMessage, bool allowReconnect, qint64 onlyUserId)
{
    m_hub->dropAll(withCloseMessage, allowReconnect, onlyUserId);
}

void DevServer::setHubSilent(bool silent)
{
    m_hub->setSilent(silent);
}

// Goes straight to the hub without touching the store, so a test can send events that match no
// stored data.
int DevServer::pushEvent(qint64 userId, const QString &target, const QJsonArray &arguments)
{
    return m_hub->sendToUserRaw(userId, target, arguments);
}

qint64 DevServer::postMessage(MessageRow message)
{
    // Relies on insertMessage writing the new id into the row, because the announcement and the
    // return value both use that row.
    m_store->insertMessage(message);
    m_chat->announceMessage(message);
    return message.id;
}

int DevServer::pushEventRepeated(
    qint64 userId, const QString &target, const QJsonArray &arguments, int copies, int perMessage)
{
    return m_hub->sendRepeatedToUser(userId, target, arguments, copies, perMessage);
}

// Returns false for an unknown id and for a direct conversation; only groups can be locked.
bool DevServer::setConversationLocked(qint64 conversationId, bool locked)
{
    const auto conversation = m_store->conversation(conversationId);
    if (!conversation || conversation->type != ConversationKind::Group)
        return false;
    m_chat->setLocked(conversationId, locked);
    return true;
}

int DevServer::hubConnectionCount() const
{
    // The hub is null before start, and that counts as no connections.
    return m_hub ? m_hub->connectionCount() : 0;
}

} // namespace devserver
