// SignalRService as the application wires it (with ApiService refreshing tokens) against the
// reference server in this process: the connection lifecycle driven by the server's fault hooks,
// token refresh before the WebSocket opens, and one full round of hub methods and their events.
#include "hub_devserver_fixture.h"
#include "service_recorder.h"

#include "main_app.h"
#include "widgets/app/app_toast.h"

#include <QCoroTask>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <boost/json/parse.hpp>

using namespace Qt::Literals::StringLiterals;

namespace {

// The same path that HubClient appends to the base URL. The server's hooks take it without a
// leading slash, both to count requests and to make them fail.
const QString kHub = u"hubs/chat"_s;

} // namespace

// Qt Test runs init() and cleanup() around every data row, so each row has its own server and its
// own signed-in Alice, and no row sees the counts or connections of another.
class TestSignalRDevServer : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<devserver::DevServer> m_server;
    std::unique_ptr<HubClient> m_alice;

    // Refused upgrades count too. The number belongs to the present server, so a test that
    // replaces m_server starts again from zero.
    int upgrades() const { return m_server->hooks().requestCount(kHub); }
    SignalRService &alice() { return *m_alice->service; }

    // QVERIFY returns only from the function it stands in, here this helper. A caller goes on
    // after a failure, which is why lifecycle() asks currentTestFailed() once the row's action is
    // over.
    void connectAlice()
    {
        QCoro::waitFor(alice().connect());
        QVERIFY(alice().isConnected());
    }

    // Uploads a small text file to a conversation as `client` and returns the attachment.
    AttachmentDto upload(HubClient &client, const QString &conversationId, const QString &fileName)
    {
        QNetworkAccessManager network;
        auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart file;
        file.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("text/plain"));
        file.setHeader(QNetworkRequest::ContentDispositionHeader,
            QByteArray("form-data; name=\"file\"; filename=\"" + fileName.toUtf8() + "\""));
        file.setBody("Ghi chú cuộc họp\n");
        QHttpPart conversation;
        conversation.setHeader(
            QNetworkRequest::ContentDispositionHeader, QByteArray("form-data; name=\"conversationId\""));
        conversation.setBody(conversationId.toUtf8());
        multipart->append(file);
        multipart->append(conversation);
        QNetworkRequest request(QUrl(QString(m_server->baseUrl() + u"api/files/upload"_s)));
        // The upload does not go through ApiService, so it must carry the client's token itself,
        // and an expired one would not be refreshed here.
        request.setRawHeader("Authorization", "Bearer " + client.session.accessToken.toLatin1());
        QNetworkReply *reply = network.post(request, multipart);
        // The network reads the multipart while the request runs, so it has to live as long as the
        // reply. As the reply's child it is deleted together with it.
        multipart->setParent(reply);
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000))
            reply->abort();
        // After an abort the body may be empty or cut short. Nothing fails at this point: whatever
        // does not parse as a JSON object becomes a default AttachmentDto below.
        const QByteArray body = reply->readAll();
        delete reply;
        boost::system::error_code error;
        // With an error code passed in, parse() does not throw on bad input. It returns a null
        // value, which the is_object() test turns away.
        const boost::json::value json =
            boost::json::parse(std::string_view(body.constData(), body.size()), error);
        return json.is_object() ? AttachmentDto::fromJson(json.get_object()) : AttachmentDto();
    }

private Q_SLOTS:
    void init()
    {
        m_server = startDevServer();
        QVERIFY(m_server);
        m_alice = std::make_unique<HubClient>(m_server->baseUrl());
        QVERIFY(m_alice->signIn(u"alice"_s));
        // Signing in has already made requests. Resetting afterwards lets the tests compare exact
        // counts that cover only their own traffic.
        m_server->hooks().resetCounts();
    }

    void cleanup()
    {
        // The client goes while its server still runs. The other way round, it would see a lost
        // connection and begin to reconnect.
        m_alice.reset();
        m_server.reset();
    }

    // This runs before init() has made a server for the row, so the actions take the test object
    // as an argument and touch the server only when lifecycle() calls them.
    void lifecycle_data()
    {
        using Act = std::function<void(TestSignalRDevServer &)>;
        QTest::addColumn<Act>("act");
        QTest::addColumn<QStringList>("expected"); // the service's stream, in order
        QTest::addColumn<int>("upgrades"); // WebSocket upgrades the server saw; -1: not counted
        QTest::addColumn<bool>("startFails"); // a "Start error" was logged
        QTest::addColumn<bool>("connectedAtEnd");

        // The first start reports "connected" alone. A later recovery reports "connected" and then
        // "reconnected", in that order.
        const QStringList back {u"connected"_s, u"disconnected"_s, u"connected"_s, u"reconnected"_s};

        QTest::newRow("first start fails, then the server appears") << Act([](TestSignalRDevServer &t) {
            // Alice's client keeps the URL it was built with, so the new server must listen on the
            // same port.
            const quint16 port = t.m_server->port();
            t.m_server.reset();
            // The fixture's 50 ms would let the retry come too early. One second leaves time to
            // start the server and sign in again, so that the retry carries a token the new server
            // accepts.
            t.alice().startRetryDelayMs = 1000;
            // connect() ends although the start failed, and the retry runs later by itself. The
            // failed attempt reached no server, so the row expects just one upgrade.
            QCoro::waitFor(t.alice().connect());
            QVERIFY(!t.alice().isConnected());
            // A new run of the server signs with a new key: sign in again before the retry.
            t.m_server = startDevServer(port);
            QVERIFY(t.m_server);
            QVERIFY(t.m_alice->signIn(u"alice"_s));
        }) << QStringList {u"connected"_s, u"reconnected"_s} << 1 << true
                                                                    << true;

        QTest::newRow("connection dropped, reconnected after the policy's delays")
            << Act([](TestSignalRDevServer &t) {
                   t.connectAlice();
                   // The failures are queued before the drop, so they meet the reconnect attempts.
                   // One first upgrade, six answered with 503 and one accepted make the 8 this row
                   // expects.
                   t.m_server->hooks().failNext(kHub, 6, 503, "{}");
                   t.m_server->dropHubConnections(false);
                   // Right after the drop the client may still call itself connected. Waiting for
                   // the seventh delay first makes sure that the next check sees the new
                   // connection and not the old one.
                   QTRY_VERIFY(t.m_alice->policy->delaysAnswered.size() >= 7);
                   QTRY_VERIFY(t.alice().isConnected());
                   const std::vector<int> delays = t.m_alice->policy->delaysAnswered;
                   // Six failed attempts and the one that succeeds take seven delays, and the last
                   // value repeats. Together they are 107 s, far beyond what QTRY_VERIFY waits, so
                   // the row can pass only if the real waits are much shorter.
                   QCOMPARE(delays, (std::vector<int> {0, 2000, 5000, 10000, 30000, 30000, 30000}));
               })
            << back << 8 << false << true;

        QTest::newRow("server silent beyond the time-out") << Act([](TestSignalRDevServer &t) {
            t.connectAlice();
            t.m_server->setHubSilent(true);
            // The client gives up after the 1000 ms server time-out set in the fixture. The server
            // must speak again afterwards, or no new handshake would be answered. How many
            // attempts fall into the silent time depends on timing, so the upgrades are not
            // counted.
            QTRY_VERIFY(!t.alice().isConnected());
            t.m_server->setHubSilent(false);
        }) << back << -1 << false << true;

        QTest::newRow("server close without allowReconnect") << Act([](TestSignalRDevServer &t) {
            t.connectAlice();
            // Unlike the row where the connection is simply dropped, this close ends the matter:
            // the stream stops at "disconnected" and no second upgrade follows.
            t.m_server->dropHubConnections(true, false);
        }) << QStringList {u"connected"_s, u"disconnected"_s} << 1
                                                             << false << false;

        QTest::newRow("disconnect during a pending start") << Act([](TestSignalRDevServer &t) {
            t.m_server->setHubSilent(true); // the handshake is never answered
            auto connecting = t.alice().connect();
            // Once the server has counted the upgrade, the client is waiting for the handshake
            // answer. Only then does disconnect() meet a start that is really pending.
            QTRY_COMPARE(t.upgrades(), 1);
            QCoro::waitFor(t.alice().disconnect());
            // The interrupted connect() must still finish, or this wait would not return. The row
            // expects a single "disconnected" and no "Start error", since giving up on request is
            // not a failed start.
            QCoro::waitFor(std::move(connecting));
            t.m_server->setHubSilent(false);
        }) << QStringList {u"disconnected"_s} << 1 << false << false;

        QTest::newRow("disconnect during a scheduled retry") << Act([](TestSignalRDevServer &t) {
            // The delay leaves time to disconnect before the retry is due, yet it is shorter than
            // the 300 ms that lifecycle() waits at the end. A retry that outlived disconnect()
            // would show as a second upgrade.
            t.alice().startRetryDelayMs = 150;
            t.m_server->hooks().failNext(kHub, 1, 503, "{}");
            QCoro::waitFor(t.alice().connect());
            QCoro::waitFor(t.alice().disconnect());
        }) << QStringList {u"disconnected"_s} << 1 << true << false;

        QTest::newRow("connect twice") << Act([](TestSignalRDevServer &t) {
            auto first = t.alice().connect();
            auto second = t.alice().connect();
            // A QCoro task starts running at once, so the first call is already under way. The
            // second must return without waiting for it, and the third finds the connection open.
            // All three together give one upgrade and one "connected".
            QVERIFY(second.isReady());
            QCoro::waitFor(std::move(first));
            QCoro::waitFor(t.alice().connect());
        }) << QStringList {u"connected"_s}
                                       << 1 << false << true;

        QTest::newRow("connect after disconnect keeps listeners") << Act([](TestSignalRDevServer &t) {
            t.connectAlice();
            QCoro::waitFor(t.alice().disconnect());
            t.connectAlice();
            // The recorder subscribed once, before the first connection. Seeing "online u7"
            // exactly once shows that its listeners were neither lost nor doubled by the second
            // connect().
            t.m_server->pushEvent(t.m_alice->session.userId.toLongLong(), u"UserOnline"_s, {u"u7"_s});
        }) << QStringList {u"connected"_s, u"disconnected"_s, u"connected"_s, u"online u7"_s}
                                                                  << 2 << false << true;
    }

    void lifecycle()
    {
        using Act = std::function<void(TestSignalRDevServer &)>;
        QFETCH(Act, act);
        QFETCH(QStringList, expected);
        QFETCH(int, upgrades);
        QFETCH(bool, startFails);
        QFETCH(bool, connectedAtEnd);

        StartErrorCounter startErrors;
        // The recorder must listen before the action runs, or it would miss the first "connected".
        ServiceRecorder recorder(alice());
        act(*this);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(recorder.lines, expected);
        // The server may notice a closed connection a little later than the client, so its count
        // is waited for as well.
        QTRY_COMPARE(m_server->hubConnectionCount(), connectedAtEnd ? 1 : 0);
        // Nothing more happens afterwards: no late retry, no second connection.
        QTest::qWait(300);
        QCOMPARE(recorder.lines, expected);
        QCOMPARE(alice().isConnected(), connectedAtEnd);
        QCOMPARE(m_server->hubConnectionCount(), connectedAtEnd ? 1 : 0);
        if (upgrades >= 0)
            QCOMPARE(this->upgrades(), upgrades);
        // Only the presence of the warning is compared, because the number of failed starts may
        // depend on timing.
        QCOMPARE(startErrors.count() > 0, startFails);
    }

    void expiredTokenRefreshedBeforeTheWebSocketOpens_data()
    {
        QTest::addColumn<bool>("withRestCall");
        QTest::newRow("hub alone") << false;
        QTest::newRow("REST refresh at the same moment is shared") << true;
    }

    void expiredTokenRefreshedBeforeTheWebSocketOpens()
    {
        QFETCH(bool, withRestCall);
        // The server would refuse this token: the upgrade works only if the refresh came first.
        m_alice->session.accessToken = expiredToken(u"alice"_s);
        StartErrorCounter startErrors;
        std::optional<QCoro::Task<QList<ConversationPtr>>> restCall;
        if (withRestCall) {
            // A slow refresh answer keeps the first refresh open while the other caller arrives.
            m_server->hooks().delay(u"api/auth/refresh"_s, 200, 1);
            // The task runs as far as it can before it is first awaited, so the REST call has
            // already met the expired token when connect() asks for a refresh of its own.
            restCall = m_alice->api->getConversations();
        }
        QCoro::waitFor(alice().connect());
        QVERIFY(alice().isConnected());
        if (restCall) {
            QVERIFY(!m_alice->api->isRefreshInFlight());
            QCoro::waitFor(std::move(*restCall)); // throws, failing the test, when it was refused
        }
        QCOMPARE(startErrors.count(), 0);
        // One refresh request in both rows. With the REST call this shows that the second caller
        // waited for the first one's answer and did not send its own.
        QCOMPARE(m_server->hooks().requestCount(u"api/auth/refresh"_s), 1);
        QCOMPARE(upgrades(), 1);
        QVERIFY(!m_alice->session.isAccessTokenExpired());
    }

    // The server starts again on its data while Alice is connected with a token that has not
    // expired. It signs with a new key, as a server may after a key rotation, so it refuses that
    // token on the upgrade (401) though her refresh token still works. The attempt after the
    // refusal comes with a refreshed token; a refused refresh ends the session instead.
    void restartedServerRefusesTheUnexpiredToken_data()
    {
        QTest::addColumn<bool>("refreshRefused");
        QTest::newRow("refresh accepted: back at the next attempt") << false;
        QTest::newRow("refresh refused: the session ends") << true;
    }
    void restartedServerRefusesTheUnexpiredToken()
    {
        QFETCH(bool, refreshRefused);
        QTemporaryDir data;
        QVERIFY(data.isValid());
        // init() made a server without a data directory, which could not be started again with the
        // same users. Both ends are therefore built anew on the temporary directory, the client
        // going first.
        m_alice.reset();
        m_server = startDevServer(0, data.path());
        QVERIFY(m_server);
        m_alice = std::make_unique<HubClient>(m_server->baseUrl());
        QVERIFY(m_alice->signIn(u"alice"_s));
        AppToast toast(nullptr);
        MainApp app(*m_alice->api, alice(), toast);
        QVERIFY(app.replace(MainApp::Route::Home));
        connectAlice();
        const QString oldToken = m_alice->session.accessToken;
        QVERIFY(!m_alice->session.isAccessTokenExpired());
        QSignalSpy expired(m_alice->api.get(), &ApiService::onSessionExpired);
        // Recording begins after the first connection is up, so the streams expected below start
        // with "disconnected".
        ServiceRecorder recorder(alice());

        // The port is read before the old server goes, because the client will look for the new
        // one at the same address.
        const quint16 port = m_server->port();
        m_server.reset();
        m_server = startDevServer(port, data.path());
        QVERIFY(m_server);
        m_server->hooks().setRefuseRefresh(refreshRefused);
        const QString refresh = u"api/auth/refresh"_s;

        if (refreshRefused) {
            // The refused refresh must end the session once. The app then leaves Home for Login
            // and shows its message, and the stored refresh token is gone.
            QTRY_COMPARE(expired.count(), 1);
            QTRY_COMPARE(app.routes(), QList<MainApp::Route> {MainApp::Route::Login});
            QCOMPARE(toast.message(), MainApp::kSessionExpired);
            QVERIFY(m_alice->session.refreshToken.isEmpty());
            // Nothing tries again: only the refused upgrade reached the server.
            QTest::qWait(300);
            QCOMPARE(upgrades(), 1);
            QCOMPARE(m_server->hooks().requestCount(refresh), 1);
            QCOMPARE(expired.count(), 1);
            QVERIFY(!alice().isConnected());
            // One line for the lost connection and one for the end of the session. In the accepted
            // case below there is only the first.
            QCOMPARE(recorder.lines, (QStringList {u"disconnected"_s, u"disconnected"_s}));
            return;
        }

        // The refused upgrade leaves no line of its own: the stream goes straight from the loss to
        // the recovery.
        QTRY_COMPARE(recorder.lines, (QStringList {u"disconnected"_s, u"connected"_s, u"reconnected"_s}));
        QVERIFY(alice().isConnected());
        // One upgrade refused, the next accepted, with one refresh between.
        QCOMPARE(upgrades(), 2);
        QCOMPARE(m_server->hooks().requestCount(refresh), 1);
        QVERIFY(m_alice->session.accessToken != oldToken);
        QCOMPARE(expired.count(), 0);
        QCOMPARE(app.routes(), QList<MainApp::Route> {MainApp::Route::Home});

        // What is said after the restart reaches her.
        HubClient bob(m_server->baseUrl());
        QVERIFY(bob.signIn(u"bob"_s));
        QCoro::waitFor(bob.service->connect());
        const std::optional<ConversationDto> direct =
            QCoro::waitFor(bob.service->openDirectConversation(m_alice->session.userId));
        QVERIFY(direct);
        QVERIFY(QCoro::waitFor(bob.service->sendMessage({direct->id, u"Máy chủ đã chạy lại"_s})));
        // Looks for the line among the others, since Bob's coming online may be recorded as well.
        // The line holds the conversation, the sender, the 0 that the plain text messages here
        // carry, and the text.
        QTRY_VERIFY(recorder.lines.contains(
            u"received %1 %2 0 Máy chủ đã chạy lại"_s.arg(direct->id, bob.session.userId)));
    }

    void eventRound();
};

// Two signed-in users go through every hub method once, each through SignalRService; every event
// each of them receives is compared, parsed, with the table.
void TestSignalRDevServer::eventRound()
{
    // Bob signs in here but connects only in the first step, so that Alice can see him come
    // online. Carol never connects: she is needed only as a user to add to the group.
    HubClient bob(m_server->baseUrl());
    QVERIFY(bob.signIn(u"bob"_s));
    HubClient carol(m_server->baseUrl());
    QVERIFY(carol.signIn(u"carol"_s));
    connectAlice();

    // Ids are known only at run time, so the table writes them as names in braces. The steps add
    // "direct", "group" and "m1" to this map as they go.
    QHash<QString, QString> vars {{u"alice"_s, m_alice->session.userId}, {u"bob"_s, bob.session.userId},
        {u"carol"_s, carol.session.userId}};
    ServiceRecorder aliceSees(alice());
    ServiceRecorder bobSees(*bob.service);
    // With "group" stored as 7, "typing {group} Bob Trần" becomes "typing 7 Bob Trần". A name that
    // is not in the map stays in its braces and so fails the comparison.
    const auto fill = [&vars](QString text) {
        for (auto it = vars.cbegin(); it != vars.cend(); ++it)
            text.replace(QString(u'{' + it.key() + u'}'), it.value());
        return text;
    };
    const auto flag = [](bool ok) { return ok ? u"true"_s : u"false"_s; };
    SignalRService &a = alice();
    SignalRService &b = *bob.service;
    // Stores the id for later steps as a side effect. Without a conversation it stores nothing and
    // returns "absent", which differs from the expected result and ends the test before another
    // step needs the id.
    const auto conversationResult = [&vars](std::optional<ConversationDto> c, const QString &name) {
        if (!c)
            return u"absent"_s;
        vars.insert(name, c->id);
        return QString(u"conversation "_s + c->name);
    };

    // One call and what it must cause: the text it returns, then the lines Alice and Bob receive,
    // in order. A call that returns nothing gives an empty string, and an empty list means that
    // this user must hear nothing.
    struct Step
    {
        QString name;
        std::function<QString()> act;
        QString result;
        QStringList alice;
        QStringList bob;
    };
    // The start of a group notice caused by Alice. Notices carry a 3 in this table, where plain
    // text has 0 and the uploaded file has 2.
    const QString system = u"received {group} {alice} 3 "_s;
    // The member count is appended, so group + u'3' ends in "members=3".
    const QString group = u"added {group} Nhóm dự án members="_s;
    // The order matters, as each step builds on the group and message left by those before it. The
    // group goes from 2 members to 3 with Carol, to 2 without Bob, to 3 when he is added again,
    // and back to 2 when he leaves. The lambdas hold references to the locals above, which outlive
    // the loop that calls them.
    const std::vector<Step> steps {
        {u"Bob comes online"_s,
            [&] {
                QCoro::waitFor(b.connect());
                return flag(b.isConnected());
            },
            u"true"_s, {u"online {bob}"_s}, {u"connected"_s}},
        {u"OpenDirectConversation"_s,
            [&] {
                return conversationResult(
                    QCoro::waitFor(a.openDirectConversation(vars[u"bob"_s])), u"direct"_s);
            },
            u"conversation Bob Trần"_s, {}, {}},
        {u"CreateGroup"_s,
            [&] {
                return conversationResult(
                    QCoro::waitFor(a.createGroup(u"Nhóm dự án"_s, {vars[u"bob"_s]})), u"group"_s);
            },
            u"conversation Nhóm dự án"_s,
            {system + u"đã tạo nhóm Nhóm dự án"_s, u"created {group} Nhóm dự án members=2"_s},
            {system + u"đã tạo nhóm Nhóm dự án"_s, u"created {group} Nhóm dự án members=2"_s}},
        {u"SendMessage"_s,
            [&] {
                // The spaces around the text are sent on purpose: both users must receive "Xin
                // chào" without them.
                const bool sent = QCoro::waitFor(a.sendMessage({vars[u"group"_s], u"  Xin chào  "_s}));
                (void)QTest::qWaitFor([&] { return !aliceSees.lastMessageId.isEmpty(); }, 5000);
                // The call answers only true or false, so the message id is taken from Alice's
                // recorder. The steps that edit, react to, pin, unpin and delete the message use
                // it as {m1}.
                vars.insert(u"m1"_s, aliceSees.lastMessageId);
                return flag(sent);
            },
            u"true"_s, {u"received {group} {alice} 0 Xin chào"_s},
            {u"received {group} {alice} 0 Xin chào"_s}},
        {u"EditMessage"_s,
            [&] {
                return flag(
                    QCoro::waitFor(a.editMessage({vars[u"m1"_s], vars[u"group"_s], u"Chào cả nhà"_s})));
            },
            u"true"_s, {u"edited {group} {alice} 0 Chào cả nhà (edited)"_s},
            {u"edited {group} {alice} 0 Chào cả nhà (edited)"_s}},
        {u"ToggleReaction, first emoji"_s,
            [&] {
                QCoro::waitFor(b.toggleReaction({vars[u"m1"_s], vars[u"group"_s], u"👍"_s}));
                return QString();
            },
            {}, {u"reaction {m1} {group} {bob} 👍 previous="_s},
            {u"reaction {m1} {group} {bob} 👍 previous="_s}},
        {u"ToggleReaction, another emoji"_s,
            [&] {
                // A second emoji from the same user replaces the first: the event names 👍 as the
                // previous one, where the step before had none.
                QCoro::waitFor(b.toggleReaction({vars[u"m1"_s], vars[u"group"_s], u"❤️"_s}));
                return QString();
            },
            {}, {u"reaction {m1} {group} {bob} ❤️ previous=👍"_s},
            {u"reaction {m1} {group} {bob} ❤️ previous=👍"_s}},
        {u"PinMessage"_s, [&] { return flag(QCoro::waitFor(b.pinMessage(vars[u"m1"_s], vars[u"group"_s]))); },
            u"true"_s, {u"pinned {group} [{m1}]"_s}, {u"pinned {group} [{m1}]"_s}},
        {u"UnpinMessage"_s,
            [&] { return flag(QCoro::waitFor(a.unpinMessage(vars[u"m1"_s], vars[u"group"_s]))); }, u"true"_s,
            {u"pinned {group} []"_s}, {u"pinned {group} []"_s}},
        {u"StartTyping"_s,
            [&] {
                // Only Alice hears of it, under Bob's display name. The one who types gets no
                // event, and the same holds when he stops.
                QCoro::waitFor(b.startTyping(vars[u"group"_s]));
                return QString();
            },
            {}, {u"typing {group} Bob Trần"_s}, {}},
        {u"StopTyping"_s,
            [&] {
                QCoro::waitFor(b.stopTyping(vars[u"group"_s]));
                return QString();
            },
            {}, {u"stopped typing {group} Bob Trần"_s}, {}},
        {u"MarkConversationRead"_s,
            [&] {
                QCoro::waitFor(b.markRead(vars[u"group"_s]));
                return QString();
            },
            {}, {}, {}},
        {u"NotifyFileUploaded"_s,
            [&] {
                // The file goes up over REST first, and the hub call then announces it to the
                // group. If the upload failed, the default attachment would not give the expected
                // "ghi-chu.txt" line.
                const AttachmentDto attachment = upload(*m_alice, vars[u"group"_s], u"ghi-chu.txt"_s);
                return flag(QCoro::waitFor(a.notifyFileUploaded(vars[u"group"_s], attachment)));
            },
            u"true"_s, {u"received {group} {alice} 2 ghi-chu.txt"_s},
            {u"received {group} {alice} 2 ghi-chu.txt"_s}},
        {u"AddMemberToGroup"_s,
            [&] { return flag(QCoro::waitFor(a.addMemberToGroup(vars[u"group"_s], vars[u"carol"_s]))); },
            u"true"_s, {system + u"đã thêm Carol Lê vào nhóm"_s, group + u'3'},
            {system + u"đã thêm Carol Lê vào nhóm"_s, group + u'3'}},
        {u"RemoveMemberFromGroup"_s,
            [&] { return flag(QCoro::waitFor(a.removeMemberFromGroup(vars[u"group"_s], vars[u"bob"_s]))); },
            u"true"_s, {system + u"đã xoá Bob Trần khỏi nhóm"_s, group + u'2'},
            {system + u"đã xoá Bob Trần khỏi nhóm"_s, u"removed {group}"_s}},
        {u"AddMemberToGroup again"_s,
            [&] { return flag(QCoro::waitFor(a.addMemberToGroup(vars[u"group"_s], vars[u"bob"_s]))); },
            u"true"_s, {system + u"đã thêm Bob Trần vào nhóm"_s, group + u'3'},
            {system + u"đã thêm Bob Trần vào nhóm"_s, group + u'3'}},
        {u"SetGroupAdmin"_s,
            [&] { return flag(QCoro::waitFor(a.setGroupAdmin(vars[u"group"_s], vars[u"bob"_s]))); },
            u"true"_s, {system + u"đã chỉ định Bob Trần làm quản trị viên"_s, group + u'3'},
            {system + u"đã chỉ định Bob Trần làm quản trị viên"_s, group + u'3'}},
        {u"RenameGroup"_s,
            [&] { return flag(QCoro::waitFor(b.renameGroup(vars[u"group"_s], u"Nhóm mới"_s))); }, u"true"_s,
            {u"received {group} {bob} 3 đã đổi tên nhóm thành Nhóm mới"_s,
                u"added {group} Nhóm mới members=3"_s},
            {u"received {group} {bob} 3 đã đổi tên nhóm thành Nhóm mới"_s,
                u"added {group} Nhóm mới members=3"_s}},
        {u"DeleteMessage"_s,
            [&] { return flag(QCoro::waitFor(a.deleteMessage(vars[u"m1"_s], vars[u"group"_s]))); }, u"true"_s,
            {u"deleted {group} {m1}"_s}, {u"deleted {group} {m1}"_s}},
        {u"LeaveGroup"_s, [&] { return flag(QCoro::waitFor(b.leaveGroup(vars[u"group"_s]))); }, u"true"_s,
            {u"received {group} {bob} 3 đã rời nhóm"_s, u"added {group} Nhóm mới members=2"_s},
            {u"removed {group}"_s}},
        {u"group locked by the server"_s,
            [&] { return flag(m_server->setConversationLocked(vars[u"group"_s].toLongLong(), true)); },
            u"true"_s, {u"lock {group} locked"_s}, {}},
        {u"Bob goes offline"_s,
            [&] {
                QCoro::waitFor(b.disconnect());
                return QString();
            },
            {}, {u"offline {bob}"_s}, {u"disconnected"_s}},
    };

    for (const Step &step : steps) {
        // Cleared before each call, so the lines belong to this step alone. Nothing from the step
        // before can still arrive, because its sentinel came last.
        aliceSees.lines.clear();
        bobSees.lines.clear();
        const QString result = step.act();
        if (QTest::currentTestFailed())
            return;
        // The expected text is filled in only now, after the call, because the call itself may
        // have added the id it refers to.
        QVERIFY2(result == fill(step.result), qPrintable(u"%1 gave %2"_s.arg(step.name, result)));
        QStringList aliceExpected;
        QStringList bobExpected;
        for (const QString &line : step.alice)
            aliceExpected << fill(line);
        for (const QString &line : step.bob)
            bobExpected << fill(line);
        // Each stream gets what it expects, then a sentinel through the server shows that nothing
        // else was on its way.
        QTRY_VERIFY2(aliceSees.lines.size() >= aliceExpected.size(), qPrintable(step.name));
        QTRY_VERIFY2(bobSees.lines.size() >= bobExpected.size(), qPrintable(step.name));
        m_server->pushEvent(vars[u"alice"_s].toLongLong(), u"UserOnline"_s, {u"end"_s});
        QTRY_VERIFY2(aliceSees.lines.contains(u"online end"_s), qPrintable(step.name));
        aliceSees.lines.removeAll(u"online end"_s);
        // Bob is offline after the last step, and a sentinel sent to him then would never arrive.
        if (b.isConnected()) {
            m_server->pushEvent(vars[u"bob"_s].toLongLong(), u"UserOnline"_s, {u"end"_s});
            QTRY_VERIFY2(bobSees.lines.contains(u"online end"_s), qPrintable(step.name));
            bobSees.lines.removeAll(u"online end"_s);
        }
        // The whole list is compared, so a wrong order or an extra line fails as well as a missing
        // one.
        QVERIFY2(aliceSees.lines == aliceExpected,
            qPrintable(u"%1: Alice saw\n  %2"_s.arg(step.name, aliceSees.lines.join(u"\n  "_s))));
        QVERIFY2(bobSees.lines == bobExpected,
            qPrintable(u"%1: Bob saw\n  %2"_s.arg(step.name, bobSees.lines.join(u"\n  "_s))));
    }
    QVERIFY(alice().isConnected());
}

// Gives the tests a QCoreApplication and so an event loop, but no GUI: they run without a display,
// and nothing here may create a QWidget.
QTEST_GUILESS_MAIN(TestSignalRDevServer)
#include "tst_signalr_devserver.moc"
