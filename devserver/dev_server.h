#pragma once

#include "http_types.h"
#include "hub_connection.h"
#include "test_hooks.h"

#include <QHostAddress>
#include <QObject>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace devserver {

class HttpFront;
class Store;
struct MessageRow;
class WireJson;
class HubServer;
class ChatHub;
class RestApi;
class TokenSigner;

struct DevServerOptions
{
    QHostAddress bindAddress = QHostAddress::LocalHost;
    quint16 port = 55874; // 0: any free port
    QString dataDir; // empty: in-memory database and a temporary file store
    QString tlsCertificatePath; // with the key: https and wss
    QString tlsKeyPath;
    bool demo = false; // seed the demo organisation (only into an empty database)
    bool testHooks = false; // fault hooks under "api/_test/", answered to loopback callers only
    int accessTokenSeconds = 15 * 60;
    int passwordIterations = 120'000; // PBKDF2 rounds for passwords created by the seed
    qint64 chunkSize = 1024 * 1024; // offered to chunked uploads
    HubTimings hub;
};

// The reference chat server: REST under "api/", stored files under "files/" and the SignalR hub at
// "hubs/chat". Tests start it in-process on port 0 and call the fault hooks directly.
class DevServer : public QObject
{
    Q_OBJECT
public:
    explicit DevServer(DevServerOptions options, QObject *parent = nullptr);
    ~DevServer() override;

    // Opens the store, seeds it when asked and starts listening. Returns the bound port, or 0 with
    // `error` set.
    quint16 start(QString *error = nullptr);
    quint16 port() const { return m_port; }
    QString baseUrl() const; // "http://127.0.0.1:<port>/" (https with TLS)
    bool isSecure() const;

    // Test users: creates a user with a password and returns its id (0 when the name is taken).
    // passwordIterations 0 uses the server's setting.
    qint64 createUser(const QString &username, const QString &password, const QString &displayName,
        const QString &department = {}, const QString &division = {}, int passwordIterations = 0);

    // Fault hooks (also reachable over REST under "api/_test/" when started with testHooks).
    TestHooks &hooks() { return m_hooks; }
    // What the server holds, for tests that compare a client's state with it.
    Store &store() const { return *m_store; }
    // Sends the answers kept by TestHooks::hold, oldest first. Returns how many went.
    int releaseHeld();
    int heldCount() const { return int(m_held.size()); }
    void dropHubConnections(bool withCloseMessage, bool allowReconnect = true, qint64 onlyUserId = 0);
    void setHubSilent(bool silent);
    int pushEvent(qint64 userId, const QString &target, const QJsonArray &arguments);
    // Benchmarks: stores a message as its sender wrote it and sends it to the
    // conversation's members, as the hub does for a message sent by a client. Returns its id.
    qint64 postMessage(MessageRow message);
    // Benchmarks: the same event `copies` times, serialised once, `perMessage` records to a
    // WebSocket message. Returns the number of connections it goes to.
    int pushEventRepeated(
        qint64 userId, const QString &target, const QJsonArray &arguments, int copies, int perMessage = 1);
    bool setConversationLocked(qint64 conversationId, bool locked);
    int hubConnectionCount() const;

private:
    void handleRequest(const HttpRequest &request, std::function<void(const HttpResponse &)> respond);
    HttpResponse handleTestHook(const HttpRequest &request);
    bool acceptUpgrade(const HttpRequest &request, quint16 peerPort);

    DevServerOptions m_options;
    std::unique_ptr<QTemporaryDir> m_tempDir;
    std::unique_ptr<Store> m_store;
    std::unique_ptr<WireJson> m_json;
    std::unique_ptr<TokenSigner> m_signer;
    HubServer *m_hub = nullptr;
    std::unique_ptr<ChatHub> m_chat;
    std::unique_ptr<RestApi> m_rest;
    HttpFront *m_http = nullptr;
    TestHooks m_hooks;
    QList<std::function<void()>> m_held; // answers made, not sent yet
    quint16 m_port = 0;
};

} // namespace devserver
