// Load benchmark of the reference server: N hub connections (default 500) on loopback, all members
// of one group; one member sends M messages (default 200) and every connection receives each one.
// Prints deliveries per second and the server's resident memory. Figures, not a pass/fail test.
//
// Usage: devserver_load [connections] [messages] [path to vesk-devserver]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTextStream>
#include <QTimer>
#include <QWebSocket>

#include <functional>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The stream buffers its text, and each report line ends in Qt::endl, which flushes it, so
// progress and errors appear at once.
QTextStream out(stdout);

// Runs this thread's event loop in slices of up to 50 ms until `done` gives true; gives false once
// timeoutMs has passed. The condition is tested before the clock, so one that already holds
// succeeds whatever the timeout. The sockets, the HTTP replies and the server's output are all
// driven from here, so every wait in this program goes through it.
bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// Resident memory of a process in KiB, read from the Linux /proc file system, or -1 when the
// status file can't be opened or has no VmRSS line. For a line "VmRSS:   51200 kB", mid(6) drops
// the label, trimming leaves "51200 kB", and the first word gives 51200.
long rssKiB(qint64 pid)
{
    QFile status(QString(u"/proc/"_s + QString::number(pid) + u"/status"_s));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Posts JSON and waits up to 30 seconds for the answer, handling other events meanwhile. The HTTP
// status isn't looked at: an answer that is no JSON object comes back as an empty object, and
// values read from it are then empty.
QJsonObject post(
    QNetworkAccessManager &network, const QString &url, const QJsonObject &body, const QByteArray &token = {})
{
    // Braces, because with parentheses this line would declare a function taking a QUrl.
    QNetworkRequest request {QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token);
    QNetworkReply *reply = network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    spinUntil([reply] { return reply->isFinished(); }, 30000);
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer;
}

// One member's connection and its counters. The socket's message handler keeps a reference to its
// Peer, so a Peer must stay at the same address while its socket lives.
struct Peer
{
    std::unique_ptr<QWebSocket> socket;
    // Set by the first text message; until then nothing is counted.
    bool ready = false;
    int received = 0; // ReceiveMessage events after the handshake
};

} // namespace

// The steps depend on each other: accounts before sockets, handshakes before the group, the group
// before the broadcast. At least one connection is needed, since user 0 is the sender.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int connections = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 500;
    const int messages = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 200;
    const QString binary = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral(DEVSERVER_BINARY);

    QProcess server;
    server.setProgram(binary);
    // Port 0 lets the system choose a free port, so the address has to be read from the server's
    // output.
    server.setArguments({u"--port"_s, u"0"_s, u"--test-hooks"_s});
    server.start();
    QString baseUrl;
    if (!spinUntil(
            [&] {
                // readLine gives an empty line while nothing has arrived, and the next poll tries
                // again. "listening " is 10 characters long, so mid(10) leaves the address. Paths
                // are appended to it without a leading slash, so it must end in one.
                const QByteArray line = server.readLine();
                if (line.startsWith("listening "))
                    baseUrl = QString::fromLatin1(line.mid(10).trimmed());
                return !baseUrl.isEmpty();
            },
            30000)) {
        out << "server did not start" << Qt::endl;
        return 1;
    }
    const qint64 pid = server.processId();
    // Taken before the first account exists, as the baseline for the two later readings.
    const long idleRss = rssKiB(pid);

    QNetworkAccessManager network;
    QList<QByteArray> tokens;
    QJsonArray memberIds;
    for (int i = 0; i < connections; ++i) {
        const QString name = QString(u"load"_s + QString::number(i));
        const QJsonObject created = post(network, QString(baseUrl + u"api/_test/users"_s),
            {{u"username"_s, name}, {u"password"_s, u"load-pw"_s}});
        const QJsonObject session = post(network, QString(baseUrl + u"api/auth/login"_s),
            {{u"username"_s, name}, {u"password"_s, u"load-pw"_s}});
        tokens.append(session.value(u"accessToken"_s).toString().toLatin1());
        // User 0 creates the group, so only the others are listed as members. Tokens are kept for
        // everyone, in the same order as the peers.
        if (i > 0)
            memberIds.append(created.value(u"userId"_s));
    }

    // Sized once and never grown: reallocation would move the peers and leave the handlers below
    // with dangling references.
    std::vector<Peer> peers(static_cast<size_t>(connections));
    QUrl hubUrl(QString(baseUrl + u"hubs/chat"_s));
    hubUrl.setScheme(u"ws"_s);
    for (int i = 0; i < connections; ++i) {
        Peer &peer = peers[static_cast<size_t>(i)];
        peer.socket = std::make_unique<QWebSocket>();
        QWebSocket *socket = peer.socket.get();
        // A SignalR connection starts with this record, which selects the JSON protocol. Each
        // record ends with the separator 0x1e.
        QObject::connect(socket, &QWebSocket::connected, socket,
            [socket] { socket->sendTextMessage(u"{\"protocol\":\"json\",\"version\":1}\x1e"_s); });
        // The first message only marks the peer ready. Later ones may carry several records, so
        // occurrences are added up: a message with three broadcasts adds 3.
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [&peer](const QString &text) {
            if (!peer.ready) {
                peer.ready = true; // the handshake answer
                return;
            }
            // Count broadcast records without parsing them: the client must not be the bottleneck.
            peer.received += static_cast<int>(text.count(u"\"ReceiveMessage\""_s));
        });
        QNetworkRequest request(hubUrl);
        request.setRawHeader("Authorization", "Bearer " + tokens[i]);
        socket->open(request);
    }
    // open() only starts a connection; the handshakes complete while spinUntil handles events, so
    // a clock started here spans them.
    QElapsedTimer connecting;
    connecting.start();
    const bool allReady = spinUntil(
        [&] { return std::all_of(peers.begin(), peers.end(), [](const Peer &p) { return p.ready; }); },
        120000);
    const qint64 connectMs = connecting.elapsed();
    const long connectedRss = rssKiB(pid);
    if (!allReady) {
        out << "not every connection completed its handshake" << Qt::endl;
        return 1;
    }

    // One group with everyone; the group's creation message is the first broadcast.
    QWebSocket &sender = *peers[0].socket;
    // Type 1 is an invocation in the SignalR protocol.
    const QJsonObject create {{u"type"_s, 1}, {u"invocationId"_s, u"g"_s}, {u"target"_s, u"CreateGroup"_s},
        {u"arguments"_s, QJsonArray {QJsonObject {{u"groupName"_s, u"Tải"_s}, {u"memberIds"_s, memberIds}}}}};
    sender.sendTextMessage(QString::fromUtf8(QJsonDocument(create).toJson(QJsonDocument::Compact)) + u'\x1e');
    // The creation message has to reach the peers before the counters are cleared, or it would be
    // counted as one of the measured messages.
    spinUntil(
        [&] {
            return std::all_of(peers.begin(), peers.end(), [](const Peer &p) { return p.received >= 1; });
        },
        60000);
    for (Peer &peer : peers)
        peer.received = 0;
    // The group id is the newest conversation: ask the REST list of the sender.
    QNetworkRequest listRequest {QUrl(QString(baseUrl + u"api/conversations"_s))};
    listRequest.setRawHeader("Authorization", "Bearer " + tokens[0]);
    QNetworkReply *list = network.get(listRequest);
    spinUntil([list] { return list->isFinished(); }, 30000);
    // These accounts are new, so the group is the conversation expected first in the list. A
    // missing array entry or field gives an empty id, not a crash.
    const QString groupId =
        QJsonDocument::fromJson(list->readAll()).array().at(0).toObject().value(u"id"_s).toString();
    list->deleteLater();

    QElapsedTimer broadcasting;
    broadcasting.start();
    // These invocations carry no invocationId, so the server owes no completion for them and the
    // sender can queue them without waiting.
    for (int m = 0; m < messages; ++m) {
        const QJsonObject send {{u"type"_s, 1}, {u"target"_s, u"SendMessage"_s},
            {u"arguments"_s,
                QJsonArray {QJsonObject {{u"conversationId"_s, groupId},
                    {u"content"_s, QString(u"tin nhắn "_s + QString::number(m))}, {u"type"_s, 0},
                    {u"replyToMessageId"_s, QJsonValue::Null}}}}};
        sender.sendTextMessage(
            QString::fromUtf8(QJsonDocument(send).toJson(QJsonDocument::Compact)) + u'\x1e');
    }
    const bool allDelivered = spinUntil(
        [&] {
            return std::all_of(
                peers.begin(), peers.end(), [&](const Peer &p) { return p.received >= messages; });
        },
        300000);
    // At least 1 ms, because it is the divisor of the rate below.
    const qint64 broadcastMs = std::max<qint64>(1, broadcasting.elapsed());
    const long loadedRss = rssKiB(pid);
    qint64 delivered = 0;
    for (const Peer &peer : peers)
        delivered += peer.received;

    out << "connections: " << connections << "  (all handshakes in " << connectMs << " ms)" << Qt::endl;
    out << "broadcast: " << messages << " messages to " << connections << " connections, " << delivered
        << " deliveries in " << broadcastMs << " ms" << (allDelivered ? "" : " (INCOMPLETE)") << Qt::endl;
    // Multiplied before dividing to keep the integer result precise: 100,000 deliveries in 3,000
    // ms give 33,333, while dividing first would give 33,000.
    out << "delivered per second: " << (delivered * 1000 / broadcastMs) << Qt::endl;
    // Whole MiB, rounded towards zero; a failed reading of -1 therefore shows as 0.
    out << "server RSS: idle " << idleRss / 1024 << " MiB, connected " << connectedRss / 1024
        << " MiB, after broadcast " << loadedRss / 1024 << " MiB" << Qt::endl;

    // abort() drops the connections without a closing handshake, which is enough once the figures
    // are printed.
    for (Peer &peer : peers)
        peer.socket->abort();
    server.terminate();
    server.waitForFinished(5000);
    return allDelivered ? 0 : 1;
}
