// The upload client's own HTTP sender against a raw server on loopback that
// reads the upload and then writes exactly the bytes a case chooses: good
// answers in every framing, malformed ones, answers that never end and
// answers that trickle. Also the request heads it refuses to write.
#include "net/http_answer_reader.h"
#include "net/streaming_request.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr qint64 kCap = HttpAnswerReader::kDefaultMaxAnswer;

// A server reduced to a TCP socket: it reads one request (the head and as
// many body bytes as its Content-Length says), then hands the socket to the
// case's script.
class RawServer : public QObject
{
public:
    using Script = std::function<void(RawServer &, QTcpSocket *)>;

    explicit RawServer(Script script)
        : m_script(std::move(script))
    {
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *accepted = m_server.nextPendingConnection()) {
                ++connections;
                socket = accepted;
                connect(accepted, &QIODevice::readyRead, this, [this, accepted] { onRead(accepted); });
                connect(accepted, &QIODevice::bytesWritten, this, [this](qint64 n) { written += n; });
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }

    QUrl url() const { return QUrl(u"http://127.0.0.1:%1/api/files/upload"_s.arg(m_server.serverPort())); }
    bool clientGone() const { return !socket || socket->state() == QAbstractSocket::UnconnectedState; }

    int connections = 0;
    QByteArray received;
    // Answer bytes that left the server (some may still sit in the kernel's buffers).
    qint64 written = 0;
    QPointer<QTcpSocket> socket;

private:
    void onRead(QTcpSocket *from)
    {
        received += from->readAll();
        const qsizetype headEnd = received.indexOf("\r\n\r\n");
        if (m_answered || headEnd < 0)
            return;
        qint64 length = 0;
        for (const QByteArray &line : received.left(headEnd).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (received.size() < headEnd + 4 + length)
            return;
        m_answered = true;
        m_script(*this, from);
    }

    QTcpServer m_server;
    Script m_script;
    bool m_answered = false;
};

// Writes `answer` and ends the connection.
RawServer::Script answerWith(const QByteArray &answer)
{
    return [answer](RawServer &, QTcpSocket *socket) {
        socket->write(answer);
        socket->disconnectFromHost();
    };
}

// Writes `head`, then `unit` again and again while the client keeps reading,
// up to `limit` bytes in all; then `end` and the end of the connection.
RawServer::Script endless(const QByteArray &head, const QByteArray &unit, const QByteArray &end, qint64 limit)
{
    return [=](RawServer &server, QTcpSocket *socket) {
        socket->write(head);
        auto queued = std::make_shared<qint64>(head.size());
        auto refill = [=, &server] {
            if (*queued >= limit)
                return;
            while (socket->bytesToWrite() < 256 * 1024 && *queued < limit) {
                socket->write(unit);
                *queued += unit.size();
            }
            if (*queued >= limit) {
                socket->write(end);
                socket->disconnectFromHost();
            }
            Q_UNUSED(server);
        };
        QObject::connect(socket, &QIODevice::bytesWritten, socket, refill);
        refill();
    };
}

// Writes `answer` one byte every `interval`, then ends the connection.
RawServer::Script trickle(const QByteArray &answer, std::chrono::milliseconds interval)
{
    return [=](RawServer &, QTcpSocket *socket) {
        auto *timer = new QTimer(socket);
        auto at = std::make_shared<qsizetype>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [=] {
            if (*at >= answer.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(answer.mid((*at)++, 1));
        });
        timer->start(interval);
    };
}

struct Outcome
{
    bool finished = false;
    int status = 0;
    QByteArray body;
    std::optional<TransportError> failure;
    qint64 elapsedMs = 0;

    // "200 <body>" or "failed: <kind and detail>", for comparisons that show
    // what happened when they fail.
    QString summary() const
    {
        if (!finished)
            return u"<still running>"_s;
        if (failure)
            return u"failed: "_s + QString::fromStdString(failure->what());
        return QString::number(status) + u' ' + QString::fromUtf8(body);
    }
};

HttpRequest uploadRequest()
{
    auto form = std::make_shared<MultipartBody>();
    form->addField(u"conversationId"_s, u"c1"_s);
    form->addFile(u"file"_s, u"a.bin"_s, "application/octet-stream", QByteArray(3000, 'x'));
    HttpRequest request;
    request.method = "POST";
    request.body = std::shared_ptr<const MultipartBody>(form);
    return request;
}

// Sends an upload to `url` and waits for its end, at most `wait`.
Outcome upload(const QUrl &url, const HttpRequest &request, const Timeouts &limits = {},
    std::chrono::milliseconds wait = 20s)
{
    Outcome outcome;
    StreamingRequest stream(url, request, limits);
    QElapsedTimer clock;
    clock.start();
    stream.start();
    const QDeadlineTimer deadline(wait);
    while (!stream.isFinished() && !deadline.hasExpired())
        QTest::qWait(5);
    outcome.elapsedMs = clock.elapsed();
    outcome.finished = stream.isFinished();
    outcome.status = stream.status();
    outcome.body = stream.body();
    outcome.failure = stream.failure();
    return outcome;
}

const QByteArray kOk = "HTTP/1.1 200 OK\r\n";

} // namespace

class TestUploadAnswers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every answer written at once by the server: what the request ends with.
    // A success is "<status> <body>"; a failure names what went wrong.
    void answers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected");

        // Good answers in every framing.
        QTest::newRow("Content-Length")
            << kOk + "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}" << u"200 {}"_s;
        QTest::newRow("same Content-Length twice")
            << kOk + "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}" << u"200 {}"_s;
        QTest::newRow("chunked with extensions and trailers") << kOk +
                "Transfer-Encoding: chunked\r\n\r\n4;name=value\r\nWiki\r\n5 ; x=\"y\"\r\npedia\r\n"
                "0\r\nExpires: never\r\nX-Checksum: 1\r\n\r\n" << u"200 Wikipedia"_s;
        QTest::newRow("chunked, sizes in capitals with leading zeros")
            << kOk + "transfer-encoding: Chunked\r\n\r\n000A\r\n0123456789\r\n0\r\n\r\n"
            << u"200 0123456789"_s;
        QTest::newRow("until the server closes")
            << kOk + "Content-Type: text/plain\r\n\r\nhello" << u"200 hello"_s;
        QTest::newRow("100 Continue, then the answer")
            << "HTTP/1.1 100 Continue\r\n\r\n" + kOk + "Content-Length: 2\r\n\r\n{}" << u"200 {}"_s;
        QTest::newRow("a few interim answers")
            << "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 103 Early Hints\r\n"
               "Link: </a>\r\n\r\n" +
                kOk + "Content-Length: 2\r\n\r\n{}"
            << u"200 {}"_s;
        QTest::newRow("no body") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << u"204 "_s;
        QTest::newRow("no reason phrase")
            << QByteArray("HTTP/1.0 200\r\nContent-Length: 1\r\n\r\nx") << u"200 x"_s;
        QTest::newRow("refusal with a body")
            << QByteArray("HTTP/1.1 413 Payload Too Large\r\nContent-Length: 3\r\n\r\nbig") << u"413 big"_s;
        QTest::newRow("head exactly at the limit")
            << kOk + "X-Pad: " + QByteArray(64 * 1024 - kOk.size() - 11, 'a') + "\r\n\r\n"
            << u"200 "_s;

        // Declared sizes past the answer cap, refused before any arithmetic.
        const QString tooLarge = u"failed: transport error: the answer is too large"_s;
        QTest::newRow("chunk size 2^63-1")
            << kOk + "Transfer-Encoding: chunked\r\n\r\n7fffffffffffffff\r\nabc" << tooLarge;
        QTest::newRow("chunk size 2^64-1")
            << kOk + "Transfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\nabc" << tooLarge;
        QTest::newRow("chunk size with more digits than any integer")
            << kOk + "Transfer-Encoding: chunked\r\n\r\n1000000000000000000000000000000\r\nabc" << tooLarge;
        QTest::newRow("chunk one byte past the cap")
            << kOk + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(kCap + 1, 16) + "\r\nabc"
            << tooLarge;
        QTest::newRow("chunks summing past the cap") << kOk +
                "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n" + QByteArray::number(kCap - 1, 16) +
                "\r\n" << tooLarge;
        QTest::newRow("Content-Length past the cap")
            << kOk + "Content-Length: " + QByteArray::number(kCap + 1) + "\r\n\r\n{}" << tooLarge;
        QTest::newRow("Content-Length past any integer")
            << kOk + "Content-Length: 99999999999999999999999\r\n\r\n{}" << tooLarge;

        // Heads: one, or all the interim ones together, within 64 KiB.
        const QString headTooLarge = u"failed: transport error: the answer's head is too large"_s;
        QTest::newRow("head one byte past the limit")
            << kOk + "X-Pad: " + QByteArray(64 * 1024 - kOk.size() - 10, 'a') + "\r\n\r\n"
            << headTooLarge;
        QByteArray interim;
        for (int i = 0; i < 7; ++i)
            interim += "HTTP/1.1 100 Continue\r\nX-Pad: " + QByteArray(10 * 1024, 'a') + "\r\n\r\n";
        QTest::newRow("interim heads summing past the limit")
            << interim + kOk + "Content-Length: 2\r\n\r\n{}" << headTooLarge;

        // Malformed answers.
        const QString malformed = u"failed: transport error: malformed answer: "_s;
        QTest::newRow("status -7") << QByteArray("HTTP/1.1 -7 Odd\r\nContent-Length: 0\r\n\r\n")
                                   << malformed + u"bad status line"_s;
        QTest::newRow("status +200") << QByteArray("HTTP/1.1 +200 OK\r\nContent-Length: 0\r\n\r\n")
                                     << malformed + u"bad status line"_s;
        QTest::newRow("status of four digits") << QByteArray("HTTP/1.1 2000 OK\r\nContent-Length: 0\r\n\r\n")
                                               << malformed + u"bad status line"_s;
        QTest::newRow("status 600") << QByteArray("HTTP/1.1 600 OK\r\nContent-Length: 0\r\n\r\n")
                                    << malformed + u"bad status line"_s;
        QTest::newRow("status 099") << QByteArray("HTTP/1.1 099 OK\r\nContent-Length: 0\r\n\r\n")
                                    << malformed + u"bad status line"_s;
        QTest::newRow("not HTTP/1.x")
            << QByteArray("HTTP/2 200 OK\r\nContent-Length: 0\r\n\r\n") << malformed + u"bad status line"_s;
        QTest::newRow("two different Content-Lengths")
            << kOk + "Content-Length: 2\r\nContent-Length: 5\r\n\r\n{}abc"
            << malformed + u"bad Content-Length"_s;
        QTest::newRow("Content-Length list that disagrees")
            << kOk + "Content-Length: 2, 5\r\n\r\n{}abc" << malformed + u"bad Content-Length"_s;
        QTest::newRow("signed Content-Length")
            << kOk + "Content-Length: +2\r\n\r\n{}" << malformed + u"bad Content-Length"_s;
        QTest::newRow("chunk data without its CRLF")
            << kOk + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}XX0\r\n\r\n"
            << malformed + u"bad chunked encoding"_s;
        QTest::newRow("negative chunk size")
            << kOk + "Transfer-Encoding: chunked\r\n\r\n-2\r\n{}\r\n0\r\n\r\n"
            << malformed + u"bad chunked encoding"_s;
        QTest::newRow("white space before a colon")
            << kOk + "Content-Length : 2\r\n\r\n{}" << malformed + u"bad header line"_s;
        QTest::newRow("folded header line")
            << kOk + "X-A: 1\r\n 2\r\nContent-Length: 2\r\n\r\n{}" << malformed + u"bad header line"_s;
        QTest::newRow("NUL in a header value")
            << kOk + "X-A: 1" + QByteArray(1, '\0') + "2\r\nContent-Length: 2\r\n\r\n{}"
            << malformed + u"bad header line"_s;
        QTest::newRow("bare LF ends a line")
            << QByteArray("HTTP/1.1 200 OK\nContent-Length: 2\r\n\r\n{}") << malformed + u"bad line ending"_s;
        QTest::newRow("Content-Length and chunked together")
            << kOk + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n"
            << malformed + u"both Content-Length and Transfer-Encoding"_s;
        QTest::newRow("a transfer coding we cannot read")
            << kOk + "Transfer-Encoding: gzip\r\n\r\n{}" << malformed + u"unsupported Transfer-Encoding"_s;
        QTest::newRow("switching protocols unasked")
            << "HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n\r\n" + kOk +
                "Content-Length: 2\r\n\r\n{}"
            << malformed + u"unexpected 101 Switching Protocols"_s;

        // Cut short.
        const QString closed = u"failed: transport error: the server closed the connection"_s;
        QTest::newRow("closed within the head") << QByteArray("HTTP/1.1 200 OK\r\nContent-Le") << closed;
        QTest::newRow("closed before Content-Length is reached")
            << kOk + "Content-Length: 5\r\n\r\n{}" << closed;
        QTest::newRow("closed before the last chunk") << kOk + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n"
                                                      << closed;
    }
    void answers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        RawServer server(answerWith(answer));
        const Outcome outcome = upload(server.url(), uploadRequest());
        QCOMPARE(outcome.summary(), expected);
    }

    // The same answers fed to the reader a byte at a time, then the end of
    // the connection: every split point gives the same outcome.
    void answersByteByByte_data() { answers_data(); }
    void answersByteByByte()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        HttpAnswerReader reader;
        for (qsizetype i = 0; i < answer.size() && reader.state() == HttpAnswerReader::State::NeedMore; ++i) {
            reader.feed(QByteArrayView(answer).sliced(i, 1));
            QVERIFY(reader.buffered() <= reader.maxAnswer());
        }
        reader.finish();
        const QString outcome = reader.state() == HttpAnswerReader::State::Failed
            ? QString(u"failed: transport error: "_s + reader.error())
            : QString::number(reader.status()) + u' ' + QString::fromUtf8(reader.body());
        QCOMPARE(outcome, expected);
    }

    // Whatever the server keeps sending, the reader holds no more than its
    // cap; small caps for speed, the upload's own in endlessAnswers.
    void readerStaysWithinItsCap_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("unit");
        QTest::newRow("chunks") << kOk + "Transfer-Encoding: chunked\r\n\r\n"
                                << QByteArray("10\r\n0123456789abcdef\r\n");
        QTest::newRow("chunk extension") << kOk + "Transfer-Encoding: chunked\r\n\r\n1;" << QByteArray("e");
        QTest::newRow("trailers") << kOk + "Transfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n"
                                  << QByteArray("X-T: 1\r\n");
        QTest::newRow("body until the close") << kOk + "\r\n" << QByteArray("xyz");
        QTest::newRow("head") << kOk + "X-A: " << QByteArray("a");
    }
    void readerStaysWithinItsCap()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, unit);
        for (const qsizetype cap : {qsizetype(200), qsizetype(999), qsizetype(1000)}) {
            HttpAnswerReader reader(cap);
            reader.feed(head);
            // Far more than the cap, in units that straddle it.
            for (int i = 0; i < 20000 && reader.state() == HttpAnswerReader::State::NeedMore; ++i) {
                reader.feed(unit);
                QVERIFY2(reader.buffered() <= cap, qPrintable(QString::number(reader.buffered())));
            }
            QCOMPARE(reader.state(), HttpAnswerReader::State::Failed);
            QCOMPARE(reader.failure(), HttpAnswerReader::Failure::TooLarge);
        }
    }

    // Answers that never end: the request fails at the bound, and the
    // client stops reading there (the server is not allowed to write on and
    // on; what it got out past the bound is what the kernel's buffers took).
    void endlessAnswers_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("unit");
        QTest::addColumn<QByteArray>("end");
        QTest::addColumn<QString>("expected");

        const QByteArray chunk = "4000\r\n" + QByteArray(0x4000, 'x') + "\r\n";
        QTest::newRow("endless chunks")
            << kOk + "Transfer-Encoding: chunked\r\n\r\n"
            << chunk << QByteArray("0\r\n\r\n") << u"transport error: the answer is too large"_s;
        QTest::newRow("endless chunks with a long extension")
            << kOk + "Transfer-Encoding: chunked\r\n\r\n"
            << "1;" + QByteArray(0x4000, 'e') + "\r\nx\r\n"
            << QByteArray("0\r\n\r\n") << u"transport error: the answer is too large"_s;
        QTest::newRow("endless body until the close")
            << kOk + "\r\n"
            << QByteArray(0x4000, 'x') << QByteArray() << u"transport error: the answer is too large"_s;
        QTest::newRow("endless trailers") << kOk + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n"
                                          << QByteArray("X-T: 1\r\n") << QByteArray("\r\n")
                                          << u"transport error: the answer is too large"_s;
        QTest::newRow("endless header")
            << kOk + "X-Pad: " << QByteArray(0x4000, 'a') << QByteArray("\r\nContent-Length: 0\r\n\r\n")
            << u"transport error: the answer's head is too large"_s;
        QTest::newRow("endless interim answers")
            << QByteArray() << QByteArray("HTTP/1.1 100 Continue\r\n\r\n")
            << kOk + "Content-Length: 2\r\n\r\n{}" << u"transport error: too many interim answers"_s;
    }
    void endlessAnswers()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, unit);
        QFETCH(QByteArray, end);
        QFETCH(QString, expected);
        // Far past the cap and the kernel's buffers, so a client that does not
        // stop at the cap reads it all and sees a complete answer.
        constexpr qint64 kServerLimit = 3 * kCap;
        RawServer server(endless(head, unit, end, kServerLimit));
        const Outcome outcome = upload(server.url(), uploadRequest(), {}, 60s);
        QVERIFY2(outcome.finished, "the request never ended");
        QVERIFY2(outcome.failure, qPrintable(outcome.summary()));
        QCOMPARE(QString::fromStdString(outcome.failure->what()), expected);
        QTRY_VERIFY_WITH_TIMEOUT(server.clientGone(), 5000);
        QVERIFY2(server.written < kServerLimit - kCap / 2,
            qPrintable(u"the server got %1 bytes out"_s.arg(server.written)));
    }

    // The answer must be whole within the receive limit once the body is
    // out, however it trickles: one byte at a time does not keep it alive.
    void tricklingAnswer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("head") << kOk + "X-Pad: " + QByteArray(100, 'a') + "\r\nContent-Length: 0\r\n\r\n";
        QTest::newRow("body") << kOk + "Content-Length: 100\r\n\r\n" + QByteArray(100, 'x');
        QTest::newRow("interim answers")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(5) + kOk + "Content-Length: 0\r\n\r\n";
    }
    void tricklingAnswer()
    {
        QFETCH(QByteArray, answer);
        RawServer server(trickle(answer, 20ms));
        Timeouts limits;
        limits.receive = 400ms;
        const Outcome outcome = upload(server.url(), uploadRequest(), limits);
        QVERIFY2(outcome.failure, qPrintable(outcome.summary()));
        QCOMPARE(outcome.failure->kind(), TransportError::Kind::ReceiveTimeout);
        // The whole answer would take over two and a half seconds.
        QVERIFY2(outcome.elapsedMs < 2000, qPrintable(QString::number(outcome.elapsedMs)));
    }

    // A header or a target that could end a line of the request head early
    // fails the request before anything goes out.
    void unsafeHead_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("CR LF in a value")
            << QByteArray("POST") << QByteArray("Authorization") << QByteArray("Bearer a\r\nX-Injected: 1");
        QTest::newRow("LF in a value")
            << QByteArray("POST") << QByteArray("Authorization") << QByteArray("Bearer a\nX-Injected: 1");
        QTest::newRow("CR in a value") << QByteArray("POST") << QByteArray("X-A") << QByteArray("a\rb");
        QTest::newRow("NUL in a value") << QByteArray("POST") << QByteArray("X-A") << QByteArray("a\0b", 3);
        QTest::newRow("CR LF in a name")
            << QByteArray("POST") << QByteArray("X-A: 1\r\nX-B") << QByteArray("2");
        QTest::newRow("space in a name") << QByteArray("POST") << QByteArray("X A") << QByteArray("1");
        QTest::newRow("CR LF in the method")
            << QByteArray("POST / HTTP/1.1\r\nX-A: 1\r\n\r\nPOST") << QByteArray("X-A") << QByteArray("1");
    }
    void unsafeHead()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        RawServer server(answerWith(kOk + "Content-Length: 2\r\n\r\n{}"));
        HttpRequest request = uploadRequest();
        request.method = method;
        request.headers.emplaceBack(name, value);
        StreamingRequest stream(server.url(), request, Timeouts {});
        stream.start();
        QVERIFY(stream.isFinished());
        QVERIFY(stream.failure());
        QCOMPARE(stream.failure()->kind(), TransportError::Kind::Unknown);
        QVERIFY2(stream.failure()->detail().startsWith(u"refused to write"_s),
            qPrintable(stream.failure()->detail()));
        // The detail never carries the value: it may be a token.
        QVERIFY(!stream.failure()->detail().contains(u"Bearer"_s));
        QTest::qWait(100);
        QCOMPARE(server.connections, 0);
        QCOMPARE(server.received, QByteArray());
    }

    // The same heads without the line breaks go out.
    void safeHeadSent()
    {
        RawServer server(answerWith(kOk + "Content-Length: 2\r\n\r\n{}"));
        HttpRequest request = uploadRequest();
        request.headers.emplaceBack("Authorization", "Bearer a.b-c_d~e+f/g=");
        request.headers.emplaceBack("X-Empty", "");
        const Outcome outcome = upload(server.url(), request);
        QCOMPARE(outcome.summary(), u"200 {}"_s);
        QVERIFY(server.received.contains("\r\nAuthorization: Bearer a.b-c_d~e+f/g=\r\nX-Empty: \r\n"));
    }
};

QTEST_GUILESS_MAIN(TestUploadAnswers)
#include "tst_upload_answers.moc"
