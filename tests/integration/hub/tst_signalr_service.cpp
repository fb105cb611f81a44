/*
 * Exercises SignalRService end to end against a FakeHub that each test owns, covering connection
 * life cycle, token use, incoming events and outgoing calls. init() builds a new hub, session and
 * service for every test function and data row, and shortens the delays so that retries take
 * milliseconds. Tests steer the hub (refuse, drop, stay silent, answer with a chosen completion)
 * and then compare what it counted or received with what the service reported. A Recorder turns
 * the service's signals into text lines, so order and absence of signals can be checked with a
 * single list comparison. It has to be created before the first signal a test wants to see.
 */
#include "fake_hub.h"
#include "hub_test_support.h"
#include "services/signalr_service.h"
#include "session.h"

#include <QCoroTask>
#include <QDateTime>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

using namespace Qt::Literals::StringLiterals;

namespace {

// Gives an empty QString for a value that is not a JSON string, so a comparison fails normally
// instead of get_string() throwing.
QString str(const boost::json::value &value)
{
    return value.is_string() ? QString::fromUtf8(value.get_string().c_str()) : QString();
}

// A token whose "exp" claim lies `secondsFromNow` ahead (negative: expired).
QString tokenExpiringIn(qint64 secondsFromNow, const QString &marker)
{
    // The claims sit in the middle one of three dot-separated parts. The marker keeps two tokens
    // with the same expiry second distinguishable, which the Authorization comparisons in
    // tokenForEveryAttempt() depend on.
    const QByteArray payload = QByteArray(R"({"exp":)") +
        QByteArray::number(QDateTime::currentSecsSinceEpoch() + secondsFromNow) + R"(,"m":")" +
        marker.toUtf8() + "\"}";
    // JWT parts use the URL-safe Base64 alphabet without padding, hence both options. The result
    // is plain ASCII, so Latin-1 decoding loses nothing.
    return QString::fromLatin1(QByteArray(
        "e30." + payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) + ".sig"));
}

// Every stream of the service as one line of text per emission, in order.
class Recorder : public QObject
{
public:
    // Passing `this` as the context object ends the connections when the Recorder dies, so a
    // service that outlives it does not call into a dead object. The helper lambdas are locals of
    // this constructor and are therefore captured by copy; capturing them by reference would
    // dangle as soon as it returns.
    explicit Recorder(SignalRService &service)
    {
        auto add = [this](QString line) { lines << line; };
        // The three-argument arg() substitutes in one pass, so a "%1" inside the message content
        // stays as it is. A record with empty fields prints as "//", which events_data() uses to
        // tell an empty record from no emission at all.
        auto message = [](const MessageDto &m) {
            return u"%1/%2/%3"_s.arg(m.id, m.conversationId, m.content);
        };
        auto conversation = [](const ConversationDto &c) { return u"%1/%2"_s.arg(c.id, c.name); };
        connect(&service, &SignalRService::onConnectionChanged, this,
            [add](bool up) { add(up ? u"connected"_s : u"disconnected"_s); });
        connect(&service, &SignalRService::onReconnected, this, [add] { add(u"reconnected"_s); });
        connect(&service, &SignalRService::onMessageReceived, this,
            [=](const MessageDto &m) { add(u"received "_s + message(m)); });
        connect(&service, &SignalRService::onMessageEdited, this,
            [=](const MessageDto &m) { add(u"edited "_s + message(m)); });
        // The line labels both ids because the wire order is the reverse: the event carries the
        // message id first, and swapped ids would otherwise be easy to overlook.
        connect(&service, &SignalRService::onMessageDeleted, this, [add](const MessageDeletedNotice &n) {
            add(u"deleted conversation=%1 message=%2"_s.arg(n.conversationId, n.messageId));
        });
        // Keeps just the ids, in list order, so messages m1 and m2 pinned in c1 print as "pinned
        // c1 [m1,m2]" and an empty list as "pinned c1 []".
        connect(&service, &SignalRService::onPinnedMessagesChanged, this, [=](const PinnedMessagesNotice &n) {
            QStringList ids;
            for (const MessageDto &m : n.messages)
                ids << m.id;
            add(u"pinned %1 [%2]"_s.arg(n.conversationId, ids.join(u',')));
        });
        connect(&service, &SignalRService::onUserTyping, this,
            [add](const TypingNotice &n) { add(u"typing %1 %2"_s.arg(n.conversationId, n.name)); });
        connect(&service, &SignalRService::onUserStoppedTyping, this,
            [add](const TypingNotice &n) { add(u"stopped typing %1 %2"_s.arg(n.conversationId, n.name)); });
        connect(&service, &SignalRService::onConversationCreated, this,
            [=](const ConversationDto &c) { add(u"created "_s + conversation(c)); });
        connect(&service, &SignalRService::onAddedToConversation, this,
            [=](const ConversationDto &c) { add(u"added "_s + conversation(c)); });
        connect(&service, &SignalRService::onRemovedFromConversation, this,
            [add](const QString &id) { add(u"removed "_s + id); });
        connect(&service, &SignalRService::onConversationLockChanged, this, [add](const LockNotice &n) {
            add(u"lock %1 %2"_s.arg(n.conversationId, n.isLocked ? u"locked"_s : u"unlocked"_s));
        });
        connect(&service, &SignalRService::onReactionUpdated, this, [add](const ReactionDto &r) {
            add(u"reaction %1/%2/%3/%4"_s.arg(r.messageId, r.conversationId, r.userId, r.emoji));
        });
        connect(&service, &SignalRService::onUserOnline, this,
            [add](const QString &id) { add(u"online "_s + id); });
        connect(&service, &SignalRService::onUserOffline, this,
            [add](const QString &id) { add(u"offline "_s + id); });
    }
    // One list for all signals, so comparing it also checks the order between different signals,
    // such as "connected" before "reconnected".
    QStringList lines;
};

} // namespace

// Fixture shared by all tests. The hooks installed in init() read the members below when they are
// called, not when they are installed, so a test can change a token, policy or timeout afterwards
// and the next use sees it. Functions ending in _data supply the rows for the function of the same
// name, and init() and cleanup() run around each row.
class TestSignalRService : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FakeHub> server;
    std::unique_ptr<AppSession> session;
    std::unique_ptr<SignalRService> service;
    // Shared with the service through retryPolicyFactory, which hands out this same object, so a
    // test can read the delays it answered.
    std::shared_ptr<ScaledForeverPolicy> policy;
    int refreshCalls = 0;
    // The token that the refresh callback puts into the session. Tests replace it mid-run to tell
    // a second refresh from the first.
    QString refreshedToken;
    // Copied into a connection by the configureConnection hook, so a test has to set it before
    // connecting.
    int serverTimeoutMs = 60000;

    // A failing QVERIFY returns from this helper alone; the failure is recorded, but the calling
    // test carries on with its next line.
    void connectAndWait()
    {
        QCoro::waitFor(service->connect());
        QVERIFY(service->isConnected());
    }

private Q_SLOTS:
    void init();
    void cleanup();

    void firstStartFailsThenServerAppears();
    void droppedConnectionReconnectsForever();
    void silentServerCountsAsLost();
    void serverCloseWithoutReconnectStaysOffline();
    void disconnectDuringStartOrRetry_data();
    void disconnectDuringStartOrRetry();
    void disconnectWithoutConnection();
    void connectTwiceOpensOneWebSocket();
    void connectAfterDisconnectKeepsListeners();
    void tokenForEveryAttempt_data();
    void tokenForEveryAttempt();

    void events_data();
    void events();

    void methods_data();
    void methods();
    void notConnectedReturnsAtOnceSilently();
    void serverErrorIsLogged_data();
    void serverErrorIsLogged();
    void connectionLostMidCall();
    void sendWhileReconnectingFailsThenWorks();
    void conversationResults_data();
    void conversationResults();
};

// Qt Test calls this before each test function and each data row, so nothing carries over. The hub
// is created first because the service needs its URL.
void TestSignalRService::init()
{
    server = std::make_unique<FakeHub>();
    session = std::make_unique<AppSession>();
    session->accessToken = tokenExpiringIn(3600, u"valid"_s);
    refreshCalls = 0;
    refreshedToken = tokenExpiringIn(3600, u"fresh"_s);
    serverTimeoutMs = 60000;
    policy = std::make_shared<ScaledForeverPolicy>(1000); // 0, 2, 5, 10, 30 ms
    // Refresh callback: counts the call, swaps the token in the session and reports success. It
    // never suspends, so the new token is in place as soon as the call returns.
    service = std::make_unique<SignalRService>(
        [this]() -> QCoro::Task<std::optional<bool>> {
            ++refreshCalls;
            session->accessToken = refreshedToken;
            co_return true;
        },
        *session);
    service->hubUrl = server->hubUrl();
    // Delay before a failed first start is tried again. Lost connections follow the retry policy
    // instead.
    service->startRetryDelayMs = 30;
    service->retryPolicyFactory = [this] { return policy; };
    // The one-minute values exceed every wait in these tests, so keep-alive and server timeout
    // stay out of play unless a test lowers serverTimeoutMs.
    service->configureConnection = [this](hub::HubConnection &connection) {
        connection.handshakeTimeoutMs = 2000;
        connection.keepAliveIntervalMs = 60000;
        connection.serverTimeoutMs = serverTimeoutMs;
        connection.closeTimeoutMs = 500;
    };
}

// The service goes first, while the hub it talks to and the session its refresh callback writes to
// still exist.
void TestSignalRService::cleanup()
{
    service.reset();
    server.reset();
    session.reset();
}

// A refused first start must not give up: connect() finishes without a connection and without any
// signal, and the service tries again by itself. Refused attempts count in connectionCount(), so 1
// becomes 2 when the retry arrives.
void TestSignalRService::firstStartFailsThenServerAppears()
{
    Recorder recorder(*service);
    server->refuseConnections = true;
    // ignoreMessage() swallows one matching message and fails the test if none comes, so it also
    // asserts the warning. The retry needs its own call, registered before the event loop runs
    // again.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Start error: "_s));
    QCoro::waitFor(service->connect());
    QVERIFY(!service->isConnected());
    QCOMPARE(recorder.lines, QStringList());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Start error: "_s));
    QTRY_COMPARE(server->connectionCount(), 2); // the retry came
    server->refuseConnections = false;
    QTRY_VERIFY(service->isConnected());
    // A start that succeeds on a retry reports "reconnected" after "connected", although no
    // earlier connection existed. The failed attempts leave no lines.
    QCOMPARE(recorder.lines, (QStringList {u"connected"_s, u"reconnected"_s}));
}

void TestSignalRService::droppedConnectionReconnectsForever()
{
    Recorder recorder(*service);
    connectAndWait();
    server->refuseConnections = true;
    server->dropLive();
    QTRY_COMPARE(recorder.lines, (QStringList {u"connected"_s, u"disconnected"_s}));
    QVERIFY(!service->isConnected());
    // One connection from the successful start plus six refused retries. Six is one more than the
    // number of distinct delays, which shows that the policy goes on after its last step.
    QTRY_VERIFY_WITH_TIMEOUT(server->connectionCount() >= 1 + 6, 10000);
    server->refuseConnections = false;
    QTRY_VERIFY(service->isConnected());
    // The refused retries in between add no lines: the loss is reported once, then the return.
    QCOMPARE(
        recorder.lines, (QStringList {u"connected"_s, u"disconnected"_s, u"connected"_s, u"reconnected"_s}));
    // The policy records the unscaled delays. With the divisor 1000 from init() the real waits are
    // 0, 2, 5, 10, 30 and 30 ms; the repeated 30000 is the "forever" part.
    const std::vector<int> expected {0, 2000, 5000, 10000, 30000, 30000};
    // More than six delays may have been answered by now, but fewer would make begin() + 6 below
    // run past the end, so the size is checked first.
    QVERIFY(policy->delaysAnswered.size() >= expected.size());
    QCOMPARE(std::vector<int>(policy->delaysAnswered.begin(), policy->delaysAnswered.begin() + 6), expected);
}

void TestSignalRService::silentServerCountsAsLost()
{
    // Has to precede connectAndWait(), since the hook reads it while the connection is being set
    // up.
    serverTimeoutMs = 150;
    Recorder recorder(*service);
    connectAndWait();
    // The fake hub never pings: each connection times out and comes back.
    QTRY_VERIFY(recorder.lines.size() >= 4);
    // The cycle of timeout and return keeps running while the test looks, so more lines may
    // follow; the first four are compared.
    QCOMPARE(recorder.lines.mid(0, 4),
        (QStringList {u"connected"_s, u"disconnected"_s, u"connected"_s, u"reconnected"_s}));
}

void TestSignalRService::serverCloseWithoutReconnectStaysOffline()
{
    Recorder recorder(*service);
    connectAndWait();
    // A Close message of the SignalR protocol. It carries no allowReconnect flag, which tells the
    // client not to come back, in contrast to a dropped socket.
    server->sendRaw(record(R"({"type":7,"error":"Signed out elsewhere"})"));
    QTRY_COMPARE(recorder.lines, (QStringList {u"connected"_s, u"disconnected"_s}));
    QVERIFY(!service->isConnected());
    // The five policy delays add up to 47 ms (0 + 2 + 5 + 10 + 30), so a wrongly started
    // reconnection would have shown up within this wait.
    QTest::qWait(100);
    QCOMPARE(server->connectionCount(), 1);
    QCOMPARE(recorder.lines.size(), 2);
    // The next sign-in builds a fresh connection.
    connectAndWait();
    QCOMPARE(server->connectionCount(), 2);
}

void TestSignalRService::disconnectDuringStartOrRetry_data()
{
    QTest::addColumn<bool>("duringRetry");
    QTest::newRow("start pending") << false;
    QTest::newRow("retry scheduled") << true;
}

// Disconnecting must cancel whatever is under way. In both rows the hub sees a single attempt, no
// connection is ever reported, and "disconnected" is the one line recorded.
void TestSignalRService::disconnectDuringStartOrRetry()
{
    QFETCH(bool, duringRetry);
    Recorder recorder(*service);
    if (duringRetry) {
        // Long enough for disconnect() to run before the retry is due, yet half of the 400 ms wait
        // below, so a retry that survived would be noticed.
        service->startRetryDelayMs = 200;
        server->refuseConnections = true;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Start error: "_s));
        QCoro::waitFor(service->connect());
        QCoro::waitFor(service->disconnect());
    } else {
        // The hub accepts the socket but does not answer the handshake, which holds connect()
        // pending. The handshake timeout of 2000 ms leaves time to disconnect first.
        server->handshake = FakeHub::Handshake::Silent;
        auto connecting = service->connect();
        QTRY_COMPARE(server->connectionCount(), 1);
        QCoro::waitFor(service->disconnect());
        // The interrupted connect() has to finish as well; if disconnect() left it suspended, this
        // wait would not end.
        QCoro::waitFor(std::move(connecting));
    }
    // The hub is made willing again before waiting, so a leftover attempt would succeed and appear
    // both in the count and in the recorded lines.
    server->refuseConnections = false;
    server->handshake = FakeHub::Handshake::Accept;
    QTest::qWait(400);
    QCOMPARE(recorder.lines, QStringList {u"disconnected"_s});
    QCOMPARE(server->connectionCount(), 1);
    QVERIFY(!service->isConnected());
}

void TestSignalRService::disconnectWithoutConnection()
{
    Recorder recorder(*service);
    // Signals "disconnected" even though nothing was connected, so listeners get the same notice
    // whatever the state was.
    QCoro::waitFor(service->disconnect());
    QCOMPARE(recorder.lines, QStringList {u"disconnected"_s});
}

void TestSignalRService::connectTwiceOpensOneWebSocket()
{
    Recorder recorder(*service);
    auto first = service->connect();
    auto second = service->connect();
    // No event loop has run since the first call, so that one is still pending. The second call
    // being ready shows that it returns at once instead of waiting for, or repeating, the first.
    QVERIFY(second.isReady());
    QCoro::waitFor(std::move(first));
    // Third case: calling connect() on an established connection opens no further socket and emits
    // no second "connected".
    QCoro::waitFor(service->connect());
    QVERIFY(service->isConnected());
    QCOMPARE(server->connectionCount(), 1);
    QCOMPARE(recorder.lines, QStringList {u"connected"_s});
}

void TestSignalRService::connectAfterDisconnectKeepsListeners()
{
    Recorder recorder(*service);
    connectAndWait();
    QCoro::waitFor(service->disconnect());
    connectAndWait();
    server->sendEvent(u"UserOnline"_s, {"u7"});
    // Listeners attach to the service, not to one connection, so the event on the second
    // connection reaches them. A connect() requested by the caller gives "connected" without
    // "reconnected".
    QTRY_COMPARE(
        recorder.lines, (QStringList {u"connected"_s, u"disconnected"_s, u"connected"_s, u"online u7"_s}));
    QCOMPARE(server->connectionCount(), 2);
}

void TestSignalRService::tokenForEveryAttempt_data()
{
    QTest::addColumn<bool>("expired");
    QTest::newRow("valid token used as is") << false;
    QTest::newRow("expired token refreshed first") << true;
}

// Checks the token sent with both the first connection and an automatic reconnection. The hub
// keeps the Authorization header per client, index 0 being the first connection and 1 the second.
void TestSignalRService::tokenForEveryAttempt()
{
    QFETCH(bool, expired);
    // Overrides the token from init() before connecting. An hour on either side of now keeps clock
    // granularity out of the result.
    const QString original = expired ? tokenExpiringIn(-3600, u"old"_s) : tokenExpiringIn(3600, u"valid"_s);
    session->accessToken = original;
    connectAndWait();
    const QString used = expired ? refreshedToken : original;
    QCOMPARE(refreshCalls, expired ? 1 : 0);
    QCOMPARE(server->client(0).authorization, QByteArray("Bearer " + used.toUtf8()));

    // A reconnection asks again; the token expired meanwhile is refreshed first.
    session->accessToken = tokenExpiringIn(-10, u"expired-meanwhile"_s);
    // Both tokens are exchanged before the drop, because the policy's first delay is 0 and the
    // reconnection may ask at once.
    refreshedToken = tokenExpiringIn(3600, u"second"_s);
    server->dropLive();
    // The new connection is awaited first: right after dropLive() the service may not have noticed
    // the loss yet, and isConnected() alone could pass for the old connection.
    QTRY_COMPARE(server->connectionCount(), 2);
    QTRY_VERIFY(service->isConnected());
    // The reconnection adds one refresh to the earlier count: 1 + 1 for the expired row, 0 + 1 for
    // the valid one.
    QCOMPARE(refreshCalls, expired ? 2 : 1);
    QCOMPARE(server->client(1).authorization, QByteArray("Bearer " + refreshedToken.toUtf8()));
}

// Each row gives the raw arguments, the event name and the lines the Recorder should hold. An
// empty expected list means that the event is dropped without a signal. Missing arguments drop an
// event, surplus ones are ignored, and numeric ids become text.
void TestSignalRService::events_data()
{
    QTest::addColumn<QByteArray>("arguments"); // JSON array
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("expected");

    const QByteArray m1 = R"({"id":"m1","conversationId":"c1","content":"xin chào","senderId":"u2"})";
    QTest::newRow("ReceiveMessage") << QByteArray("[" + m1 + "]") << u"ReceiveMessage"_s
                                    << QStringList {u"received m1/c1/xin chào"_s};
    // Event names match regardless of case.
    QTest::newRow("ReceiveMessage in lower case")
        << QByteArray("[" + m1 + "]") << u"receivemessage"_s << QStringList {u"received m1/c1/xin chào"_s};
    QTest::newRow("ReceiveMessage extra arguments ignored")
        << QByteArray("[" + m1 + ",\"extra\",3]") << u"ReceiveMessage"_s
        << QStringList {u"received m1/c1/xin chào"_s};
    QTest::newRow("ReceiveMessage without arguments")
        << QByteArray("[]") << u"ReceiveMessage"_s << QStringList();
    // A wrong type for the whole argument still emits, with every field empty. Compare the next
    // row, where one unusable field inside an object suppresses the message.
    QTest::newRow("ReceiveMessage non-object gives empty record")
        << QByteArray(R"(["text"])") << u"ReceiveMessage"_s << QStringList {u"received //"_s};
    QTest::newRow("ReceiveMessage with unusable reactions dropped")
        << QByteArray(R"([{"id":"m1","reactions":"lots"}])") << u"ReceiveMessage"_s << QStringList();
    QTest::newRow("MessageEdited") << QByteArray("[" + m1 + "]") << u"MessageEdited"_s
                                   << QStringList {u"edited m1/c1/xin chào"_s};
    QTest::newRow("MessageEdited without arguments")
        << QByteArray("[]") << u"MessageEdited"_s << QStringList();
    QTest::newRow("MessageDeleted message id first") << QByteArray(R"(["m1","c1"])") << u"MessageDeleted"_s
                                                     << QStringList {u"deleted conversation=c1 message=m1"_s};
    // Distinct numbers show both the conversion to text and the order: 7 is the message, 42 the
    // conversation.
    QTest::newRow("MessageDeleted numeric ids") << QByteArray(R"([7,42])") << u"MessageDeleted"_s
                                                << QStringList {u"deleted conversation=42 message=7"_s};
    QTest::newRow("MessageDeleted one argument")
        << QByteArray(R"(["m1"])") << u"MessageDeleted"_s << QStringList();
    QTest::newRow("PinnedMessagesChanged")
        << QByteArray("[\"c1\",[" + m1 + R"(,{"id":"m2"}]])") << u"PinnedMessagesChanged"_s
        << QStringList {u"pinned c1 [m1,m2]"_s};
    // null counts as an empty list and is signalled, so listeners can clear their pins. A value
    // that is neither null nor a list is ignored, as the row with an object shows.
    QTest::newRow("PinnedMessagesChanged null list")
        << QByteArray(R"(["c1",null])") << u"PinnedMessagesChanged"_s << QStringList {u"pinned c1 []"_s};
    QTest::newRow("PinnedMessagesChanged empty list")
        << QByteArray(R"(["c1",[]])") << u"PinnedMessagesChanged"_s << QStringList {u"pinned c1 []"_s};
    QTest::newRow("PinnedMessagesChanged not a list ignored")
        << QByteArray(R"(["c1",{"id":"m1"}])") << u"PinnedMessagesChanged"_s << QStringList();
    QTest::newRow("PinnedMessagesChanged one argument")
        << QByteArray(R"(["c1"])") << u"PinnedMessagesChanged"_s << QStringList();
    QTest::newRow("UserTyping") << QByteArray(R"(["c1","Nguyễn Văn An"])") << u"UserTyping"_s
                                << QStringList {u"typing c1 Nguyễn Văn An"_s};
    QTest::newRow("UserTyping one argument") << QByteArray(R"(["c1"])") << u"UserTyping"_s << QStringList();
    QTest::newRow("UserStoppedTyping")
        << QByteArray(R"(["c1","An"])") << u"UserStoppedTyping"_s << QStringList {u"stopped typing c1 An"_s};
    QTest::newRow("UserStoppedTyping one argument")
        << QByteArray(R"(["c1"])") << u"UserStoppedTyping"_s << QStringList();
    QTest::newRow("ConversationCreated")
        << QByteArray(R"([{"id":"c9","name":"Phòng Kế toán","type":1}])") << u"ConversationCreated"_s
        << QStringList {u"created c9/Phòng Kế toán"_s};
    QTest::newRow("ConversationCreated without arguments")
        << QByteArray("[]") << u"ConversationCreated"_s << QStringList();
    QTest::newRow("AddedToConversation") << QByteArray(R"([{"id":"c9","name":"Nhóm"}])")
                                         << u"AddedToConversation"_s << QStringList {u"added c9/Nhóm"_s};
    // The outer array is the argument list, so the first argument here is the array [1,2], which
    // is not an object.
    QTest::newRow("AddedToConversation non-object gives empty record")
        << QByteArray(R"([[1,2]])") << u"AddedToConversation"_s << QStringList {u"added /"_s};
    QTest::newRow("RemovedFromConversation")
        << QByteArray(R"(["c9"])") << u"RemovedFromConversation"_s << QStringList {u"removed c9"_s};
    QTest::newRow("RemovedFromConversation without arguments")
        << QByteArray("[]") << u"RemovedFromConversation"_s << QStringList();
    QTest::newRow("ConversationLockChanged true")
        << QByteArray(R"(["c1",true])") << u"ConversationLockChanged"_s << QStringList {u"lock c1 locked"_s};
    QTest::newRow("ConversationLockChanged false")
        << QByteArray(R"(["c1",false])") << u"ConversationLockChanged"_s
        << QStringList {u"lock c1 unlocked"_s};
    // Only a JSON boolean true locks. The string "true" is not dropped but reads as unlocked.
    QTest::newRow("ConversationLockChanged string true")
        << QByteArray(R"(["c1","true"])") << u"ConversationLockChanged"_s
        << QStringList {u"lock c1 unlocked"_s};
    QTest::newRow("ConversationLockChanged one argument")
        << QByteArray(R"(["c1"])") << u"ConversationLockChanged"_s << QStringList();
    QTest::newRow("ReactionUpdated")
        << QByteArray(R"([{"messageId":"m1","conversationId":"c1","userId":"u2","emoji":"👍"}])")
        << u"ReactionUpdated"_s << QStringList {u"reaction m1/c1/u2/👍"_s};
    QTest::newRow("ReactionUpdated without arguments")
        << QByteArray("[]") << u"ReactionUpdated"_s << QStringList();
    QTest::newRow("UserOnline") << QByteArray(R"(["u2"])") << u"UserOnline"_s << QStringList {u"online u2"_s};
    QTest::newRow("UserOnline numeric id")
        << QByteArray(R"([42])") << u"UserOnline"_s << QStringList {u"online 42"_s};
    QTest::newRow("UserOnline without arguments") << QByteArray("[]") << u"UserOnline"_s << QStringList();
    QTest::newRow("UserOffline") << QByteArray(R"(["u2"])") << u"UserOffline"_s
                                 << QStringList {u"offline u2"_s};
    QTest::newRow("unknown event") << QByteArray(R"(["u2"])") << u"SomethingNew"_s << QStringList();
}

void TestSignalRService::events()
{
    QFETCH(QByteArray, arguments);
    QFETCH(QString, target);
    QFETCH(QStringList, expected);

    connectAndWait();
    // Created after the connection is up, so "connected" does not appear and the rows need to list
    // nothing but their own event.
    Recorder recorder(*service);
    server->sendEvent(target,
        boost::json::parse(std::string_view(arguments.constData(), size_t(arguments.size()))).as_array());
    // A sentinel after the event: once it arrives, the event has been handled.
    server->sendEvent(u"UserOffline"_s, {"sentinel"});
    QTRY_VERIFY(recorder.lines.contains(u"offline sentinel"_s));
    // For rows that expect nothing, the sentinel is the sole line. Without it, an event that was
    // dropped could not be told from one that has not arrived yet.
    expected << u"offline sentinel"_s;
    QCOMPARE(recorder.lines, expected);
    // Malformed or unknown events must not cost the connection.
    QVERIFY(service->isConnected());
}

// Each row pairs a service call with the hub method and the exact JSON arguments it has to
// produce. Message calls put the message id before the conversation id; membership calls put the
// conversation id first.
void TestSignalRService::methods_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("arguments"); // as the server must receive them
    QTest::addColumn<std::function<QCoro::Task<bool>(SignalRService &)>>("call");
    using Call = std::function<QCoro::Task<bool>(SignalRService &)>;
    // Lets calls with other result types share the Task<bool> column. It answers true once the
    // task completes, so for these rows the test proves what was sent, not what was returned. The
    // task is taken by value and thus lives in the coroutine frame while it is awaited.
    auto toBool = [](auto task) -> QCoro::Task<bool> {
        co_await std::move(task);
        co_return true;
    };

    QTest::newRow("SendMessage")
        << u"SendMessage"_s
        << QByteArray(R"([{"conversationId":"c1","content":"chào","type":0,"replyToMessageId":"m0"}])")
        << Call([](SignalRService &s) {
               // MessageType::text travels as the number 0, not as a name.
               return s.sendMessage({u"c1"_s, u"chào"_s, MessageType::text, u"m0"_s});
           });
    QTest::newRow("NotifyFileUploaded")
        << u"NotifyFileUploaded"_s
        << QByteArray(
               R"(["c1",{"id":"a1","fileName":"a.pdf","contentType":"application/pdf","url":"/f/a1","sizeBytes":10}])")
        << Call([](SignalRService &s) {
               return s.notifyFileUploaded(
                   u"c1"_s, {u"a1"_s, u"a.pdf"_s, u"application/pdf"_s, u"/f/a1"_s, 10});
           });
    QTest::newRow("EditMessage") << u"EditMessage"_s
                                 << QByteArray(
                                        R"([{"messageId":"m1","conversationId":"c1","newContent":"mới"}])")
                                 << Call([](SignalRService &s) {
                                        return s.editMessage({u"m1"_s, u"c1"_s, u"mới"_s});
                                    });
    QTest::newRow("DeleteMessage") << u"DeleteMessage"_s << QByteArray(R"(["m1","c1"])")
                                   << Call([](SignalRService &s) {
                                          return s.deleteMessage(u"m1"_s, u"c1"_s);
                                      });
    QTest::newRow("PinMessage") << u"PinMessage"_s << QByteArray(R"(["m1","c1"])")
                                << Call([](SignalRService &s) { return s.pinMessage(u"m1"_s, u"c1"_s); });
    QTest::newRow("UnpinMessage") << u"UnpinMessage"_s << QByteArray(R"(["m1","c1"])")
                                  << Call([](SignalRService &s) { return s.unpinMessage(u"m1"_s, u"c1"_s); });
    QTest::newRow("ToggleReaction") << u"ToggleReaction"_s
                                    << QByteArray(
                                           R"([{"messageId":"m1","conversationId":"c1","emoji":"❤️"}])")
                                    << Call([toBool](SignalRService &s) {
                                           // toBool is captured by copy because the row is run
                                           // after methods_data() has returned.
                                           return toBool(s.toggleReaction({u"m1"_s, u"c1"_s, u"❤️"_s}));
                                       });
    QTest::newRow("StartTyping") << u"StartTyping"_s << QByteArray(R"(["c1"])")
                                 << Call([toBool](
                                             SignalRService &s) { return toBool(s.startTyping(u"c1"_s)); });
    QTest::newRow("StopTyping") << u"StopTyping"_s << QByteArray(R"(["c1"])")
                                << Call(
                                       [toBool](SignalRService &s) { return toBool(s.stopTyping(u"c1"_s)); });
    QTest::newRow("MarkConversationRead")
        << u"MarkConversationRead"_s << QByteArray(R"(["c1"])")
        << Call([toBool](SignalRService &s) { return toBool(s.markRead(u"c1"_s)); });
    QTest::newRow("OpenDirectConversation")
        << u"OpenDirectConversation"_s << QByteArray(R"(["u2"])")
        << Call([toBool](SignalRService &s) { return toBool(s.openDirectConversation(u"u2"_s)); });
    QTest::newRow("CreateGroup") << u"CreateGroup"_s
                                 << QByteArray(R"([{"groupName":"Nhóm A","memberIds":["u2","u3"]}])")
                                 << Call([toBool](SignalRService &s) {
                                        return toBool(s.createGroup(u"Nhóm A"_s, {u"u2"_s, u"u3"_s}));
                                    });
    QTest::newRow("AddMemberToGroup")
        << u"AddMemberToGroup"_s << QByteArray(R"(["c1","u2"])")
        << Call([](SignalRService &s) { return s.addMemberToGroup(u"c1"_s, u"u2"_s); });
    QTest::newRow("RemoveMemberFromGroup")
        << u"RemoveMemberFromGroup"_s << QByteArray(R"(["c1","u2"])")
        << Call([](SignalRService &s) { return s.removeMemberFromGroup(u"c1"_s, u"u2"_s); });
    QTest::newRow("SetGroupAdmin") << u"SetGroupAdmin"_s << QByteArray(R"(["c1","u2"])")
                                   << Call([](SignalRService &s) {
                                          return s.setGroupAdmin(u"c1"_s, u"u2"_s);
                                      });
    QTest::newRow("LeaveGroup") << u"LeaveGroup"_s << QByteArray(R"(["c1"])")
                                << Call([](SignalRService &s) { return s.leaveGroup(u"c1"_s); });
    QTest::newRow("RenameGroup") << u"RenameGroup"_s << QByteArray(R"(["c1","Tên mới"])")
                                 << Call([](SignalRService &s) {
                                        return s.renameGroup(u"c1"_s, u"Tên mới"_s);
                                    });
}

void TestSignalRService::methods()
{
    using Call = std::function<QCoro::Task<bool>(SignalRService &)>;
    QFETCH(QString, target);
    QFETCH(QByteArray, arguments);
    QFETCH(Call, call);

    // Completes each invocation without a result, which the bool calls must take as success.
    server->answer = [](const boost::json::object &invocation) -> std::optional<QByteArray> {
        return completion(str(invocation.at("invocationId")), {});
    };
    connectAndWait();
    QVERIFY(QCoro::waitFor(call(*service)));
    const auto sent = server->invocations();
    QCOMPARE(sent.size(), size_t(1));
    QCOMPARE(str(sent[0].at("target")), target);
    // Text is compared, and Boost.JSON keeps members in insertion order, so the order of keys in
    // the request objects is checked too. Spaces in a row's expected JSON would make it fail.
    QCOMPARE(QByteArray::fromStdString(boost::json::serialize(sent[0].at("arguments"))), arguments);
    // Every call waits for a completion, so each carries an id.
    QVERIFY(sent[0].at("invocationId").is_string());
}

void TestSignalRService::notConnectedReturnsAtOnceSilently()
{
    // Stays in force until the test function ends, so the connect and disconnect further down must
    // be free of warnings as well.
    QTest::failOnWarning(QRegularExpression(u".*"_s));
    auto sent = service->sendMessage({u"c1"_s, u"x"_s, MessageType::text, std::nullopt});
    auto opened = service->openDirectConversation(u"u2"_s);
    auto left = service->leaveGroup(u"c1"_s);
    auto marked = service->markRead(u"c1"_s);
    // Checked before any waitFor() runs the event loop: the calls have to finish without
    // suspending. Failure shows as false or as an empty optional, depending on the call.
    QVERIFY(sent.isReady() && opened.isReady() && left.isReady() && marked.isReady());
    QVERIFY(!QCoro::waitFor(std::move(sent)));
    QVERIFY(!QCoro::waitFor(std::move(opened)).has_value());
    QVERIFY(!QCoro::waitFor(std::move(left)));
    QCOMPARE(server->connectionCount(), 0);

    // Also after a disconnect, with a connection that once existed.
    connectAndWait();
    QCoro::waitFor(service->disconnect());
    QVERIFY(!QCoro::waitFor(service->renameGroup(u"c1"_s, u"n"_s)));
    QVERIFY(!QCoro::waitFor(service->safeInvoke(u"Anything"_s, {})).has_value());
    // The refused calls were neither sent nor kept back for the connection made in between.
    QCOMPARE(server->invocations().size(), size_t(0));
}

void TestSignalRService::serverErrorIsLogged_data()
{
    QTest::addColumn<bool>("viaSafeInvoke");
    QTest::newRow("tryInvoke") << false;
    QTest::newRow("safeInvoke") << true;
}

void TestSignalRService::serverErrorIsLogged()
{
    QFETCH(bool, viaSafeInvoke);
    server->answer = [](const boost::json::object &invocation) -> std::optional<QByteArray> {
        // The second argument is the raw JSON text of the extra members in the completion, here an
        // error instead of a result.
        return completion(str(invocation.at("invocationId")), R"("error":"Bạn không phải thành viên")");
    };
    connectAndWait();
    if (viaSafeInvoke) {
        // Matches the complete text, so the method name and the server's non-ASCII error message
        // have to reach the log unchanged.
        QTest::ignoreMessage(
            QtWarningMsg, "Invoke \"OpenDirectConversation\" error: Bạn không phải thành viên");
        QVERIFY(!QCoro::waitFor(service->openDirectConversation(u"u2"_s)).has_value());
    } else {
        QTest::ignoreMessage(QtWarningMsg, "Invoke \"SendMessage\" error: Bạn không phải thành viên");
        QVERIFY(!QCoro::waitFor(service->sendMessage({u"c1"_s, u"x"_s, MessageType::text, std::nullopt})));
    }
    // An error completion ends the call, not the connection.
    QVERIFY(service->isConnected());
}

void TestSignalRService::connectionLostMidCall()
{
    // The hub drops the socket on receiving the call and sends no completion, so the call can end
    // only because the connection was lost.
    server->answer = [this](const boost::json::object &) -> std::optional<QByteArray> {
        server->dropLive();
        return std::nullopt;
    };
    Recorder recorder(*service);
    connectAndWait();
    // The wording of the error is left open, but it must not be empty.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Invoke \"DeleteMessage\" error: .+"_s));
    QVERIFY(!QCoro::waitFor(service->deleteMessage(u"m1"_s, u"c1"_s)));
    // The connection then comes back by itself.
    QTRY_VERIFY(recorder.lines.contains(u"reconnected"_s));
}

void TestSignalRService::sendWhileReconnectingFailsThenWorks()
{
    // With divisor 1 the first retry comes at once and the second after 2000 ms. That gap is the
    // window in which the service is surely between attempts.
    policy = std::make_shared<ScaledForeverPolicy>(1); // real delays: the second attempt waits 2 s
    service->retryPolicyFactory = [this] { return policy; };
    server->answer = [](const boost::json::object &invocation) -> std::optional<QByteArray> {
        return completion(str(invocation.at("invocationId")), {});
    };
    connectAndWait();
    server->refuseConnections = true;
    server->dropLive();
    QTRY_COMPARE(server->connectionCount(), 2); // first attempt, refused
    // Set after the drop, so the check covers the send during the gap and the recovery, not the
    // loss itself.
    QTest::failOnWarning(QRegularExpression(u".*"_s));
    auto sent = service->sendMessage({u"c1"_s, u"x"_s, MessageType::text, std::nullopt});
    QVERIFY(sent.isReady());
    QVERIFY(!QCoro::waitFor(std::move(sent)));
    server->refuseConnections = false;
    // The second attempt is due about 2 s after the first, so the wait is set at 5 s to leave
    // room.
    QTRY_VERIFY_WITH_TIMEOUT(service->isConnected(), 5000);
    QVERIFY(QCoro::waitFor(service->sendMessage({u"c1"_s, u"x"_s, MessageType::text, std::nullopt})));
    // One invocation for two sends: the message refused during the gap is not queued and delivered
    // later.
    QCOMPARE(server->invocations().size(), size_t(1));
}

// The tail is the part of the completion after the invocation id. A conversation counts as present
// when the result is an object with a non-empty id; a numeric id 5 is read as "5".
void TestSignalRService::conversationResults_data()
{
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<QString>("expectedId"); // empty: absent
    QTest::newRow("conversation") << QByteArray(R"("result":{"id":"c5","name":"An"})") << u"c5"_s;
    QTest::newRow("numeric id") << QByteArray(R"("result":{"id":5})") << u"5"_s;
    QTest::newRow("empty id") << QByteArray(R"("result":{"id":"","name":"An"})") << QString();
    QTest::newRow("no result") << QByteArray() << QString();
    QTest::newRow("null result") << QByteArray(R"("result":null)") << QString();
    QTest::newRow("not an object") << QByteArray(R"("result":"c5")") << QString();
}

void TestSignalRService::conversationResults()
{
    QFETCH(QByteArray, tail);
    QFETCH(QString, expectedId);
    // The tail is captured by copy because the hub keeps this handler until cleanup(), after the
    // locals of the test are gone.
    server->answer = [tail](const boost::json::object &invocation) -> std::optional<QByteArray> {
        return completion(str(invocation.at("invocationId")), tail);
    };
    connectAndWait();
    const std::optional<ConversationDto> direct = QCoro::waitFor(service->openDirectConversation(u"u2"_s));
    const std::optional<ConversationDto> group = QCoro::waitFor(service->createGroup(u"G"_s, {u"u2"_s}));
    QCOMPARE(direct.has_value(), !expectedId.isEmpty());
    QCOMPARE(group.has_value(), !expectedId.isEmpty());
    // The checks above make both optionals agree, so testing `direct` is enough before reading
    // `group`.
    if (direct) {
        QCOMPARE(direct->id, expectedId);
        QCOMPARE(group->id, expectedId);
    }
}

// Runs with a QCoreApplication, which supplies the event loop for sockets and timers without
// needing a display.
QTEST_GUILESS_MAIN(TestSignalRService)
#include "tst_signalr_service.moc"
