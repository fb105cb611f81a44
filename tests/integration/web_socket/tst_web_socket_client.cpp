// The hub's WebSocket client against a raw server on loopback that reads the
// upgrade request and writes exactly the bytes a case chooses, split as it
// chooses, and decodes what the client sends back.
#include "net/web_socket_client.h"
#include "support/test_http_server.h"

#include <QCryptographicHash>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTest>
#include <QtEndian>

using namespace Qt::Literals::StringLiterals;
using net::WebSocketClient;

namespace {

// Unscoped on purpose of use: the values go straight into the int parameters of frame() and
// frameHead(), which also take numbers outside this list, such as the 3 in the "unknown opcode"
// row. Comparisons against ClientFrame::opcode work the same way, with int(...) where QCOMPARE
// needs equal types.
enum Opcode : int { Continuation = 0, Text = 1, Binary = 2, Close = 8, Ping = 9, Pong = 10 };

// A frame as a server writes it: unmasked unless asked. `extraBits` lands in
// the first byte (the reserved bits).
QByteArray frame(
    int opcode, const QByteArray &payload, bool fin = true, int extraBits = 0, bool masked = false)
{
    QByteArray out;
    // FIN is the top bit, the reserved bits come next and the opcode fills the low four, so the
    // parts can simply be or-ed. The "reserved bit" row passes 0x40 with Text and FIN: 0x80 | 0x40
    // | 1 gives 0xC1.
    out += char((fin ? 0x80 : 0) | extraBits | opcode);
    const int maskBit = masked ? 0x80 : 0;
    const qsizetype size = payload.size();
    // Picks the shortest length form, which the protocol demands. Up to 125 the size sits in the
    // second byte itself; 126 and 127 there are markers for a 2-byte or 8-byte big-endian length.
    // A payload of 300 bytes is written as 126, 0x01, 0x2C; one of 65536 is the first to need 127
    // and eight bytes.
    if (size < 126) {
        out += char(maskBit | int(size));
    } else if (size <= 0xFFFF) {
        out += char(maskBit | 126);
        char length[2];
        qToBigEndian<quint16>(quint16(size), length);
        out.append(length, 2);
    } else {
        out += char(maskBit | 127);
        char length[8];
        qToBigEndian<quint64>(quint64(size), length);
        out.append(length, 8);
    }
    if (!masked)
        return out + payload;
    // A fixed key will do, because a masked frame from a server is itself the error under test.
    // The key goes between the length and the payload, and byte i is xor-ed with key byte i % 4;
    // the same operation undoes it.
    const char key[4] = {0x11, 0x22, 0x33, 0x44};
    out.append(key, 4);
    for (qsizetype i = 0; i < size; ++i)
        out += char(payload[i] ^ key[i % 4]);
    return out;
}

// Just the head of an unmasked frame, its length written in the given
// number of bytes (0, 2 or 8) whatever its size: lets a case write
// lengths in a longer form than needed, or declare more than it sends.
QByteArray frameHead(int opcode, bool fin, quint64 size, int lengthBytes)
{
    QByteArray out;
    out += char((fin ? 0x80 : 0) | opcode);
    // With no extra length bytes the size must be below 126: 126 and 127 would read as markers,
    // and from 128 on the value would set the mask bit.
    if (lengthBytes == 0) {
        out += char(size);
    } else if (lengthBytes == 2) {
        out += char(126);
        char length[2];
        // The cast keeps the low 16 bits, so the 2-byte form can state at most 65535; a size of
        // 65536 would be written as 0.
        qToBigEndian<quint16>(quint16(size), length);
        out.append(length, 2);
    } else {
        out += char(127);
        char length[8];
        qToBigEndian<quint64>(size, length);
        out.append(length, 8);
    }
    return out;
}

QByteArray closePayload(int code, const QByteArray &reason = {})
{
    // The code always takes the first two bytes, big-endian: 1000 becomes 0x03 0xE8. An empty
    // reason leaves a payload of exactly two bytes. A close frame without a code cannot come from
    // here; cases write it as frame(Close, {}).
    QByteArray payload(2, Qt::Uninitialized);
    qToBigEndian<quint16>(quint16(code), payload.data());
    return payload + reason;
}

QByteArray patterned(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The pattern repeats every 251 bytes, a prime, so it does not line up with power-of-two
    // blocks: byte 256 holds 5, not 0. A block of 256 or 4096 bytes that is lost, repeated or
    // swapped therefore shows in a comparison. Calls with the same size give equal bytes.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i % 251);
    return bytes;
}

// What the client sent, unmasked.
struct ClientFrame
{
    bool fin = false;
    bool masked = false;
    int opcode = 0;
    // Kept next to the payload because the payload size alone cannot tell whether the client chose
    // the shortest form; outgoingText checks this.
    int lengthBytes = 0; // 0, 2 or 8: how the length was written
    QByteArray payload;
};

// Keeps no state between calls: it starts again at the first byte of the stream, so a QTRY_
// condition can call it repeatedly while `received` grows. The frames come back in the order sent,
// with payloads copied out of the view. The reserved bits are masked off and not reported.
QList<ClientFrame> parseFrames(QByteArrayView bytes)
{
    QList<ClientFrame> frames;
    qsizetype at = 0;
    while (bytes.size() - at >= 2) {
        ClientFrame f;
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        f.fin = (first & 0x80) != 0;
        f.opcode = first & 0x0F;
        f.masked = (second & 0x80) != 0;
        // At first this is just the 7-bit field, which may be the marker 126 or 127. The real size
        // replaces it further down, once the extra length bytes are known to be there.
        quint64 size = second & 0x7F;
        qsizetype header = 2;
        if (size == 126) {
            f.lengthBytes = 2;
        } else if (size == 127) {
            f.lengthBytes = 8;
        }
        // The extra length bytes must all have arrived before they are read below; otherwise the
        // loop ends and a later call, with more bytes, takes the frame from its start.
        if (bytes.size() - at < header + f.lengthBytes)
            break;
        if (f.lengthBytes == 2)
            size = qFromBigEndian<quint16>(bytes.data() + at + 2);
        else if (f.lengthBytes == 8)
            size = qFromBigEndian<quint64>(bytes.data() + at + 2);
        // For a masked frame of 300 bytes the header comes to 2 + 2 + 4 = 8 bytes.
        header += f.lengthBytes + (f.masked ? 4 : 0);
        if (quint64(bytes.size() - at - header) < size)
            break;
        // The key is the last four bytes of the header, directly before the payload. It is read
        // only when the mask bit was set.
        const char *key = bytes.data() + at + header - 4;
        f.payload = bytes.sliced(at + header, qsizetype(size)).toByteArray();
        if (f.masked) {
            for (qsizetype i = 0; i < f.payload.size(); ++i)
                f.payload[i] = char(f.payload[i] ^ key[i % 4]);
        }
        frames << f;
        // Moves past header and payload to the next frame's first byte. A frame without payload
        // still advances by its header, so the loop cannot stand still.
        at += header + qsizetype(size);
    }
    return frames;
}

// A WebSocket server reduced to a TCP (or TLS) socket: the test writes the
// upgrade answer and the frames itself.
class ScriptedServer : public QObject
{
public:
    // With a certificate the listener is a QSslServer, which is a QTcpServer too, so the rest of
    // the class treats both alike. The listener is a child of this object and goes with it. The
    // certificate is read here and the pointer is not kept.
    explicit ScriptedServer(const TestCertificate *tls = nullptr)
    {
        if (tls) {
            auto *server = new QSslServer(this);
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(tls->certificate);
            config.setPrivateKey(tls->key);
            // The server asks the client for no certificate. This has no bearing on the client's
            // own check of the server, which is what tls() is about.
            config.setPeerVerifyMode(QSslSocket::VerifyNone);
            server->setSslConfiguration(config);
            m_server = server;
        } else {
            m_server = new QTcpServer(this);
        }
        // This signal comes once a connection is in the pending queue. A QSslServer puts it there
        // after the TLS handshake, so `socket` stays null and `received` empty for a client that
        // breaks off the handshake.
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            // Drains the whole queue, as several connections may be waiting. `socket` then points
            // to the newest one, while `connections` counts them all.
            while (QTcpSocket *accepted = m_server->nextPendingConnection()) {
                socket = accepted;
                ++connections;
                // Turns off the delay that gathers small writes, so the pieces from send() leave
                // as they are written.
                accepted->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                // Captures its own socket rather than using the member, which a later connection
                // would replace. All connections append to the same `received`, so a case that
                // reads frames should have one client per server.
                connect(accepted, &QIODevice::readyRead, this, [this, accepted] {
                    if (reading)
                        received += accepted->readAll();
                });
            }
        });
        // No port is given, so the system picks a free one and cases can run side by side; port()
        // is meaningful only after this succeeded.
        m_server->listen(QHostAddress::LocalHost);
    }

    bool listening() const { return m_server->isListening(); }
    quint16 port() const { return m_server->serverPort(); }
    QUrl url(const QString &scheme = u"ws"_s, const QString &host = u"127.0.0.1"_s) const
    {
        return QUrl(u"%1://%2:%3/hubs/chat"_s.arg(scheme, host).arg(port()));
    }

    // The upgrade request has no body, so the blank line marks its end. Cases wait for this before
    // they call send() or validAnswer(), which need the socket and the client's key.
    bool requestArrived() const { return received.contains("\r\n\r\n"); }
    QByteArray requestHead() const { return received.left(received.indexOf("\r\n\r\n")); }
    QByteArray header(QByteArrayView name) const
    {
        for (const QByteArray &line : requestHead().split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).compare(name, Qt::CaseInsensitive) == 0)
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
    QByteArray acceptKey() const
    {
        // The hash runs over the key's Base64 text as it was sent, not over the 16 bytes it
        // encodes, followed by the GUID the WebSocket protocol fixes. The 20-byte SHA-1 digest
        // becomes 28 Base64 characters.
        return QCryptographicHash::hash(
            QByteArray(header("Sec-WebSocket-Key") + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"),
            QCryptographicHash::Sha1)
            .toBase64();
    }
    QByteArray validAnswer() const
    {
        // The accept value depends on the key in `received`, so this must be called after
        // requestArrived() and afresh for each connection.
        return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Accept: " +
            acceptKey() + "\r\n\r\n";
    }

    // Writes `bytes` in pieces of `piece` bytes (at once when 0), letting the
    // client read between pieces. Past `splitUpTo` bytes the rest goes in
    // larger blocks, so big frames do not take a write per byte.
    void send(const QByteArray &bytes, qsizetype piece = 0, qsizetype splitUpTo = 512)
    {
        qsizetype at = 0;
        while (at < bytes.size()) {
            // The limit is tested at the start of a piece, so a piece may run past it. With pieces
            // of 3 bytes, the one starting at 510 still goes out as 3; at 513 the steps become
            // 4096.
            const qsizetype step = piece == 0 ? bytes.size() : at < splitUpTo ? piece : 4096;
            socket->write(bytes.mid(at, step));
            // Without the flush Qt would hold the pieces in its write buffer and could hand them
            // to the kernel as one block, undoing the split.
            socket->flush();
            at += step;
            // Client and server share this thread, so the client can read only when events are
            // processed. With piece 0 nothing is processed here: the call returns first, and the
            // client reads when the case next waits.
            if (piece != 0) {
                for (int i = 0; i < 3; ++i)
                    QCoreApplication::processEvents();
            }
        }
    }

    // A server that stops reading: what the client sends piles up in the
    // kernel's buffers (kept small here, yet above a loopback segment so the
    // connection picks up speed again) and then in the client's own.
    void stopReading()
    {
        // Skipping readAll() would not be enough, since Qt moves arriving bytes into its own
        // unlimited buffer anyway. Limiting that buffer to one byte leaves the rest in the kernel,
        // whose window then closes and holds the client back.
        reading = false;
        socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
        socket->setReadBufferSize(1);
    }
    void resumeReading()
    {
        reading = true;
        // Zero means no limit. The readAll() that follows takes what is already waiting, and later
        // bytes come through readyRead again because `reading` is set.
        socket->setReadBufferSize(0);
        received += socket->readAll();
    }

    QList<ClientFrame> clientFrames() const
    {
        // Skips the request head and its 4-byte blank line; what follows is frames alone. Call it
        // only after requestArrived(), as there is no head to skip before that.
        return parseFrames(QByteArrayView(received).sliced(received.indexOf("\r\n\r\n") + 4));
    }
    // False as long as nobody has connected, so waiting on it also proves that a connection once
    // existed.
    bool clientGone() const { return socket && socket->state() == QAbstractSocket::UnconnectedState; }

    // Owned by the listening server as its child, not by this pointer, which turns null should the
    // socket be destroyed.
    QPointer<QTcpSocket> socket;
    // Raw bytes as the client sent them, request head first and masked frames after it. It is
    // never cleared, so frame counts cover the whole connection.
    QByteArray received;
    int connections = 0;
    bool reading = true;

private:
    QTcpServer *m_server = nullptr;
};

// Everything the client reported, in order.
struct Watch
{
    // The handlers hold `this`, so a Watch must stay where it was built: a copy would receive
    // nothing. It takes the client's data handler, and must be set up before open() to see
    // everything.
    explicit Watch(WebSocketClient *client)
    {
        client->setDataHandler([this](QByteArrayView bytes) {
            data += bytes;
            ++slices;
        });
        QObject::connect(client, &WebSocketClient::connected, client, [this] { events << u"connected"_s; });
        QObject::connect(client, &WebSocketClient::errorOccurred, client,
            [this](const QString &error) { events << u"error: "_s + error; });
        QObject::connect(
            client, &WebSocketClient::disconnected, client, [this] { events << u"disconnected"_s; });
    }
    // One list for all three signals, so comparing it checks the order and the count together: a
    // second "disconnected" or an unexpected error fails the case.
    QStringList events;
    QByteArray data;
    // Counts handler calls, not messages. A frame may come out in several calls, so its exact
    // value depends on how the bytes arrived.
    int slices = 0;
};

const QString kConnected = u"connected"_s;
const QString kDisconnected = u"disconnected"_s;

} // namespace

// Each case builds its own server and client, and the server runs in the test's thread. Nothing
// reaches it until the event loop turns, which the QTRY_ macros and processEvents() do. So a plain
// check right after a call sees the state the call itself left, and a QTRY_ check sees what
// follows from it.
class TestWebSocketClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The upgrade request names the resource and host, asks for version 13
    // with a fresh random key, and passes the owner's headers along.
    void upgradeRequest()
    {
        ScriptedServer server;
        QVERIFY(server.listening());
        // arg() fills the lowest-numbered place marker, here %1, and leaves %20 alone although it
        // looks like marker 20. The escaped space thus reaches the client and must come out
        // unchanged in the request line.
        QNetworkRequest request(QUrl(u"ws://127.0.0.1:%1/hubs/chat?room=a%20b"_s.arg(server.port())));
        request.setRawHeader("Authorization", "Bearer secret-token");
        WebSocketClient client;
        Watch watch(&client);
        client.open(request);
        QVERIFY(watch.events.isEmpty()); // nothing from inside open()
        QTRY_VERIFY(server.requestArrived());

        QCOMPARE(server.requestHead().split('\r').first(), QByteArray("GET /hubs/chat?room=a%20b HTTP/1.1"));
        QCOMPARE(server.header("Host"), QByteArray("127.0.0.1:" + QByteArray::number(server.port())));
        QCOMPARE(server.header("Upgrade"), QByteArray("websocket"));
        QCOMPARE(server.header("Connection"), QByteArray("Upgrade"));
        QCOMPARE(server.header("Sec-WebSocket-Version"), QByteArray("13"));
        QCOMPARE(server.header("Authorization"), QByteArray("Bearer secret-token"));
        const QByteArray key = server.header("Sec-WebSocket-Key");
        // With this option a single illegal character makes the decoded result empty, so the size
        // of 16 checks both the encoding and the length of the key.
        QCOMPARE(QByteArray::fromBase64(key, QByteArray::AbortOnBase64DecodingErrors).size(), 16);
        // The request is out but unanswered: the client may not count as open yet.
        QVERIFY(!client.isValid());

        server.send(server.validAnswer());
        QTRY_COMPARE(watch.events, QStringList {kConnected});
        QVERIFY(client.isValid());

        // Another connection, another key.
        ScriptedServer other;
        WebSocketClient second;
        second.open(QNetworkRequest(other.url()));
        QTRY_VERIFY(other.requestArrived());
        // Two keys of 16 random bytes are equal by chance once in 2^128, so equality here means
        // that the key is not random.
        QVERIFY(other.header("Sec-WebSocket-Key") != key);
    }

    // Frames are read however the bytes are cut: data comes out in order as
    // it arrives, pings are answered, a server close is echoed.
    void incomingFrames_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<qsizetype>("piece");
        QTest::addColumn<QByteArray>("expectedData");
        QTest::addColumn<QByteArrayList>("expectedReplies"); // opcode byte + payload, per client frame
        QTest::addColumn<int>("closeCode"); // -1: the connection stays open
        QTest::addColumn<QString>("closeReason");

        const QByteArray big = patterned(70'000);
        const QByteArray medium = patterned(300);
        const QByteArray reason = u"Hẹn gặp lại"_s.toUtf8();
        struct Case
        {
            const char *name;
            QByteArray stream;
            QByteArray data;
            QByteArrayList replies;
            int closeCode;
            QString closeReason;
        };
        // Expected data is the payloads run together, since the handler is not told where a
        // message ends. Pings interrupt a fragmented message without ending it and get their
        // payload back; a pong gets no reply. A close is answered with its code but not its
        // reason, and the "late" frame behind it must not appear. A close without a code is
        // answered empty and reported as 1005.
        const Case cases[] = {
            {"7-bit length", frame(Text, "hello"), "hello", {}, -1, {}},
            {"16-bit length", frame(Text, medium), medium, {}, -1, {}},
            {"16-bit length at its smallest", frame(Text, patterned(126)), patterned(126), {}, -1, {}},
            {"64-bit length at its smallest", frame(Binary, patterned(65536)), patterned(65536), {}, -1, {}},
            {"64-bit length", frame(Binary, big), big, {}, -1, {}},
            {"several frames",
                frame(Text, "ab") + frame(Binary, QByteArray("\0\1", 2)) + frame(Text, "") +
                    frame(Text, "cd"),
                QByteArray("ab\0\1cd", 6), {}, -1, {}},
            {"fragmented with a ping between",
                frame(Text, "ab", false) + frame(Ping, "p1") + frame(Continuation, "cd", false) +
                    frame(Pong, "zz") + frame(Continuation, "ef"),
                "abcdef", {QByteArray(char(Pong) + QByteArray("p1"))}, -1, {}},
            {"server close with code and reason",
                frame(Text, "hi") + frame(Close, closePayload(4000, reason)) + frame(Text, "late"), "hi",
                {QByteArray(char(Close) + closePayload(4000))}, 4000, u"Hẹn gặp lại"_s},
            {"server close without code", frame(Close, {}), {}, {QByteArray(1, char(Close))}, 1005, {}},
        };
        // One byte at a time cuts every header and length apart within the split range; 3 bytes
        // makes pieces that hold the end of one part and the start of the next. Every case runs
        // with all three.
        const std::pair<const char *, qsizetype> pieces[] = {
            {"at once", 0}, {"byte by byte", 1}, {"3 bytes", 3}};
        for (const Case &c : cases) {
            for (const auto &[how, piece] : pieces) {
                QTest::addRow("%s, %s", c.name, how)
                    << c.stream << piece << c.data << c.replies << c.closeCode << c.closeReason;
            }
        }
    }
    void incomingFrames()
    {
        QFETCH(QByteArray, stream);
        QFETCH(qsizetype, piece);
        QFETCH(QByteArray, expectedData);
        QFETCH(QByteArrayList, expectedReplies);
        QFETCH(int, closeCode);
        QFETCH(QString, closeReason);

        ScriptedServer server;
        WebSocketClient client;
        Watch watch(&client);
        client.open(QNetworkRequest(server.url()));
        QTRY_VERIFY(server.requestArrived());
        // The answer head and the first frames share the pieces.
        server.send(server.validAnswer() + stream, piece);

        if (closeCode >= 0) {
            // The list has no error in it: a close by the server is a regular end, even when it
            // carries a private code such as 4000.
            QTRY_COMPARE(watch.events, (QStringList {kConnected, kDisconnected}));
            QCOMPARE(client.closeCode(), closeCode);
            QCOMPARE(client.closeReason(), closeReason);
            QVERIFY(!client.isValid());
            QVERIFY(client.errorString().isEmpty());
            QTRY_VERIFY(server.clientGone());
        } else {
            // Waits on the size alone, and the content is compared below. In the close cases no
            // such wait is needed, because the data has to be out before "disconnected" is.
            QTRY_COMPARE(watch.data.size(), expectedData.size());
        }
        QCOMPARE(watch.data, expectedData);
        // Replies travel back separately and may arrive after the data has been seen, hence the
        // wait. Where no reply is expected this passes at once.
        QTRY_COMPARE(server.clientFrames().size(), expectedReplies.size());
        const QList<ClientFrame> replies = server.clientFrames();
        for (qsizetype i = 0; i < replies.size(); ++i) {
            QVERIFY(replies[i].fin);
            QVERIFY(replies[i].masked);
            QCOMPARE(QByteArray(char(replies[i].opcode) + replies[i].payload), expectedReplies[i]);
        }
        // Checked after data and replies, so it also shows that handling them neither closed the
        // connection nor raised an error.
        if (closeCode < 0) {
            QCOMPARE(watch.events, QStringList {kConnected});
            QVERIFY(client.isValid());
        }
    }

    // A frame that breaks the protocol fails the connection: the server gets
    // a close with 1002 and the connection ends; the owner hears why.
    void protocolErrors_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QByteArray>("dataBefore");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("closeCode"); // what the client sends and reports

        const QString invalidLength = u"invalid length"_s;
        const QString notShortest = u"not in its shortest form"_s;
        const QString tooBig = u"WebSocket message larger than 16 MiB"_s;
        const QString badCode = u"close frame with an invalid code"_s;
        const QString badReason = u"close frame whose reason is not valid UTF-8"_s;
        QTest::newRow("masked frame")
            << frame(Text, "hi", true, 0, true) << QByteArray() << u"masked"_s << 1002;
        QTest::newRow("reserved bit")
            << frame(Text, "hi", true, 0x40) << QByteArray() << u"reserved bits"_s << 1002;
        QTest::newRow("unknown opcode") << frame(3, "hi") << QByteArray() << u"unknown opcode (3)"_s << 1002;
        // 126 bytes is one more than a control frame may carry. frame() writes the length
        // correctly in its 2-byte form, so the size itself is the only fault.
        QTest::newRow("control frame over 125 bytes")
            << frame(Ping, patterned(126)) << QByteArray() << u"oversized WebSocket control frame"_s << 1002;
        // Data bytes before the fault still count: "a" is delivered as it arrives, so it is
        // expected in dataBefore although its message never completes.
        QTest::newRow("fragmented control frame")
            << QByteArray(frame(Text, "a", false) + frame(Ping, "p", false)) << QByteArray("a")
            << u"fragmented"_s << 1002;
        QTest::newRow("continuation without a start")
            << QByteArray(frame(Text, "a") + frame(Continuation, "b")) << QByteArray("a")
            << u"had not started"_s << 1002;
        QTest::newRow("new message inside a fragmented one")
            << QByteArray(frame(Text, "a", false) + frame(Text, "b")) << QByteArray("a")
            << u"before finishing"_s << 1002;
        // The protocol requires the top bit of an 8-byte length to be 0. This must be told apart
        // from a length that is merely too big, which is closed with 1009 instead.
        QTest::newRow("64-bit length with the top bit")
            << frameHead(Binary, true, 0x8000'0000'0000'0001, 8) << QByteArray() << invalidLength << 1002;

        // A length has one encoding: the shortest.
        const std::tuple<const char *, int, quint64> longForms[] = {
            {"16-bit form for 0 bytes", 2, 0},
            {"16-bit form for 125 bytes", 2, 125},
            {"64-bit form for 0 bytes", 8, 0},
            {"64-bit form for 125 bytes", 8, 125},
            {"64-bit form for 126 bytes", 8, 126},
            {"64-bit form for 65535 bytes", 8, 65535},
        };
        // The payload really has the declared size, so the encoding alone is wrong. 125 in the
        // 2-byte form reads 126, 0, 125, where a single byte 125 was due.
        for (const auto &[name, lengthBytes, size] : longForms) {
            QTest::newRow(name) << QByteArray(
                                       frameHead(Text, true, size, lengthBytes) + patterned(qsizetype(size)))
                                << QByteArray() << notShortest << 1002;
        }

        // A data message stops at 16 MiB, fragments included; a frame that
        // declares more is refused on its header, before any of its bytes.
        constexpr quint64 cap = 16 * 1024 * 1024;
        // The cap is 16,777,216 bytes and this is 16,777,211. The fragment "12345" brings the
        // message exactly to the cap, which is allowed and delivered; the single "x" after it is
        // the byte too many.
        const QByteArray nearlyAll = patterned(qsizetype(cap) - 5);
        QTest::newRow("fragments past 16 MiB")
            << QByteArray(frame(Text, nearlyAll, false) + frame(Continuation, "12345", false) +
                   frame(Continuation, "x"))
            << QByteArray(nearlyAll + "12345") << tooBig << 1009;
        // The limit applies to the message, not the frame: 3 bytes received plus cap - 2 declared
        // makes cap + 1. Only the header is sent, so a client waiting for the payload would never
        // report the error.
        QTest::newRow("continuation declaring past 16 MiB")
            << QByteArray(frame(Binary, "abc", false) + frameHead(Continuation, true, cap - 2, 8))
            << QByteArray("abc") << tooBig << 1009;
        QTest::newRow("frame declaring 16 MiB + 1")
            << frameHead(Binary, true, cap + 1, 8) << QByteArray() << tooBig << 1009;
        // The largest length with the top bit clear, so it is valid as a number and must fail on
        // the limit. It also leaves no room for adding to it in signed 64-bit arithmetic.
        QTest::newRow("frame declaring 2^63 - 1")
            << frameHead(Text, true, 0x7FFF'FFFF'FFFF'FFFF, 8) << QByteArray() << tooBig << 1009;

        // A close frame's code must be one a server may send and its reason
        // UTF-8; otherwise it is answered with 1002, not echoed.
        QTest::newRow("one-byte close payload")
            << frame(Close, "x") << QByteArray() << u"close frame"_s << 1002;
        // Codes below 1000 and from 5000 up are outside the protocol's range. 1005, 1006 and 1015
        // are for local reporting and may not be sent; 1004 and 1016 to 2999 are reserved. The
        // codes that must be accepted are in closeEchoReachesTheServer_data().
        for (const int code : {0, 999, 1004, 1005, 1006, 1015, 1016, 2999, 5000, 65535}) {
            QTest::addRow("close code %d", code)
                << frame(Close, closePayload(code, "bye")) << QByteArray() << badCode << 1002;
        }
        // 0xFF occurs nowhere in UTF-8. C0 AF spells "/" in two bytes instead of one, ED A0 80
        // would be U+D800 and F4 90 80 80 would be U+110000. E1 BB is the start of a three-byte
        // character whose last byte is missing.
        const std::pair<const char *, QByteArray> badReasons[] = {
            {"stray byte", "bye \xff"},
            {"overlong slash", "\xc0\xaf"},
            {"UTF-16 surrogate", "\xed\xa0\x80"},
            {"beyond U+10FFFF", "\xf4\x90\x80\x80"},
            {"cut character", "h\xe1\xbb"},
        };
        for (const auto &[name, reason] : badReasons) {
            QTest::addRow("close reason with %s", name)
                << frame(Close, closePayload(1000, reason)) << QByteArray() << badReason << 1002;
        }
    }
    void protocolErrors()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QByteArray, dataBefore);
        QFETCH(QString, error);
        QFETCH(int, closeCode);

        ScriptedServer server;
        WebSocketClient client;
        Watch watch(&client);
        client.open(QNetworkRequest(server.url()));
        QTRY_VERIFY(server.requestArrived());
        // The extra "never" frame is valid by itself. If the client went on reading after the
        // error, its bytes would turn up in the data compared below.
        server.send(server.validAnswer() + stream + frame(Text, "never"));

        QTRY_COMPARE(watch.events.size(), 3);
        QCOMPARE(watch.events[0], kConnected);
        QVERIFY2(watch.events[1].startsWith(u"error: "_s) && watch.events[1].contains(error),
            qPrintable(watch.events[1]));
        QCOMPARE(watch.events[2], kDisconnected);
        QCOMPARE(QString(u"error: "_s + client.errorString()), watch.events[1]);
        QCOMPARE(client.closeCode(), closeCode);
        QVERIFY(watch.data == dataBefore);
        QTRY_VERIFY(server.clientGone());
        const QList<ClientFrame> sent = server.clientFrames();
        // Exactly one frame, the close. For the rows with a bad close frame this shows that the
        // client answers with its own code and does not echo the server's as well.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].opcode, int(Close));
        QCOMPARE(sent[0].payload, closePayload(closeCode));
    }

    // Only a proper "101 Switching Protocols" with the right accept key
    // opens the connection; anything else fails with a readable reason.
    void upgradeAnswers_data()
    {
        // The right key depends on the random key of the request, so a row can only hold a
        // placeholder, which upgradeAnswers() fills in once the request is there.
        QTest::addColumn<QByteArray>("answer"); // {accept} stands for the right key
        QTest::addColumn<bool>("hangUp"); // the server closes after the answer
        QTest::addColumn<QString>("error"); // empty: the upgrade succeeds

        const QByteArray status = "HTTP/1.1 101 Switching Protocols\r\n";
        const QByteArray accept = "Sec-WebSocket-Accept: {accept}\r\n";
        QTest::newRow("header case and token lists")
            << QByteArray(status +
                   "upgrade: WebSocket\r\nconnection: keep-alive, Upgrade\r\nsec-websocket-accept: "
                   "{accept}\r\n\r\n")
            << false << QString();
        // The value is well-formed Base64, but has 24 characters where a SHA-1 digest takes 28, so
        // it can never match by chance.
        QTest::newRow("wrong accept")
            << QByteArray(status +
                   "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: "
                   "dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n")
            << false
            << u"The server's answer to the WebSocket upgrade is invalid: wrong Sec-WebSocket-Accept (HTTP 101)"_s;
        QTest::newRow("no upgrade header")
            << QByteArray(status + "Connection: Upgrade\r\n" + accept + "\r\n") << false
            << u"The server's answer to the WebSocket upgrade is invalid: no \"Upgrade: websocket\" header (HTTP 101)"_s;
        QTest::newRow("no upgrade token")
            << QByteArray(status + "Upgrade: websocket\r\nConnection: keep-alive\r\n" + accept + "\r\n")
            << false
            << u"The server's answer to the WebSocket upgrade is invalid: no \"Connection: Upgrade\" header (HTTP 101)"_s;
        QTest::newRow("extension we did not offer")
            << QByteArray(status + "Upgrade: websocket\r\nConnection: Upgrade\r\n" + accept +
                   "Sec-WebSocket-Extensions: permessage-deflate\r\n\r\n")
            << false
            << u"The server's answer to the WebSocket upgrade is invalid: an extension we did not offer (HTTP 101)"_s;
        // A lenient number parser would read "+101" and "0101" as 101 and accept the answer. The
        // status has to be three plain digits, so these fail as unreadable, without a code in the
        // message. The loop variable hides the outer `status`, and each row writes its whole
        // status line.
        for (const char *status : {"+101", "0101", "101.0", "1e2", "-7"}) {
            QTest::addRow("status %s", status)
                << QByteArray("HTTP/1.1 " + QByteArray(status) +
                       " Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + accept +
                       "\r\n")
                << false << u"The server's answer to the WebSocket upgrade could not be read"_s;
        }
        QTest::newRow("no reason phrase")
            << QByteArray("HTTP/1.1 101\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + accept + "\r\n")
            << false << QString();
        const QString malformed =
            u"The server's answer to the WebSocket upgrade is invalid: a malformed header line (HTTP 101)"_s;
        QTest::newRow("space before a colon")
            << QByteArray(status + "Upgrade : websocket\r\nConnection: Upgrade\r\n" + accept + "\r\n")
            << false << malformed;
        QTest::newRow("tab before a colon")
            << QByteArray(status +
                   "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept\t: {accept}\r\n\r\n")
            << false << malformed;
        // Joined to the line before, the indented line would supply the missing Upgrade token. The
        // expected error is the malformed line, so the client must neither join the lines nor get
        // as far as checking the tokens.
        QTest::newRow("folded line") << QByteArray(status +
                                            "Upgrade: websocket\r\nConnection: keep-alive,\r\n Upgrade\r\n" +
                                            accept + "\r\n")
                                     << false << malformed;
        QTest::newRow("line without a colon")
            << QByteArray(status + "Upgrade: websocket\r\nConnection: Upgrade\r\nUpgrade websocket\r\n" +
                   accept + "\r\n")
            << false << malformed;
        QTest::newRow("HTTP 401") << QByteArray("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n")
                                  << false << u"The server refused the WebSocket upgrade (HTTP 401)"_s;
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n\r\n") << false
                                  << u"The server's answer to the WebSocket upgrade could not be read"_s;
        // The head has no blank line at its end, so the client has to give up on size alone;
        // waiting for the end of the head would never finish.
        QTest::newRow("head too large")
            << QByteArray(status + "X-Padding: " + QByteArray(70'000, 'a')) << false
            << u"The server's answer to the WebSocket upgrade is too large"_s;
        QTest::newRow("closed mid-head")
            << QByteArray(status + "Upgrade: websocket\r\n") << true
            << u"The connection closed before the server answered the WebSocket upgrade"_s;
    }
    void upgradeAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, hangUp);
        QFETCH(QString, error);

        ScriptedServer server;
        WebSocketClient client;
        Watch watch(&client);
        client.open(QNetworkRequest(server.url()));
        QTRY_VERIFY(server.requestArrived());
        // Pieces of 1000 bytes, with the split limit above the size of every answer, so even the
        // 70,000-byte head arrives gradually. Rows without {accept} pass through replace()
        // unchanged.
        server.send(answer.replace("{accept}", server.acceptKey()), 1000, 1'000'000);
        // disconnectFromHost() sends what is still buffered before it closes, so the client gets
        // the partial head first.
        if (hangUp)
            server.socket->disconnectFromHost();

        if (error.isEmpty()) {
            QTRY_COMPARE(watch.events, QStringList {kConnected});
            QVERIFY(client.isValid());
            return;
        }
        // A failed upgrade never reports "connected", yet "disconnected" still follows the error,
        // so an owner can rely on it as the last event.
        QTRY_COMPARE(watch.events, (QStringList {u"error: "_s + error, kDisconnected}));
        QCOMPARE(client.errorString(), error);
        QVERIFY(!client.isValid());
        QTRY_VERIFY(server.clientGone());
    }

    // What sendText sends is one masked text frame whose payload the server
    // unmasks to exactly the bytes given, with the shortest length form.
    void outgoingText_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<int>("lengthBytes");
        QTest::newRow("empty") << qsizetype(0) << 0;
        QTest::newRow("125") << qsizetype(125) << 0;
        QTest::newRow("126") << qsizetype(126) << 2;
        QTest::newRow("65535") << qsizetype(65535) << 2;
        QTest::newRow("65536") << qsizetype(65536) << 8;
    }
    void outgoingText()
    {
        QFETCH(qsizetype, size);
        QFETCH(int, lengthBytes);

        ScriptedServer server;
        WebSocketClient client;
        Watch watch(&client);
        client.open(QNetworkRequest(server.url()));
        // Refused with false and not queued: the count of exactly two frames below would be three
        // if this text were sent later.
        QVERIFY(!client.sendText("too early"));
        QTRY_VERIFY(server.requestArrived());
        server.send(server.validAnswer());
        QTRY_VERIFY(client.isValid());

        QByteArray payload(size, Qt::Uninitialized);
        // fillRange() writes whole 32-bit words, so up to three bytes are left for the loop below.
        // For 65535 bytes that is 16383 words, or 65532 bytes, and then 3 more. A size of 0 fills
        // nothing.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(payload.data()), size / 4);
        for (qsizetype i = size / 4 * 4; i < size; ++i)
            payload[i] = char(i);
        QVERIFY(client.sendText(payload));
        // A second frame proves that the first ended where its header says: with a wrong length
        // this one could not be parsed from its right place.
        QVERIFY(client.sendText("next"));
        QTRY_COMPARE(server.clientFrames().size(), 2);
        const QList<ClientFrame> sent = server.clientFrames();
        QVERIFY(sent[0].fin);
        QVERIFY(sent[0].masked);
        QCOMPARE(sent[0].opcode, int(Text));
        QCOMPARE(sent[0].lengthBytes, lengthBytes);
        QVERIFY(sent[0].payload == payload);
        QCOMPARE(sent[1].payload, QByteArray("next"));
    }

    // Our close: the code and a reason cut to fit a control frame between
    // two characters; then the server's echo or its hanging up ends it,
    // without an error.
    void closeByClient_data()
    {
        QTest::addColumn<bool>("serverEchoes");
        QTest::newRow("server echoes the close") << true;
        QTest::newRow("server hangs up") << false;
    }
    void closeByClient()
    {
        QFETCH(bool, serverEchoes);
        ScriptedServer server;
        WebSocketClient client;
        Watch watch(&client);
        client.open(QNetworkRequest(server.url()));
        QTRY_VERIFY(server.requestArrived());
        server.send(server.validAnswer());
        QTRY_VERIFY(client.isValid());

        const QString reason = QString(u"ệ"_s).repeated(60); // 180 bytes of UTF-8
        client.close(1000, reason);
        // Both checks come before the event loop has run: close() ends the valid state at once,
        // not when the frame has gone out.
        QVERIFY(!client.isValid());
        QVERIFY(!client.sendText("after close"));
        QTRY_COMPARE(server.clientFrames().size(), 1);
        const ClientFrame sent = server.clientFrames().first();
        QCOMPARE(sent.opcode, int(Close));
        // A control frame holds at most 125 bytes, of which the code takes 2, leaving 123 for the
        // 180-byte reason.
        QVERIFY(sent.payload.size() <= 125);
        QCOMPARE(sent.payload.left(2), closePayload(1000));
        const QString sentReason = QString::fromUtf8(sent.payload.mid(2));
        QCOMPARE(sentReason, QString(u"ệ"_s).repeated(41)); // 123 bytes hold 41 whole characters
        // Our close alone is not the end: "disconnected" has to wait for the server's answer or
        // for its hanging up.
        QCOMPARE(watch.events, QStringList {kConnected});

        // The text before the echo tests that data arriving after our own close is discarded;
        // watch.data must stay empty.
        if (serverEchoes)
            server.send(frame(Text, "dropped after close") + frame(Close, closePayload(1000, "ok")));
        else
            server.socket->disconnectFromHost();
        QTRY_COMPARE(watch.events, (QStringList {kConnected, kDisconnected}));
        QCOMPARE(watch.data, QByteArray());
        QCOMPARE(client.closeCode(), 1000);
        // The server's reason replaces ours when it answers. Without an answer the client reports
        // the reason close() was given, all 60 characters and not the 41 that were sent.
        QCOMPARE(client.closeReason(), serverEchoes ? u"ok"_s : reason);
        QVERIFY(client.errorString().isEmpty());
        QTRY_VERIFY(server.clientGone());
    }

    // The owner's headers go into a head we write ourselves: one holding a
    // line break or NUL (a token from a broken or hostile sign-in answer)
    // could end its line and add headers of its own. open() refuses it from
    // the event loop, before connecting.
    void unsafeHeaderNeverReachesTheWire_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("CR LF in a value")
            << QByteArray("Authorization") << QByteArray("Bearer a\r\nX-Injected: 1");
        QTest::newRow("LF in a value")
            << QByteArray("Authorization") << QByteArray("Bearer a\nX-Injected: 1");
        QTest::newRow("CR in a value")
            << QByteArray("Authorization") << QByteArray("Bearer a\rX-Injected: 1");
        // The length of 10 is needed because a plain literal would end at the NUL and leave the
        // harmless "Bearer a".
        QTest::newRow("NUL in a value") << QByteArray("Authorization") << QByteArray("Bearer a\0b", 10);
        QTest::newRow("CR LF in a name") << QByteArray("X-Injected: 1\r\nX-Name") << QByteArray("v");
        QTest::newRow("space in a name") << QByteArray("X Name") << QByteArray("v");
    }
    void unsafeHeaderNeverReachesTheWire()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);

        ScriptedServer server;
        QNetworkRequest request(server.url());
        // A valid header set ahead of the bad one: it must not reach the server either, which
        // shows that the request is refused as a whole and not just stripped of one line.
        request.setRawHeader("X-Before", "fine");
        request.setRawHeader(name, value);
        WebSocketClient client;
        Watch watch(&client);
        client.open(request);
        QVERIFY(watch.events.isEmpty());
        QTRY_COMPARE(watch.events,
            (QStringList {u"error: A header of the WebSocket upgrade request holds a line break, a NUL or a "
                          u"character a header name cannot have; the request was not sent"_s,
                kDisconnected}));
        QVERIFY(!client.isValid());

        // A client opened after it reaches the server first and alone.
        WebSocketClient good;
        good.open(QNetworkRequest(server.url()));
        QTRY_VERIFY(server.requestArrived());
        // The second client's connection is the first and only one the server has counted, so the
        // refused client did not even connect.
        QCOMPARE(server.connections, 1);
        QVERIFY(!server.received.contains("X-Injected"));
        QVERIFY(!server.received.contains("X-Before"));
    }

    // Our echo of the server's close reaches it, whatever the owner does
    // when it hears of the close: keep the client, or let it go at once
    // (as the hub does: abort() and deleteLater()), or delete it.
    void closeEchoReachesTheServer_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("owner"); // keeps, drops (abort + deleteLater), deletes
        // Includes both ends of the two accepted ranges, 1000 to 1014 and 3000 to 4999; 1004 to
        // 1006 inside the first are refused in protocolErrors.
        for (const int code : {1000, 1001, 1003, 1007, 1014, 3000, 4999})
            QTest::addRow("%d, owner keeps the client", code) << code << u"keeps"_s;
        QTest::newRow("owner aborts and deletes later") << 1001 << u"drops"_s;
        QTest::newRow("owner deletes at once") << 1001 << u"deletes"_s;
    }
    void closeEchoReachesTheServer()
    {
        QFETCH(int, code);
        QFETCH(QString, owner);

        ScriptedServer server;
        // The pointer turns null when the client is deleted, which the last check reads. It also
        // makes the guard below harmless after a deletion, as deleting null does nothing, while a
        // case that fails early still frees the client.
        QPointer<WebSocketClient> client = new WebSocketClient;
        auto cleanup = qScopeGuard([&] { delete client; });
        QStringList events;
        connect(client, &WebSocketClient::connected, this, [&] { events << kConnected; });
        connect(client, &WebSocketClient::errorOccurred, this, [&](const QString &e) { events << e; });
        connect(client, &WebSocketClient::disconnected, this, [&] {
            events << kDisconnected;
            // Code and reason must already be set when the signal arrives. They are read before
            // the branches below, since one of them deletes the client inside its own signal.
            QCOMPARE(client->closeCode(), code);
            QCOMPARE(client->closeReason(), u"tạm biệt"_s);
            if (owner == u"drops"_s) {
                client->abort();
                client->deleteLater();
            } else if (owner == u"deletes"_s) {
                delete client;
            }
        });
        client->open(QNetworkRequest(server.url()));
        QTRY_VERIFY(server.requestArrived());
        server.send(server.validAnswer());
        QTRY_COMPARE(events, QStringList {kConnected});
        server.send(frame(Close, closePayload(code, u"tạm biệt"_s.toUtf8())));

        QTRY_COMPARE(events, (QStringList {kConnected, kDisconnected}));
        // The wait runs the event loop, which also carries out deleteLater(). The echo has to get
        // through although the client may be gone by now.
        QTRY_VERIFY(server.clientGone());
        const QList<ClientFrame> sent = server.clientFrames();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].opcode, int(Close));
        QVERIFY(sent[0].masked);
        QCOMPARE(sent[0].payload, closePayload(code));
        // Guards the case itself: it confirms that the two other owners really did get rid of the
        // client.
        QCOMPARE(client.isNull(), owner != u"keeps"_s);
    }

    // A server that floods pings and reads nothing gets at most one pong
    // waiting at a time, for its latest ping: our write backlog stays where
    // our own messages put it. When it reads again, that latest ping has its
    // answer and our own message is whole.
    void pingFloodKeepsTheWriteBacklogBounded_data()
    {
        QTest::addColumn<qsizetype>("textSize"); // a message of ours waiting to go out
        QTest::newRow("nothing of ours waiting") << qsizetype(0);
        QTest::newRow("a large message of ours waiting") << qsizetype(1024 * 1024);
    }
    void pingFloodKeepsTheWriteBacklogBounded()
    {
        QFETCH(qsizetype, textSize);

        ScriptedServer server;
        WebSocketClient client;
        Watch watch(&client);
        client.open(QNetworkRequest(server.url()));
        QTRY_VERIFY(server.requestArrived());
        server.send(server.validAnswer());
        QTRY_VERIFY(client.isValid());
        // The client's kernel buffer small too: its own backlog shows after a
        // few hundred kilobytes rather than megabytes.
        QAbstractSocket *const clientSocket = client.findChild<QAbstractSocket *>();
        // Relies on the client's socket being a QObject child of the client; if that changes, the
        // case stops here and does not run on with a large buffer.
        QVERIFY(clientSocket);
        clientSocket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 64 * 1024);
        server.stopReading();
        const QByteArray text = patterned(textSize);
        if (textSize > 0)
            QVERIFY(client.sendText(text));
        // Lets the kernel take as much of our message as it will, so that `before` is a settled
        // backlog and not one about to shrink.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        const qint64 before = client.bytesToWrite();

        // A pong with the largest payload: 2 bytes of header, a 4-byte key.
        constexpr qint64 largestPong = 2 + 4 + 125;
        qint64 most = before;
        QByteArray lastPing;
        // 300 batches of 100 make 30,000 pings of 127 bytes, about 3.8 MB. A pong for each would
        // be 30,000 × 131 bytes, some 3.9 MB, far more than the small kernel buffers set above
        // hold.
        for (int batch = 0; batch < 300; ++batch) {
            QByteArray pings;
            for (int i = 0; i < 100; ++i) {
                // Numbers the pings from 0 to 29999 and pads them to the largest control payload,
                // so that a pong shows which ping it answers.
                lastPing = QByteArray::number(batch * 100 + i).leftJustified(125, '.');
                pings += frame(Ping, lastPing);
            }
            server.send(pings);
            for (int i = 0; i < 3; ++i) {
                QCoreApplication::processEvents();
                // Sampled after each turn of the loop, because a backlog that grew and drained
                // again would not show in a single reading at the end.
                most = std::max(most, client.bytesToWrite());
            }
        }
        // The margin is 2 × 131 = 262 bytes, however many pings were sent. It is measured from
        // `before`, so our own large message does not count against it.
        QVERIFY2(most <= before + 2 * largestPong,
            qPrintable(u"%1 bytes waiting, %2 before the pings"_s.arg(most).arg(before)));
        QVERIFY(client.isValid());

        server.resumeReading();
        // The whole stream is parsed anew on each try, and the emptiness test comes first because
        // constLast() needs an element. The longer timeout leaves time for the megabyte held back
        // to flow again.
        QTRY_VERIFY_WITH_TIMEOUT(!server.clientFrames().isEmpty() &&
                server.clientFrames().constLast().opcode == Pong &&
                server.clientFrames().constLast().payload == lastPing,
            10000);
        const QList<ClientFrame> sent = server.clientFrames();
        if (textSize > 0) {
            QCOMPARE(sent.first().opcode, int(Text));
            QVERIFY(sent.first().payload == text);
        }
        // Starts behind our text when there is one. Pongs may follow the message but not land
        // inside it, which would have spoiled the payload compared above. How many there are is
        // left open.
        for (qsizetype i = textSize > 0 ? 1 : 0; i < sent.size(); ++i)
            QCOMPARE(sent[i].opcode, int(Pong));
        QCOMPARE(watch.events, QStringList {kConnected});
        QVERIFY(client.isValid());
    }

    // Up to 16 MiB a message passes, in slices handed over while its bytes
    // arrive (the hub reads records from them without waiting for the end).
    void largeMessagesArriveInSlices()
    {
        ScriptedServer server;
        WebSocketClient client;
        Watch watch(&client);
        client.open(QNetworkRequest(server.url()));
        QTRY_VERIFY(server.requestArrived());
        server.send(server.validAnswer());
        QTRY_VERIFY(client.isValid());

        constexpr qsizetype cap = 16 * 1024 * 1024;
        const QByteArray body = patterned(cap);
        // Half a frame first: its bytes come out before the rest is sent.
        const QByteArray first = frame(Text, body.first(cap - 1), false);
        server.send(first.first(first.size() / 2));
        QTRY_VERIFY(watch.data.size() > 0);
        // The frame has a 10-byte header and cap - 1 bytes of payload, 16,777,225 in all. Its
        // first half is 8,388,612 bytes, of which 8,388,602 are payload: 6 below cap / 2, so the
        // check holds even when all of it has been delivered.
        QVERIFY(watch.data.size() < cap / 2);
        server.send(first.sliced(first.size() / 2) + frame(Continuation, body.last(1)) + frame(Text, "next"));
        // The fragments add up to exactly the cap, and "next" is a message of its own: it passes
        // only if the count starts again after a finished message.
        QTRY_COMPARE_WITH_TIMEOUT(watch.data.size(), cap + 4, 10000);
        QVERIFY(watch.data == body + "next");
        QVERIFY(watch.slices > 2);
        QCOMPARE(watch.events, QStringList {kConnected});
        QVERIFY(client.isValid());
    }

    // A connection that ends without a close frame, or never starts, is an
    // error, reported from the event loop.
    void connectionLost()
    {
        ScriptedServer server;
        WebSocketClient client;
        Watch watch(&client);
        client.open(QNetworkRequest(server.url()));
        QTRY_VERIFY(server.requestArrived());
        server.send(server.validAnswer() + frame(Text, "last words"));
        QTRY_COMPARE(watch.data, QByteArray("last words"));
        // Comes after the data was seen, as abort() drops the connection at once and could take
        // unread bytes with it. No close frame is sent, which is what makes this an error.
        server.socket->abort();
        QTRY_COMPARE(watch.events,
            (QStringList {kConnected, u"error: The connection closed without a WebSocket close frame"_s,
                kDisconnected}));
        // 1006 is a code for local use, meaning that no close frame was received; it never travels
        // in a frame.
        QCOMPARE(client.closeCode(), 1006);

        quint16 unusedPort = 0;
        {
            // The probe gets a free port from the system and gives it up at the end of the block,
            // leaving a port where nobody listens.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            unusedPort = probe.serverPort();
        }
        WebSocketClient refused;
        Watch refusedWatch(&refused);
        refused.open(QNetworkRequest(QUrl(u"ws://127.0.0.1:%1/hubs/chat"_s.arg(unusedPort))));
        QVERIFY(refusedWatch.events.isEmpty());
        QTRY_COMPARE(refusedWatch.events.size(), 2);
        // The text behind the prefix comes from the failed connection and is not fixed here, so
        // only its being an error is checked.
        QVERIFY2(refusedWatch.events[0].startsWith(u"error: "_s), qPrintable(refusedWatch.events[0]));
        QCOMPARE(refusedWatch.events[1], kDisconnected);

        WebSocketClient wrongScheme;
        Watch wrongSchemeWatch(&wrongScheme);
        // The port is that of a server still listening, so the scheme is the only thing that can
        // make this fail.
        wrongScheme.open(QNetworkRequest(QUrl(u"http://127.0.0.1:%1/hubs/chat"_s.arg(server.port()))));
        QVERIFY(wrongSchemeWatch.events.isEmpty());
        QTRY_COMPARE(wrongSchemeWatch.events,
            (QStringList {u"error: The WebSocket address must start with ws:// or wss:// and name a host"_s,
                kDisconnected}));
    }

    // The owner may delete or abort the client from any of its callbacks;
    // nothing is reported after that and nothing breaks.
    void ownerEndsTheClientFromACallback_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<bool>("destroy"); // delete it; otherwise abort()
        for (const QString &when : {u"connected"_s, u"data"_s, u"error"_s, u"disconnected"_s}) {
            QTest::addRow("delete in %s", qPrintable(when)) << when << true;
            QTest::addRow("abort in %s", qPrintable(when)) << when << false;
        }
    }
    void ownerEndsTheClientFromACallback()
    {
        QFETCH(QString, when);
        QFETCH(bool, destroy);

        ScriptedServer server;
        QPointer<WebSocketClient> client = new WebSocketClient;
        auto cleanup = qScopeGuard([&] { delete client; });
        QStringList events;
        QByteArray data;
        // Records the event before acting on it, so the one that ends the client is in the list.
        // After the delete nothing here may touch the client, whose signal or data handler is
        // still on the call stack.
        auto end = [&](const QString &event) {
            events << event;
            if (event != when)
                return;
            if (destroy)
                delete client;
            else
                client->abort();
        };
        client->setDataHandler([&](QByteArrayView bytes) {
            data += bytes;
            end(u"data"_s);
        });
        connect(client, &WebSocketClient::connected, this, [&] { end(u"connected"_s); });
        connect(client, &WebSocketClient::errorOccurred, this, [&] { end(u"error"_s); });
        connect(client, &WebSocketClient::disconnected, this, [&] { end(u"disconnected"_s); });
        client->open(QNetworkRequest(server.url()));
        QTRY_VERIFY(server.requestArrived());
        // One write: everything sits in the same read buffer.
        server.send(
            server.validAnswer() + frame(Text, "a") + frame(Text, "b") + frame(Text, "c", true, 0, true));

        // In each row the connection has to close, whether the client was deleted, aborted or
        // ended by the masked third frame.
        QTRY_VERIFY(server.clientGone());
        QCOMPARE(client.isNull(), destroy);
        const QStringList all {u"connected"_s, u"data"_s, u"data"_s, u"error"_s, u"disconnected"_s};
        // `all` is the full course when nobody steps in. indexOf() finds the first match, so
        // "data" expects just "connected" and one "data", with "a" as the only bytes: the second
        // frame, already in the read buffer, must not come out.
        QCOMPARE(events, all.first(all.indexOf(when) + 1));
        QCOMPARE(data,
            when == u"connected"_s  ? QByteArray()
                : when == u"data"_s ? QByteArray("a")
                                    : QByteArray("ab"));
    }

    // wss uses the default TLS configuration: a server it trusts works; any
    // other fails before a byte of the upgrade request is sent.
    void tls()
    {
        const TestCertificate trusted = TestCertificate::make();
        QVERIFY2(trusted.error.isEmpty(), qPrintable(trusted.error));
        // Made in the same way as the first but not added to the trusted roots, so trust is the
        // difference between the two halves.
        const TestCertificate stranger = TestCertificate::make();
        QVERIFY2(stranger.error.isEmpty(), qPrintable(stranger.error));
        const TrustedTestRoot trust(trusted.certificate);

        {
            ScriptedServer server(&trusted);
            WebSocketClient client;
            Watch watch(&client);
            QNetworkRequest request(server.url(u"wss"_s, u"localhost"_s));
            request.setRawHeader("Authorization", "Bearer tls-token");
            client.open(request);
            QTRY_VERIFY(server.requestArrived());
            QCOMPARE(server.header("Authorization"), QByteArray("Bearer tls-token"));
            // 20,000 bytes exceed the 16,384 a TLS record can carry, so the frame spans more than
            // one record and the client has to put it together across them.
            server.send(server.validAnswer() + frame(Text, patterned(20'000)));
            QTRY_COMPARE(watch.data.size(), 20'000);
            QVERIFY(watch.data == patterned(20'000));
            QVERIFY(client.sendText("over tls"));
            QTRY_COMPARE(server.clientFrames().size(), 1);
            QCOMPARE(server.clientFrames().first().payload, QByteArray("over tls"));
        }
        {
            ScriptedServer server(&stranger);
            WebSocketClient client;
            Watch watch(&client);
            client.open(QNetworkRequest(server.url(u"wss"_s, u"localhost"_s)));
            // Two events, an error and then the end: "connected" must not appear for a server that
            // is not trusted.
            QTRY_COMPARE(watch.events.size(), 2);
            QVERIFY2(watch.events[0].startsWith(u"error: "_s), qPrintable(watch.events[0]));
            QCOMPARE(watch.events[1], kDisconnected);
            // `received` holds decrypted bytes, so an empty one means that no part of the request
            // got to the server.
            QCOMPARE(server.received, QByteArray());
        }
    }
};

// The guiless main gives the cases a QCoreApplication, whose event loop the sockets need, without
// a display. The moc output is included because the Q_OBJECT class is defined in this source and
// not in a header.
QTEST_GUILESS_MAIN(TestWebSocketClient)
#include "tst_web_socket_client.moc"
