#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>
#include <boost/json/object.hpp>
#include <functional>
#include <optional>
#include <vector>

// A small hub server for tests: a WebSocket server on a loopback port that
// speaks just enough of the JSON hub protocol to drive the client through
// its paths, and records what the client sent.
class FakeHub : public QObject
{
    Q_OBJECT
public:
    enum class Handshake { Accept, Reject, Silent, Garbage, MessageInstead };

    explicit FakeHub(QObject *parent = nullptr);
    ~FakeHub() override;

    // The http address of the hub, e.g. http://127.0.0.1:PORT/hubs/chat.
    QUrl hubUrl() const;

    Handshake handshake = Handshake::Accept;
    // When set, new WebSocket connections are cut at once (a server that is down).
    bool refuseConnections = false;
    // When set, an accepted handshake is followed at once by a WebSocket
    // close (a server that takes us in and throws us out).
    bool dropAfterHandshake = false;
    // Answers to client invocations: given the invocation, returns the raw
    // text to send back (records with separators), or absent to stay silent.
    std::function<std::optional<QByteArray>(const boost::json::object &invocation)> answer;

    struct Client
    {
        QPointer<QWebSocket> socket;
        QByteArray authorization; // the Authorization header of the upgrade
        QUrl requestUrl;
        bool handshakeDone = false;
        QByteArray buffer;
        std::vector<boost::json::object> received; // records after the handshake
    };

    // Every upgrade the server accepted (refused ones included), oldest first.
    int connectionCount() const { return int(m_clients.size()); }
    const Client &client(int index) const { return *m_clients.at(size_t(index)); }
    // The newest client whose handshake succeeded and whose socket is open.
    Client *liveClient();

    // Raw text (records with their separators) to the live client.
    void sendRaw(const QByteArray &text);
    void sendEvent(const QString &target, const boost::json::array &arguments);
    void dropLive();
    // Count of records of a type the live client has sent.
    int receivedCount(int type) const;
    std::vector<boost::json::object> invocations() const;

Q_SIGNALS:
    void recordReceived(const boost::json::object &record);

private:
    void onNewConnection();
    void onText(Client *client, const QByteArray &data);

    QWebSocketServer m_server;
    std::vector<std::unique_ptr<Client>> m_clients;
};

QByteArray record(const QByteArray &json);
QByteArray completion(const QString &invocationId, const QByteArray &tail);
