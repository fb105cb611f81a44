/*
 * Runs the real HubConnection over loopback WebSockets against a FakeHub and checks what the
 * caller sees (results, state, signals) against what the server recorded. Client and server live
 * in one thread and share its event loop, so neither makes progress except while QCoro::waitFor, a
 * QTRY macro or qWait runs it. A connection test creates the server first, then the connection
 * through makeConnection, then adjusts time-outs, policy and signal spies, and only then calls
 * start(). Because of that order the connection is also destroyed before the server. Table-driven
 * tests take their cases from the slot of the same name ending in _data.
 */
#include "fake_hub.h"
#include "hub_test_support.h"
#include "services/hub/hub_connection.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

using namespace Qt::Literals::StringLiterals;
using hub::ConnectionState;
using hub::HubConnection;

namespace {

// A value of another kind gives an empty string instead of an exception, so a wrong type in a
// record shows up as a failed comparison with both values printed.
QString str(const boost::json::value &value)
{
    return value.is_string() ? QString::fromUtf8(value.get_string().c_str()) : QString();
}

// Gives each test a connection that is not started yet, so that time-outs, policy and token source
// can still be changed before start(). The server must already exist, because its URL is read
// here.
std::unique_ptr<HubConnection> makeConnection(FakeHub &server, QString token = u"secret-token"_s)
{
    auto connection = std::make_unique<HubConnection>(server.hubUrl());
    connection->handshakeTimeoutMs = 3000;
    // A minute is far longer than these tests normally take, so neither a ping nor the silence
    // time-out interferes unless a test shortens the interval it studies.
    connection->keepAliveIntervalMs = 60000;
    connection->serverTimeoutMs = 60000;
    connection->closeTimeoutMs = 1000;
    // The token is captured by value, since the source is called again for each later attempt,
    // long after this function has returned.
    connection->setTokenSource([token](QString) -> QCoro::Task<QString> { co_return token; });
    return connection;
}

// The server echoes the invocation's first argument as its result.
std::optional<QByteArray> echo(const boost::json::object &invocation)
{
    const QString id = str(invocation.at("invocationId"));
    const boost::json::array &args = invocation.at("arguments").get_array();
    // A call with arguments ["done"] is answered with "result":"done". Without arguments the
    // default JSON value is used, which serialises as null, so the call still completes with a
    // result.
    return completion(id,
        QByteArray("\"result\":") +
            QByteArray::fromStdString(boost::json::serialize(args.empty() ? boost::json::value() : args[0])));
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot with a _data partner
// once per row. The class has no fields, so no state passes from one test or row to the next.
class TestHubConnection : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void foreverPolicyTable_data();
    void foreverPolicyTable();
    void foreverPolicySpreadsDelays();
    void startAndHandshake_data();
    void startAndHandshake();
    void bearerHeaderOnlyWithToken_data();
    void bearerHeaderOnlyWithToken();
    void throwingTokenSourceFailsTheAttempt();
    void framing_data();
    void framing();
    void invocationOutcomes_data();
    void invocationOutcomes();
    void completionsOutOfOrder();
    void invokeWhenNotConnectedFailsAtOnce();
    void pingSentWhenIdle();
    void serverTimeout_data();
    void serverTimeout();
    void onlyWholeRecordsKeepServerAlive_data();
    void onlyWholeRecordsKeepServerAlive();
    void endlessRecordClosesWithMessageTooBig();
    void serverClose_data();
    void serverClose();
    void reconnectionFollowsForeverPolicy();
    void retryScheduleStartsOverOnlyAfterAStableConnection();
    void stopDuringStartAndReconnection_data();
    void stopDuringStartAndReconnection();
    void stopWhenConnectedClosesAndFailsCalls();
};

// Here attempts is the number of retries already made, so 0 asks for the delay before the first
// one. The schedule has five steps and then repeats its last. The row with 1000 checks that a
// count far past the end still gets an answer, which means the policy never gives up.
void TestHubConnection::foreverPolicyTable_data()
{
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("delay");
    QTest::newRow("first attempt at once") << 0 << 0;
    QTest::newRow("second after 2 s") << 1 << 2000;
    QTest::newRow("third after 5 s") << 2 << 5000;
    QTest::newRow("fourth after 10 s") << 3 << 10000;
    QTest::newRow("fifth already 30 s") << 4 << 30000;
    QTest::newRow("later stays 30 s") << 5 << 30000;
    QTest::newRow("much later stays 30 s") << 1000 << 30000;
}

void TestHubConnection::foreverPolicyTable()
{
    QFETCH(int, attempts);
    QFETCH(int, delay);
    hub::ForeverRetryPolicy policy;
    // Elapsed time and reason must not matter.
    policy.jitterPercent = 0;
    // The expected value is wrapped in an optional so that an answer of "stop retrying" fails the
    // comparison instead of being dereferenced.
    QCOMPARE(policy.nextRetryDelayInMilliseconds({attempts, 0, QString()}), std::optional<int>(delay));
    QCOMPARE(
        policy.nextRetryDelayInMilliseconds({attempts, 9'999'999, u"lost"_s}), std::optional<int>(delay));
    // With its jitter, a delay is lengthened by at most a fifth; the first stays immediate.
    policy.jitterPercent = 20;
    // The jitter is random, so the bounds are checked on twenty draws. For a delay of 2000 the
    // accepted range is 2000 to 2400. For 0 the added fifth is 0 as well, so only exactly 0
    // passes.
    for (int i = 0; i < 20; ++i) {
        const std::optional<int> jittered = policy.nextRetryDelayInMilliseconds({attempts, 0, QString()});
        QVERIFY(jittered);
        QVERIFY2(
            *jittered >= delay && *jittered <= delay + delay / 5, qPrintable(QString::number(*jittered)));
    }
}

void TestHubConnection::foreverPolicySpreadsDelays()
{
    // Clients cut off together by a server restart must not all come back
    // in the same instant.
    hub::ForeverRetryPolicy policy;
    QSet<int> delays;
    // The jitter is left at the policy's default here, so the test also fails if that default
    // stops spreading the delays. A count of 4 asks for the 30 s step; the first step would not
    // do, as it is immediate for everyone.
    for (int i = 0; i < 50; ++i)
        delays.insert(*policy.nextRetryDelayInMilliseconds({4, 0, QString()}));
    // Random draws may coincide, so the bound is loose: more than ten distinct values out of
    // fifty. A fixed delay would leave a single value in the set.
    QVERIFY2(delays.size() > 10, qPrintable(QString::number(delays.size())));
}

// The errorPart column holds a fragment of the expected message, so the rest of the wording can
// change without breaking the test.
void TestHubConnection::startAndHandshake_data()
{
    QTest::addColumn<FakeHub::Handshake>("handshake");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("errorPart");
    QTest::newRow("accepted") << FakeHub::Handshake::Accept << true << QString();
    QTest::newRow("error answer") << FakeHub::Handshake::Reject << false << u"not available"_s;
    QTest::newRow("no answer times out") << FakeHub::Handshake::Silent << false << u"in time"_s;
    QTest::newRow("unreadable answer") << FakeHub::Handshake::Garbage << false << u"could not be read"_s;
    QTest::newRow("a message instead of an answer")
        << FakeHub::Handshake::MessageInstead << false << u"could not be read"_s;
}

void TestHubConnection::startAndHandshake()
{
    QFETCH(FakeHub::Handshake, handshake);
    QFETCH(bool, ok);
    QFETCH(QString, errorPart);

    FakeHub server;
    server.handshake = handshake;
    auto connection = makeConnection(server);
    // Short only where the time-out is what is tested: a busy machine may
    // take longer than that to answer a handshake that does come.
    connection->handshakeTimeoutMs = handshake == FakeHub::Handshake::Silent ? 200 : 5000;
    QSignalSpy closed(connection.get(), &HubConnection::closed);

    // The hub address is an http one, and the connection has to derive the ws address from it.
    QCOMPARE(connection->webSocketUrl().scheme(), u"ws"_s);
    const hub::StartResult result = QCoro::waitFor(connection->start());
    QCOMPARE(result.ok, ok);
    QVERIFY2(result.error.contains(errorPart), qPrintable(result.error));
    QCOMPARE(connection->state(), ok ? ConnectionState::Connected : ConnectionState::Disconnected);
    // Holds for the failing rows too: with no retry policy set, a failed start makes one attempt
    // and stops.
    QCOMPARE(server.connectionCount(), 1);
    QCOMPARE(server.client(0).requestUrl.path(), u"/hubs/chat"_s);
    // A failed start is reported to the caller only, never as a close.
    QCOMPARE(closed.count(), 0);
    // Starting again while connected is refused without a second socket.
    if (ok) {
        QVERIFY(!QCoro::waitFor(connection->start()).ok);
        QCOMPARE(server.connectionCount(), 1);
    }
}

// The second row expects no Authorization header at all when the token source returns an empty
// token, rather than a "Bearer" with nothing after it.
void TestHubConnection::bearerHeaderOnlyWithToken_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("token") << u"abc.def.ghi"_s << QByteArray("Bearer abc.def.ghi");
    QTest::newRow("empty token") << QString() << QByteArray();
}

void TestHubConnection::bearerHeaderOnlyWithToken()
{
    QFETCH(QString, token);
    QFETCH(QByteArray, header);
    FakeHub server;
    auto connection = makeConnection(server, token);
    QVERIFY(QCoro::waitFor(connection->start()).ok);
    QCOMPARE(server.client(0).authorization, header);
    // Checks that the token travels in the header alone and is not repeated in the query of the
    // URL.
    QVERIFY(!server.client(0).requestUrl.hasQuery());
}

// The token is fetched before the socket is opened, so a source that throws must turn into an
// ordinary failed StartResult: no exception reaches the caller, the state returns to Disconnected
// and the server sees no connection.
void TestHubConnection::throwingTokenSourceFailsTheAttempt()
{
    FakeHub server;
    auto connection = makeConnection(server);
    connection->setTokenSource([](QString) -> QCoro::Task<QString> {
        // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
        // exception is therefore kept in the task and comes out where the task is awaited, not at
        // the call of the token source.
        throw std::runtime_error("refresh blew up");
        co_return QString();
    });
    const hub::StartResult result = QCoro::waitFor(connection->start());
    QVERIFY(!result.ok);
    QCOMPARE(connection->state(), ConnectionState::Disconnected);
    QCOMPARE(server.connectionCount(), 0);
}

// Each chunk is sent as one WebSocket message, and events lists the first argument of each call
// the handler should get, in order. Rows with a bad record put a good one after it in the same
// message, so they also show that reading resumes at the next separator.
void TestHubConnection::framing_data()
{
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QStringList>("events");

    const QByteArray a = record(R"({"type":1,"target":"Evt","arguments":["a"]})");
    const QByteArray b = record(R"({"type":1,"target":"evt","arguments":["b"]})");
    QTest::newRow("one record") << QByteArrayList {a} << QStringList {u"a"_s};
    QTest::newRow("two records in one message") << QByteArrayList {a + b} << QStringList {u"a"_s, u"b"_s};
    QTest::newRow("record split in two") << QByteArrayList {a.left(10), a.mid(10)} << QStringList {u"a"_s};
    // The cuts fall after bytes 5 and 25 of the first record. The third chunk holds the end of
    // that record and the first three bytes of the next, so whatever follows a separator must be
    // kept for the following message.
    QTest::newRow("split across three with a second record")
        << QByteArrayList {a.left(5), a.mid(5, 20), a.mid(25) + b.left(3), b.mid(3)}
        << QStringList {u"a"_s, u"b"_s};
    // The JSON is already complete in the first chunk, but a record counts only once its separator
    // byte 0x1e has arrived.
    QTest::newRow("separator arrives alone")
        << QByteArrayList {a.chopped(1), QByteArray("\x1e")} << QStringList {u"a"_s};
    QTest::newRow("name in any case")
        << QByteArrayList {record(R"({"type":1,"target":"EVT","arguments":["c"]})")} << QStringList {u"c"_s};
    QTest::newRow("other event names ignored")
        << QByteArrayList {record(R"({"type":1,"target":"Other","arguments":["x"]})") + a}
        << QStringList {u"a"_s};
    QTest::newRow("truncated JSON dropped")
        << QByteArrayList {record(R"({"type":1,"target":"Evt","argu)") + b} << QStringList {u"b"_s};
    QTest::newRow("unknown type dropped")
        << QByteArrayList {record(R"({"type":99,"target":"Evt"})") + b} << QStringList {u"b"_s};
    // These are three whole records of valid JSON, an array, a number and a string, none of which
    // is an object with a type to look at.
    QTest::newRow("non-object dropped")
        << QByteArrayList {record(R"([1,2,3])") + record("42") + record("\"x\"") + b} << QStringList {u"b"_s};
    QTest::newRow("missing or odd type dropped")
        << QByteArrayList {record(R"({"target":"Evt"})") + record(R"({"type":"1","target":"Evt"})") + b}
        << QStringList {u"b"_s};
    QTest::newRow("invocation without target dropped")
        << QByteArrayList {record(R"({"type":1,"arguments":[]})") + b} << QStringList {u"b"_s};
    QTest::newRow("empty record dropped") << QByteArrayList {QByteArray("\x1e") + a} << QStringList {u"a"_s};
    QTest::newRow("arguments not a list gives none")
        << QByteArrayList {record(R"({"type":1,"target":"Evt","arguments":{"k":1}})")}
        << QStringList {u"<none>"_s};
    QTest::newRow("ping, stream item, cancel ignored")
        << QByteArrayList {record(R"({"type":6})") + record(R"({"type":2,"invocationId":"1","item":1})") +
               record(R"({"type":5,"invocationId":"1"})") + a}
        << QStringList {u"a"_s};
}

void TestHubConnection::framing()
{
    QFETCH(QByteArrayList, chunks);
    QFETCH(QStringList, events);

    FakeHub server;
    server.answer = echo;
    auto connection = makeConnection(server);
    QStringList seen;
    // The name is registered in a spelling that no row sends, so every match depends on letter
    // case being ignored. The handler is added before start() so that no event can arrive ahead of
    // it.
    connection->on(u"eVt"_s,
        [&seen](const boost::json::array &args) { seen << (args.empty() ? u"<none>"_s : str(args[0])); });
    QVERIFY(QCoro::waitFor(connection->start()).ok);

    for (const QByteArray &chunk : chunks)
        server.sendRaw(chunk);
    // A call made after the chunks completes only after they were all read,
    // and proves the connection was not disturbed.
    const hub::InvocationResult after =
        QCoro::waitFor(connection->invoke(u"Echo"_s, boost::json::array {"done"}));
    QVERIFY2(after.ok, qPrintable(after.error));
    QCOMPARE(seen, events);
    QCOMPARE(connection->state(), ConnectionState::Connected);
    QCOMPARE(server.connectionCount(), 1);
}

// A tail of "drop" is not sent; it tells the server to cut the connection instead of answering. An
// empty result column means that the outcome must hold no result at all.
void TestHubConnection::invocationOutcomes_data()
{
    QTest::addColumn<QByteArray>("tail"); // fields of the completion, or "drop"
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("result"); // serialised, empty when absent
    QTest::addColumn<QString>("errorPart");
    // The number 12345678901234 does not fit in 32 bits, so a narrowing conversion on the way
    // would change the serialised text.
    QTest::newRow("result object") << QByteArray(R"("result":{"id":"c1","n":12345678901234})") << true
                                   << QByteArray(R"({"id":"c1","n":12345678901234})") << QString();
    // A null result and a missing one are different outcomes: here the optional holds a JSON null,
    // in the next row it is empty.
    QTest::newRow("result null") << QByteArray(R"("result":null)") << true << QByteArray("null") << QString();
    QTest::newRow("no result") << QByteArray() << true << QByteArray() << QString();
    QTest::newRow("server error") << QByteArray(R"("error":"Not a member")") << false << QByteArray()
                                  << u"Not a member"_s;
    QTest::newRow("connection lost before completion")
        << QByteArray("drop") << false << QByteArray() << u"WebSocket"_s;
}

void TestHubConnection::invocationOutcomes()
{
    QFETCH(QByteArray, tail);
    QFETCH(bool, ok);
    QFETCH(QByteArray, result);
    QFETCH(QString, errorPart);

    FakeHub server;
    // Runs inside the waitFor below, when the server reads the invocation. The drop case returns
    // nothing after cutting the connection, so the pending call can end only through the loss
    // itself.
    server.answer = [&](const boost::json::object &invocation) -> std::optional<QByteArray> {
        if (tail == "drop") {
            server.dropLive();
            return std::nullopt;
        }
        return completion(str(invocation.at("invocationId")), tail);
    };
    auto connection = makeConnection(server);
    QVERIFY(QCoro::waitFor(connection->start()).ok);

    const hub::InvocationResult outcome =
        QCoro::waitFor(connection->invoke(u"DoIt"_s, boost::json::array {"m1", 42, true}));
    QCOMPARE(outcome.ok, ok);
    QVERIFY2(outcome.error.contains(errorPart), qPrintable(outcome.error));
    // Compared before the result is read, so that a value which is wrongly present or wrongly
    // absent is reported even where the other columns match.
    QCOMPARE(outcome.result.has_value(), !result.isEmpty());
    if (outcome.result)
        QCOMPARE(QByteArray::fromStdString(boost::json::serialize(*outcome.result)), result);

    const auto sent = server.invocations();
    QCOMPARE(sent.size(), size_t(1));
    QCOMPARE(str(sent[0].at("target")), u"DoIt"_s);
    // Comparing the serialised text checks the kind of each argument as well as its value: 42 must
    // stay a number and true a boolean.
    QCOMPARE(boost::json::serialize(sent[0].at("arguments")), std::string(R"(["m1",42,true])"));
    QVERIFY(sent[0].at("invocationId").is_string());
}

// Two calls are open at once and their completions come back in reverse, so each result can reach
// its own caller only by invocation id, not by order of arrival.
void TestHubConnection::completionsOutOfOrder()
{
    FakeHub server;
    std::vector<QString> ids;
    server.answer = [&](const boost::json::object &invocation) -> std::optional<QByteArray> {
        ids.push_back(str(invocation.at("invocationId")));
        // The first invocation gets no answer yet. Once the second arrives both ids are known, and
        // the two completions go out together in one message.
        if (ids.size() < 2)
            return std::nullopt;
        // Answer the second call first, then the first.
        return completion(ids[1], R"("result":"second")") + completion(ids[0], R"("result":"first")");
    };
    auto connection = makeConnection(server);
    QVERIFY(QCoro::waitFor(connection->start()).ok);

    // Both calls are made before the event loop is waited on. Waiting for the first one here would
    // hang, because the server answers only when it has seen the second.
    auto first = connection->invoke(u"A"_s, {});
    auto second = connection->invoke(u"B"_s, {});
    const hub::InvocationResult secondResult = QCoro::waitFor(std::move(second));
    const hub::InvocationResult firstResult = QCoro::waitFor(std::move(first));
    QCOMPARE(ids.size(), size_t(2));
    QVERIFY(ids[0] != ids[1]);
    QCOMPARE(str(*firstResult.result), u"first"_s);
    QCOMPARE(str(*secondResult.result), u"second"_s);
}

void TestHubConnection::invokeWhenNotConnectedFailsAtOnce()
{
    FakeHub server;
    auto connection = makeConnection(server);
    auto task = connection->invoke(u"A"_s, {});
    // Checked before anything runs the event loop, so the failure must already be there when
    // invoke() returns. The connection count below shows that invoke() does not open a connection
    // by itself.
    QVERIFY(task.isReady());
    QVERIFY(!QCoro::waitFor(std::move(task)).ok);
    QCOMPARE(server.connectionCount(), 0);
}

void TestHubConnection::pingSentWhenIdle()
{
    FakeHub server;
    auto connection = makeConnection(server);
    connection->keepAliveIntervalMs = 30;
    QVERIFY(QCoro::waitFor(connection->start()).ok);
    // Type 6 is the ping record. Waiting for a second one shows that the timer keeps repeating and
    // does not fire just once.
    QTRY_VERIFY(server.receivedCount(6) >= 2);
    // Pings are ours alone: no other record was sent.
    QCOMPARE(int(server.liveClient()->received.size()), server.receivedCount(6));
}

void TestHubConnection::serverTimeout_data()
{
    QTest::addColumn<bool>("withPolicy");
    QTest::newRow("policy reconnects") << true;
    QTest::newRow("no policy closes") << false;
}

// Nothing is sent after the handshake, so the connection is lost after about 100 ms of silence.
// The retry policy alone decides whether that loss is reported through reconnecting or through
// closed.
void TestHubConnection::serverTimeout()
{
    QFETCH(bool, withPolicy);
    FakeHub server;
    auto connection = makeConnection(server);
    connection->serverTimeoutMs = 100;
    if (withPolicy)
        connection->setRetryPolicy(std::make_shared<ScaledForeverPolicy>());
    QSignalSpy reconnecting(connection.get(), &HubConnection::reconnecting);
    QSignalSpy reconnected(connection.get(), &HubConnection::reconnected);
    QSignalSpy closed(connection.get(), &HubConnection::closed);
    QVERIFY(QCoro::waitFor(connection->start()).ok);

    if (withPolicy) {
        QTRY_COMPARE(reconnecting.count(), 1);
        QVERIFY(reconnecting.at(0).at(0).toString().contains(u"time-out"_s));
        QTRY_COMPARE(reconnected.count(), 1);
        // The second connection is just as silent and has the same 100 ms time-out, so these
        // checks follow at once, with no further wait in between.
        QCOMPARE(connection->state(), ConnectionState::Connected);
        QCOMPARE(server.connectionCount(), 2);
        QCOMPARE(closed.count(), 0);
    } else {
        QTRY_COMPARE(closed.count(), 1);
        QCOMPARE(connection->state(), ConnectionState::Disconnected);
        QCOMPARE(reconnecting.count(), 0);
    }
}

// Both rows send at the same pace and differ only in whether the bytes ever form a complete
// record.
void TestHubConnection::onlyWholeRecordsKeepServerAlive_data()
{
    QTest::addColumn<QByteArray>("start"); // sent once
    QTest::addColumn<QByteArray>("each"); // then every 20 ms
    QTest::addColumn<bool>("keepsAlive");
    QTest::newRow("pings") << QByteArray() << record(R"({"type":6})") << true;
    QTest::newRow("a record that never ends, a byte at a time")
        << QByteArray(R"({"type":1,"target":"Evt","arguments":[")") << QByteArray("a") << false;
}

void TestHubConnection::onlyWholeRecordsKeepServerAlive()
{
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, each);
    QFETCH(bool, keepsAlive);

    FakeHub server;
    auto connection = makeConnection(server);
    // At one send every 20 ms there are about twenty sends in each time-out period, so a slow
    // machine can delay several without causing a false time-out.
    connection->serverTimeoutMs = 400;
    QSignalSpy closed(connection.get(), &HubConnection::closed);
    QVERIFY(QCoro::waitFor(connection->start()).ok);
    if (!start.isEmpty())
        server.sendRaw(start);
    // The server sends far more often than the time-out, for several time-out periods.
    QTimer sender;
    connect(&sender, &QTimer::timeout, &server, [&server, each] { server.sendRaw(each); });
    sender.start(20);
    if (keepsAlive) {
        // Three time-out periods: without the pings the connection would have been closed well
        // before the end of this wait.
        QTest::qWait(1200);
        sender.stop();
        QCOMPARE(closed.count(), 0);
        QCOMPARE(connection->state(), ConnectionState::Connected);
        // With the pings stopped the same time-out now closes the connection. This shows that it
        // was running all along and that the pings were what held it off.
        QTRY_COMPARE(closed.count(), 1);
    } else {
        // Bytes that never make a record prove nothing: the server is silent.
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 1200);
        QVERIFY2(
            closed.at(0).at(0).toString().contains(u"time-out"_s), qPrintable(closed.at(0).at(0).toString()));
        QCOMPARE(connection->state(), ConnectionState::Disconnected);
    }
}

void TestHubConnection::endlessRecordClosesWithMessageTooBig()
{
    FakeHub server;
    auto connection = makeConnection(server);
    connection->setRetryPolicy(std::make_shared<ScaledForeverPolicy>());
    QSignalSpy reconnecting(connection.get(), &HubConnection::reconnecting);
    QSignalSpy reconnected(connection.get(), &HubConnection::reconnected);
    QVERIFY(QCoro::waitFor(connection->start()).ok);
    // The server side of the connection is held through a QPointer, which becomes null if the
    // socket is deleted, because the client will close this socket and open another during the
    // test.
    const QPointer<QWebSocket> peer = server.liveClient()->socket;
    int closeCode = -1;
    connect(
        peer, &QWebSocket::disconnected, this, [&closeCode, peer] { closeCode = int(peer->closeCode()); });

    // One record without a separator, streamed in messages of 1 MiB (each
    // in several frames), up to twice the limit unless the client stops it.
    const std::size_t limit = hub::protocol::RecordBuffer::kDefaultMaxRecordSize;
    const QByteArray message(1024 * 1024, 'x');
    const QByteArray start(R"({"type":1,"target":"Evt","arguments":[")");
    std::size_t sent = 0;
    std::size_t largestBlock = 0;
    while (reconnecting.isEmpty() && sent < 2 * limit) {
        // The first message replaces its first bytes with the start of the record and so is still
        // exactly 1 MiB. That keeps the bytes sent equal to the bytes the client should be
        // holding, which the next wait relies on.
        server.sendRaw(sent == 0 ? start + message.sliced(start.size()) : message);
        sent += std::size_t(message.size());
        // Waits until the client has taken in the whole message before the next is sent. Without
        // this, messages would pile up in the sockets and sent would run ahead of the point where
        // the client gave up.
        QTRY_VERIFY_WITH_TIMEOUT(connection->recordBuffer().size() == sent || !reconnecting.isEmpty(), 10000);
        // The capacity is followed as well as the size, because a buffer that grows by doubling
        // could reserve far more memory than the record needs.
        largestBlock = std::max(largestBlock, connection->recordBuffer().capacity());
    }
    QCOMPARE(reconnecting.count(), 1);
    QVERIFY2(reconnecting.at(0).at(0).toString().contains(u"larger than 16 MiB"_s),
        qPrintable(reconnecting.at(0).at(0).toString()));
    // Closed as soon as the record passed the limit, and never held more.
    QVERIFY(sent > limit);
    // At most one message past the limit: with 16 MiB, sixteen messages just fill the buffer and
    // the seventeenth closes the connection, so sent ends at 17 MiB.
    QVERIFY(sent <= limit + std::size_t(message.size()));
    QVERIFY2(largestBlock <= limit, qPrintable(QString::number(largestBlock)));
    // 1009 is the WebSocket close code for a message that is too big. The server's socket reports
    // it a little later than the client's own signal, hence the wait.
    QTRY_COMPARE(closeCode, 1009);
    // A loss like any other: the client comes back.
    QTRY_COMPARE(reconnected.count(), 1);
    QCOMPARE(connection->state(), ConnectionState::Connected);
    QCOMPARE(server.connectionCount(), 2);
    // The large block must be given back after the loss; merely emptying the buffer would keep its
    // capacity for the life of the connection.
    QCOMPARE(connection->recordBuffer().capacity(), std::size_t(0));
}

void TestHubConnection::serverClose_data()
{
    QTest::addColumn<QByteArray>("close");
    QTest::addColumn<bool>("reconnects");
    QTest::addColumn<QString>("errorPart");
    QTest::newRow("close without allowReconnect") << QByteArray(R"({"type":7})") << false << QString();
    QTest::newRow("close with error")
        << QByteArray(R"({"type":7,"error":"Shutting down"})") << false << u"Shutting down"_s;
    QTest::newRow("allowReconnect false")
        << QByteArray(R"({"type":7,"allowReconnect":false})") << false << QString();
    // Only the JSON value true allows a reconnection. A string that reads "true" counts as no
    // permission, so the connection closes.
    QTest::newRow("allowReconnect as text is not true")
        << QByteArray(R"({"type":7,"allowReconnect":"true"})") << false << QString();
    QTest::newRow("allowReconnect true")
        << QByteArray(R"({"type":7,"error":"Restarting","allowReconnect":true})") << true << u"Restarting"_s;
}

void TestHubConnection::serverClose()
{
    QFETCH(QByteArray, close);
    QFETCH(bool, reconnects);
    QFETCH(QString, errorPart);

    FakeHub server;
    auto connection = makeConnection(server);
    // The policy is set in every row, so that the close message alone decides whether the client
    // returns. Its first delay is 0, so a wrong reconnection would show within the short wait
    // further down.
    connection->setRetryPolicy(std::make_shared<ScaledForeverPolicy>());
    QSignalSpy reconnecting(connection.get(), &HubConnection::reconnecting);
    QSignalSpy reconnected(connection.get(), &HubConnection::reconnected);
    QSignalSpy closed(connection.get(), &HubConnection::closed);
    QVERIFY(QCoro::waitFor(connection->start()).ok);

    server.sendRaw(record(close));
    if (reconnects) {
        QTRY_COMPARE(reconnected.count(), 1);
        QCOMPARE(reconnecting.count(), 1);
        QVERIFY(reconnecting.at(0).at(0).toString().contains(errorPart));
        QCOMPARE(closed.count(), 0);
        QCOMPARE(server.connectionCount(), 2);
    } else {
        QTRY_COMPARE(closed.count(), 1);
        QVERIFY(closed.at(0).at(0).toString().contains(errorPart));
        QCOMPARE(connection->state(), ConnectionState::Disconnected);
        // Nothing starts it again.
        QTest::qWait(50);
        QCOMPARE(server.connectionCount(), 1);
        QCOMPARE(reconnecting.count(), 0);
    }
}

void TestHubConnection::reconnectionFollowsForeverPolicy()
{
    FakeHub server;
    auto connection = makeConnection(server);
    auto policy = std::make_shared<ScaledForeverPolicy>(100); // 0, 20, 50, 100, 300, 300 ms
    connection->setRetryPolicy(policy);
    int tokenCalls = 0;
    // Each call returns a new numbered token, which lets the end of the test match every upgrade
    // request to the call that supplied its token.
    connection->setTokenSource([&tokenCalls](QString) -> QCoro::Task<QString> {
        ++tokenCalls;
        co_return u"token-%1"_s.arg(tokenCalls);
    });
    QSignalSpy reconnecting(connection.get(), &HubConnection::reconnecting);
    QSignalSpy reconnected(connection.get(), &HubConnection::reconnected);
    QSignalSpy closed(connection.get(), &HubConnection::closed);
    QVERIFY(QCoro::waitFor(connection->start()).ok);
    QCOMPARE(tokenCalls, 1);

    // The server goes down: six attempts fail before it comes back.
    server.refuseConnections = true;
    server.dropLive();
    QTRY_COMPARE(reconnecting.count(), 1);
    QCOMPARE(connection->state(), ConnectionState::Reconnecting);
    // Refused connections are counted too, so six failed attempts after the first connection make
    // seven. At this scale they are due 0, 20, 70, 170, 470 and 770 ms after the loss.
    QTRY_COMPARE_WITH_TIMEOUT(server.connectionCount(), 1 + 6, 10000);
    server.refuseConnections = false;
    QTRY_COMPARE_WITH_TIMEOUT(reconnected.count(), 1, 10000);

    QCOMPARE(connection->state(), ConnectionState::Connected);
    // One outage gives one reconnecting signal, however many attempts it takes.
    QCOMPARE(reconnecting.count(), 1);
    QCOMPARE(closed.count(), 0);
    const int attempts = server.connectionCount() - 1;
    // The policy is asked once before each attempt. Six failures and the success that follows make
    // seven questions, as many as the expected delays below.
    QCOMPARE(policy->attemptsSeen.size(), size_t(attempts));
    // These are the full delays, since the policy records its answer before dividing it by the
    // scale.
    const std::vector<int> expected = {0, 2000, 5000, 10000, 30000, 30000, 30000};
    for (int i = 0; i < attempts; ++i) {
        QCOMPARE(policy->attemptsSeen[size_t(i)], i);
        QCOMPARE(policy->delaysAnswered[size_t(i)], expected[size_t(i)]);
    }
    // A fresh token for the first start and every reconnection attempt, each on its upgrade.
    QCOMPARE(tokenCalls, 1 + attempts);
    for (int i = 0; i < server.connectionCount(); ++i)
        QCOMPARE(server.client(i).authorization, QByteArray("Bearer token-") + QByteArray::number(i + 1));
}

void TestHubConnection::retryScheduleStartsOverOnlyAfterAStableConnection()
{
    FakeHub server;
    server.dropAfterHandshake = true;
    auto connection = makeConnection(server);
    auto policy = std::make_shared<ScaledForeverPolicy>(100); // 0, 20, 50, 100, 300, 300 ms
    connection->setRetryPolicy(policy);
    // The first phase below lasts about 800 ms, less than this period, so no connection in it can
    // count as stable.
    connection->stableConnectionMs = 1000;
    QSignalSpy reconnected(connection.get(), &HubConnection::reconnected);

    // Every connection is dropped right after its handshake: each loss
    // takes the next delay of the schedule rather than an immediate retry.
    QElapsedTimer window;
    window.start();
    QVERIFY(QCoro::waitFor(connection->start()).ok);
    QTest::qWait(800);
    // Counted before the clock is read, so the time used for the upper bound covers at least the
    // time in which these connections were made.
    const int connections = server.connectionCount();
    const qint64 elapsed = window.elapsed();
    // Attempts come at 0, 20, 70, 170, 470, 770 ms... at the earliest.
    int allowed = 1;
    // Adds one permitted connection for each attempt that could have started by now, beyond the
    // first start. With 800 ms elapsed, the times 0, 20, 70, 170, 470 and 770 all fit, so allowed
    // ends at 7.
    for (qint64 earliest = 0, k = 0; earliest <= elapsed; ++k) {
        ++allowed;
        earliest += std::vector<qint64> {20, 50, 100, 300}[std::size_t(std::min<qint64>(k, 3))];
    }
    QVERIFY2(connections >= 3 && connections <= allowed,
        qPrintable(u"%1 connections in %2 ms"_s.arg(connections).arg(elapsed)));
    // The retry count must keep rising across the whole series, although each of these connections
    // did complete its handshake.
    for (size_t i = 0; i < policy->attemptsSeen.size(); ++i)
        QCOMPARE(policy->attemptsSeen[i], int(i));

    // The server takes us back for good. A loss before the stable period
    // goes on with the schedule...
    server.dropAfterHandshake = false;
    QTRY_VERIFY_WITH_TIMEOUT(server.liveClient() && connection->state() == ConnectionState::Connected, 5000);
    // The number of questions so far is also the index of the next one, so attemptsSeen[asked] is
    // the retry count reported for the loss caused below.
    size_t asked = policy->attemptsSeen.size();
    const int streak = policy->attemptsSeen.back() + 1;
    server.dropLive();
    QTRY_VERIFY(policy->attemptsSeen.size() > asked);
    QCOMPARE(policy->attemptsSeen[asked], streak);
    QTRY_VERIFY_WITH_TIMEOUT(server.liveClient() && connection->state() == ConnectionState::Connected, 5000);

    // ...one after a connection that lasted starts over with an immediate attempt.
    QTest::qWait(connection->stableConnectionMs + 100);
    // Read again, because the loss before this one has added entries of its own.
    asked = policy->attemptsSeen.size();
    const int before = server.connectionCount();
    server.dropLive();
    QTRY_VERIFY(policy->attemptsSeen.size() > asked);
    QCOMPARE(policy->attemptsSeen[asked], 0);
    QTRY_COMPARE(server.connectionCount(), before + 1);
    // The server counts the client live before the client has read the
    // handshake answer.
    QTRY_VERIFY(server.liveClient());
    QTRY_COMPARE(connection->state(), ConnectionState::Connected);
    QVERIFY(reconnected.count() >= 3);
}

void TestHubConnection::stopDuringStartAndReconnection_data()
{
    QTest::addColumn<QString>("phase");
    QTest::newRow("waiting for the token") << u"token"_s;
    QTest::newRow("waiting for the handshake") << u"handshake"_s;
    QTest::newRow("waiting for a reconnection attempt") << u"retry delay"_s;
}

// Calls stop() in each phase where the connection is waiting for something, and checks that the
// wait is abandoned, that nothing reaches the server afterwards and that the object can be used
// again.
void TestHubConnection::stopDuringStartAndReconnection()
{
    QFETCH(QString, phase);
    FakeHub server;
    auto connection = makeConnection(server);
    connection->setRetryPolicy(std::make_shared<ScaledForeverPolicy>(1)); // real delays: 0, then 2 s
    QSignalSpy closed(connection.get(), &HubConnection::closed);
    QSignalSpy reconnected(connection.get(), &HubConnection::reconnected);

    if (phase == u"token"_s) {
        QTimer release;
        release.setSingleShot(true);
        // The timer is captured by reference and the coroutine is suspended on it for 50 ms, so it
        // must outlive the start() that is waiting for the token.
        connection->setTokenSource([&release](QString) -> QCoro::Task<QString> {
            release.start(50);
            co_await release;
            co_return u"late"_s;
        });
        auto start = connection->start();
        // No event loop has run since the call, so start() must enter Connecting before it first
        // waits.
        QCOMPARE(connection->state(), ConnectionState::Connecting);
        QCoro::waitFor(connection->stop());
        QCOMPARE(connection->state(), ConnectionState::Disconnected);
        // The start is awaited inside this block, while the timer still exists. When the late
        // token arrives it must not open a socket, which the connection count confirms.
        QVERIFY(!QCoro::waitFor(std::move(start)).ok);
        QCOMPARE(server.connectionCount(), 0);
    } else if (phase == u"handshake"_s) {
        server.handshake = FakeHub::Handshake::Silent;
        auto start = connection->start();
        QTRY_COMPARE(server.connectionCount(), 1);
        QCoro::waitFor(connection->stop());
        QCOMPARE(connection->state(), ConnectionState::Disconnected);
        const hub::StartResult result = QCoro::waitFor(std::move(start));
        QVERIFY(!result.ok);
        // This connection was never established, so stopping it is reported through the result of
        // start() and not as a close. The retry phase below had a connection to lose and expects
        // exactly one closed signal.
        QCOMPARE(closed.count(), 0);
    } else {
        QVERIFY(QCoro::waitFor(connection->start()).ok);
        server.refuseConnections = true;
        server.dropLive();
        // The first attempt (at once) fails; the next waits 2 s, and we stop meanwhile.
        QTRY_COMPARE(server.connectionCount(), 2);
        QTRY_COMPARE(connection->state(), ConnectionState::Reconnecting);
        QCoro::waitFor(connection->stop());
        QCOMPARE(connection->state(), ConnectionState::Disconnected);
        QCOMPARE(closed.count(), 1);
        server.refuseConnections = false;
        QTest::qWait(50);
        QCOMPARE(server.connectionCount(), 2);
    }
    QCOMPARE(reconnected.count(), 0);
    // A stopped connection can start again.
    server.handshake = FakeHub::Handshake::Accept;
    // Also replaces the source from the token phase, whose timer no longer exists at this point.
    connection->setTokenSource([](QString) -> QCoro::Task<QString> { co_return u"again"_s; });
    QVERIFY(QCoro::waitFor(connection->start()).ok);
}

void TestHubConnection::stopWhenConnectedClosesAndFailsCalls()
{
    FakeHub server;
    auto connection = makeConnection(server);
    QSignalSpy closed(connection.get(), &HubConnection::closed);
    QVERIFY(QCoro::waitFor(connection->start()).ok);
    // The server has no answer function, so this call stays open until stop() fails it. If stop()
    // left it pending, the waitFor on it below would never return.
    auto call = connection->invoke(u"NeverAnswered"_s, {});
    QCoro::waitFor(connection->stop());
    QCOMPARE(connection->state(), ConnectionState::Disconnected);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!QCoro::waitFor(std::move(call)).ok);
    // The server learns of the close through its own socket, possibly after stop() has finished,
    // so this has to be waited for.
    QTRY_VERIFY(!server.liveClient());
    // Stopping twice is harmless.
    QCoro::waitFor(connection->stop());
    QCOMPARE(closed.count(), 1);
}

// The guiless form creates a QCoreApplication, which provides the event loop without needing a
// display.
QTEST_GUILESS_MAIN(TestHubConnection)
#include "tst_hub_connection.moc"
