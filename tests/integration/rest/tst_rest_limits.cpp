// What a broken or hostile server can do to a REST request: redirect it to
// another server, trickle its answer, send an endless one, or hand out a
// token that would break a request head.
#include "rest_fixture.h"
#include "services/http_client.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A loopback server that reads a request head and then runs a script on the
// socket: the exact bytes a misbehaving server would send.
class ScriptedServer : public QObject
{
public:
    using Script = std::function<void(QTcpSocket *socket)>;

    // The script gets the raw socket, so it can send bytes that a well-behaved server class would
    // refuse to produce.
    explicit ScriptedServer(Script script)
        : m_script(std::move(script))
    {
        // Port 0 lets the system choose a free port, which baseUrl() reads back. A constructor has
        // no result to report, so a failed listen ends the whole run.
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            qFatal("the scripted server could not listen");
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Takes every waiting connection; the null pointer returned for an empty queue ends
            // the loop.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++connections;
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    received += socket->readAll();
                    // A head can arrive in several reads, so the script waits for the blank line
                    // that ends it. The set keeps later bytes on the same socket from starting the
                    // script again.
                    if (!m_started.contains(socket) && received.contains("\r\n\r\n")) {
                        m_started.insert(socket);
                        m_script(socket);
                    }
                });
                // Deleting the socket also ends the timers and handlers that the scripts attach to
                // it.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QUrl baseUrl() const { return QUrl(u"http://127.0.0.1:%1/"_s.arg(m_server.serverPort())); }

    // Counts accepted connections even when no byte follows, so zero proves that the client never
    // connected.
    int connections = 0;
    QByteArray received;

private:
    QTcpServer m_server;
    Script m_script;
    QSet<QTcpSocket *> m_started;
};

// Writes `piece` again each time the socket has sent the last one, until the
// client goes away.
void writeForever(QTcpSocket *socket, const QByteArray &piece)
{
    // bytesWritten also fires for part of a piece. Writing only when the buffer is empty keeps one
    // piece queued at a time instead of letting memory grow.
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket, piece] {
        if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() == 0)
            socket->write(piece);
    });
    socket->write(piece);
}

// Turns both endings into text, such as "status 200" or the error's message, so that a data row
// can name the one it expects. The coroutine owns the request but only refers to the client, which
// must outlive it.
QCoro::Task<QString> outcome(HttpClient &client, HttpRequest request)
{
    try {
        const HttpResponse response = co_await client.send(std::move(request));
        co_return u"status %1"_s.arg(response.status);
    } catch (const TransportError &error) {
        co_return QString::fromUtf8(error.what());
    }
}

} // namespace

// Each row builds its own server and client, so no connection or limit carries over. The redirect
// cases need a signed-in session and recorded requests; the others need exact bytes or a count of
// connections.
class TestRestLimits : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every request carries the bearer token: a redirect to another origin
    // is not followed (and the other server never sees the token); one to
    // the same origin still is.
    void redirects_data()
    {
        QTest::addColumn<bool>("sameOrigin");
        QTest::newRow("another origin") << false;
        QTest::newRow("same origin") << true;
    }
    void redirects()
    {
        QFETCH(bool, sameOrigin);

        RestFixture f;
        f.signIn(u"secret-token"_s, u"r1"_s);
        TestHttpServer other;
        QVERIFY(other.listen());
        // Any path on the other server succeeds, so a redirect followed by mistake would show up
        // as "ok" and as a recorded request, not hide behind an error.
        other.setFallback([](const RecordedRequest &) { return TestReply::json(200, R"({"i":1})"); });
        // The relative target stays on the server that sent it; the absolute one names the other
        // server.
        const QString target = sameOrigin ? u"/api/moved"_s : other.baseUrl().toString() + u"api/moved"_s;
        f.server.on("GET", u"/api/items"_s, [target](const RecordedRequest &) {
            TestReply reply = TestReply::empty(302);
            reply.headers.append({"Location", target.toUtf8()});
            return reply;
        });
        f.server.on("GET", u"/api/moved"_s, TestReply::json(200, R"({"i":1})"));

        HttpRequest request;
        request.path = u"api/items"_s;
        QString result;
        try {
            // Only ApiException counts as a refusal; an exception of another type escapes and
            // fails the test.
            awaitTask(f.api->sendAuthenticated(std::move(request), u"Lỗi tải dữ liệu"_s));
            result = u"ok"_s;
        } catch (const ApiException &) {
            result = u"refused"_s;
        }
        QCOMPARE(result, sameOrigin ? u"ok"_s : u"refused"_s);
        // Checked in both rows: with no request at all, the token cannot have reached the other
        // server.
        QVERIFY(other.requests().isEmpty());
        if (sameOrigin) {
            const QList<RecordedRequest> moved = f.server.requestsTo("GET", u"/api/moved"_s);
            QCOMPARE(moved.size(), 1);
            // The token must survive the hop, or a redirect within the server would arrive
            // unauthenticated.
            QCOMPARE(moved[0].header("authorization"), QByteArray("Bearer secret-token"));
        }
    }

    // A header that could end its line early never leaves the client.
    void headerInjection_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");
        // Written out unchanged, this value would end its line after "Bearer a" and add X-Injected
        // as a header of its own.
        QTest::newRow("CR LF in a value")
            << QByteArray("Authorization") << QByteArray("Bearer a\r\nX-Injected: 1");
        QTest::newRow("LF in a value") << QByteArray("X-Note") << QByteArray("a\nX-Injected: 1");
        // The length of 3 is needed: without it the constructor stops at the NUL and the row would
        // test a plain "a".
        QTest::newRow("NUL in a value") << QByteArray("X-Note") << QByteArray("a\0b", 3);
        // Followed by its value, this name would become two lines, "X-Injected: 1" and "X: v".
        QTest::newRow("colon in a name") << QByteArray("X-Injected: 1\r\nX") << QByteArray("v");
    }
    void headerInjection()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);

        // The answer is valid, so a header that did get out would give "status 200" instead of a
        // timeout.
        ScriptedServer server([](QTcpSocket *socket) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Type: application/json\r\n\r\n{}");
        });
        HttpClient client(server.baseUrl(), Timeouts {});
        HttpRequest request;
        request.path = u"api/items"_s;
        request.setHeader(name, value);
        const QString result = awaitTask(outcome(client, std::move(request)));
        QVERIFY2(result.contains(u"holds characters a header cannot have"_s), qPrintable(result));
        // The server runs on this thread's event loop. Without the wait, the count could be zero
        // just because a connection had not been handled yet.
        QTest::qWait(50);
        QCOMPARE(server.connections, 0);
        QVERIFY(!server.received.contains("X-Injected"));
    }

    // The answer must arrive within the receive limit however it is paced,
    // and never grows past the answer cap, announced or not.
    void answerLimits_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one byte at a time") << u"trickle"_s << u"receive timeout: no answer in time"_s;
        // The size in the expected texts below is the cap that answerLimits() sets, 256 * 1024 =
        // 262144; change them together.
        QTest::newRow("endless chunks")
            << u"chunks"_s << u"transport error: the answer is larger than 262144 bytes"_s;
        QTest::newRow("endless body without a length")
            << u"unframed"_s << u"transport error: the answer is larger than 262144 bytes"_s;
        QTest::newRow("announced length past the cap")
            << u"announced"_s << u"transport error: the answer is larger than 262144 bytes"_s;
    }
    void answerLimits()
    {
        QFETCH(QString, mode);
        QFETCH(QString, expected);

        ScriptedServer server([mode](QTcpSocket *socket) {
            if (mode == u"trickle"_s) {
                // At one byte every 20 ms the 4000 bytes would take 80 seconds. Some data always
                // arrives within the 400 ms limit, so a limit on silence alone would never end
                // this.
                socket->write(
                    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 4000\r\n\r\n");
                // The timer is a child of the socket and stops when the socket is deleted.
                auto *timer = new QTimer(socket);
                QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write(" "); });
                timer->start(20);
            } else if (mode == u"chunks"_s) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: "
                              "chunked\r\n\r\n");
                // The chunk size is hexadecimal: 10000 is 65536 bytes. Four chunks fill the cap
                // exactly and the fifth goes past it.
                writeForever(socket, "10000\r\n" + QByteArray(0x10000, ' ') + "\r\n");
            } else if (mode == u"unframed"_s) {
                // With neither a length nor chunks, the body ends only when the connection closes,
                // which this script never does.
                socket->write(
                    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
                writeForever(socket, QByteArray(0x10000, ' '));
            } else {
                // Announces 1 GiB but sends one byte, so only the announced length can trigger the
                // cap; a client that counted received bytes would run into the timeout.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                              "1073741824\r\n\r\n[");
            }
        });
        Timeouts limits;
        limits.receive = 400ms;
        HttpClient client(server.baseUrl(), limits);
        client.maxAnswerBytes = 256 * 1024;
        if (mode != u"trickle"_s)
            client.timeouts.receive = 10s; // the cap, not the clock, must end these

        HttpRequest request;
        request.path = u"api/items"_s;
        QElapsedTimer clock;
        clock.start();
        const QString result = awaitTask(outcome(client, std::move(request)));
        QCOMPARE(result, expected);
        // Five seconds lies between the 400 ms and 10 s limits, so a case that ends late fails
        // even if its text is right.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    }
};

QTEST_GUILESS_MAIN(TestRestLimits)
#include "tst_rest_limits.moc"
