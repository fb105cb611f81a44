/*
 * Runs a WebSocket hub inside the test process whose behaviour a test steers through public fields
 * and an answer callback. New sockets become Client entries that stay in the list after their
 * socket dies, so counts and indexes cover the whole test. Incoming text is buffered per client
 * and cut at the 0x1e separator; the first JSON objects go to the handshake, later ones are
 * stored, signalled and, if invocations, offered to the callback. Sending goes to the newest open
 * client. Everything runs on the event loop, so a test must keep it turning.
 */
#include "fake_hub.h"

#include <QHostAddress>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

using namespace Qt::Literals::StringLiterals;

QByteArray record(const QByteArray &json)
{
    return json + '\x1e';
}

QByteArray completion(const QString &invocationId, const QByteArray &tail)
{
    // The tail is pasted in as ready-made JSON fields without outer braces. Id "7" with tail
    // "result":null gives {"type":3,"invocationId":"7","result":null} and the separator; an empty
    // tail leaves out the comma too.
    QByteArray json = QByteArray(R"({"type":3,"invocationId":")") + invocationId.toUtf8() + '"';
    if (!tail.isEmpty())
        json += ',' + tail;
    return record(json + '}');
}

FakeHub::FakeHub(QObject *parent)
    : QObject(parent)
    , m_server(u"fake hub"_s, QWebSocketServer::NonSecureMode)
{
    // Port 0 lets the system pick a free port, so hubs running at the same time do not collide.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("fake hub cannot listen");
    connect(&m_server, &QWebSocketServer::newConnection, this, &FakeHub::onNewConnection);
}

FakeHub::~FakeHub()
{
    for (auto &client : m_clients) {
        if (client->socket) {
            // Signals are cut first, because abort() can emit them and this object is already
            // being destroyed.
            client->socket->disconnect(this);
            client->socket->abort();
            delete client->socket;
        }
    }
    m_server.close();
}

QUrl FakeHub::hubUrl() const
{
    return QUrl(u"http://127.0.0.1:%1/hubs/chat"_s.arg(m_server.serverPort()));
}

void FakeHub::onNewConnection()
{
    while (QWebSocket *socket = m_server.nextPendingConnection()) {
        auto client = std::make_unique<Client>();
        client->socket = socket;
        client->authorization = socket->request().rawHeader("Authorization");
        client->requestUrl = socket->requestUrl();
        Client *raw = client.get();
        // Stored before the refusal check, so that refused connections are counted and their
        // headers can be read. The raw pointer stays valid when the vector grows, as the Client
        // itself is on the heap.
        m_clients.push_back(std::move(client));
        socket->setParent(this);
        if (refuseConnections) {
            socket->abort();
            continue;
        }
        connect(socket, &QWebSocket::textMessageReceived, this,
            [this, raw](const QString &text) { onText(raw, text.toUtf8()); });
    }
}

void FakeHub::onText(Client *client, const QByteArray &data)
{
    client->buffer += data;
    qsizetype end;
    while ((end = client->buffer.indexOf('\x1e')) >= 0) {
        // One message may hold several records or part of one; an unfinished tail stays in the
        // buffer until its separator arrives.
        const QByteArray text = client->buffer.left(end);
        client->buffer.remove(0, end + 1);
        boost::system::error_code ec;
        boost::json::value value =
            boost::json::parse(std::string_view(text.constData(), size_t(text.size())), ec);
        if (ec || !value.is_object())
            continue;
        if (!client->handshakeDone) {
            switch (handshake) {
            case Handshake::Accept:
                client->handshakeDone = true;
                client->socket->sendTextMessage(u"{}\x1e"_s);
                if (dropAfterHandshake) {
                    client->socket->close();
                    return;
                }
                break;
            case Handshake::Reject:
                client->socket->sendTextMessage(
                    u"{\"error\":\"Requested protocol 'json' is not available.\"}\x1e"_s);
                client->socket->close();
                return;
            case Handshake::Garbage:
                client->socket->sendTextMessage(u"not json\x1e"_s);
                break;
            case Handshake::MessageInstead:
                client->socket->sendTextMessage(u"{\"type\":6}\x1e"_s);
                break;
            case Handshake::Silent:
                break;
            }
            // Handshake records are not stored in received. In the modes that leave handshakeDone
            // false, a further object is treated as another handshake request.
            continue;
        }
        const boost::json::object &object = value.get_object();
        client->received.push_back(object);
        Q_EMIT recordReceived(object);
        // A slot on the signal may have deleted the socket, which the QPointer shows as null.
        if (!client->socket)
            return;
        const boost::json::value *type = object.if_contains("type");
        if (answer && type && type->is_int64() && type->get_int64() == 1) {
            if (const std::optional<QByteArray> reply = answer(object))
                client->socket->sendTextMessage(QString::fromUtf8(*reply));
        }
    }
}

FakeHub::Client *FakeHub::liveClient()
{
    // Walks from the newest entry back, since connections that ended earlier are still in the
    // list.
    for (auto it = m_clients.rbegin(); it != m_clients.rend(); ++it) {
        Client *client = it->get();
        if (client->handshakeDone && client->socket &&
            client->socket->state() == QAbstractSocket::ConnectedState)
            return client;
    }
    return nullptr;
}

void FakeHub::sendRaw(const QByteArray &text)
{
    if (Client *client = liveClient())
        client->socket->sendTextMessage(QString::fromUtf8(text));
}

void FakeHub::sendEvent(const QString &target, const boost::json::array &arguments)
{
    boost::json::object event;
    event["type"] = 1;
    event["target"] = target.toStdString();
    event["arguments"] = arguments;
    sendRaw(record(QByteArray::fromStdString(boost::json::serialize(event))));
}

void FakeHub::dropLive()
{
    if (Client *client = liveClient())
        client->socket->abort();
}

int FakeHub::receivedCount(int type) const
{
    int count = 0;
    // Sums over the clients of all connections so far, so a count goes on growing across a
    // reconnection.
    for (const auto &client : m_clients)
        for (const auto &object : client->received)
            if (const auto *t = object.if_contains("type"); t && t->is_int64() && t->get_int64() == type)
                ++count;
    return count;
}

std::vector<boost::json::object> FakeHub::invocations() const
{
    std::vector<boost::json::object> result;
    for (const auto &client : m_clients)
        for (const auto &object : client->received)
            if (const auto *t = object.if_contains("type"); t && t->is_int64() && t->get_int64() == 1)
                result.push_back(object);
    return result;
}
