// The reference server through its wire interface only: raw HTTP with QNetworkAccessManager and a
// bare SignalR peer over QWebSocket, against a server started in this process on a free port.
#include "dev_server.h"
#include "hub_test_client.h"
#include "store.h"
#include "wire_json.h"

#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// One HTTP reply reduced to what the tests compare. A body that is not JSON leaves `json` null,
// and object() and array() then answer empty, so a lookup in a bad answer gives an empty value
// instead of failing by itself.
struct Answer
{
    // Stays 0 when no HTTP status line arrived, for example after a timeout, so a comparison with
    // any real status fails.
    int status = 0;
    QJsonDocument json;
    QJsonObject object() const { return json.object(); }
    QJsonArray array() const { return json.array(); }
};

// What login() keeps of an answer. The access token is held as bytes because it goes unchanged
// into a raw header; the user id stays a string, the form ids have on the wire.
struct Session
{
    QByteArray accessToken;
    QString refreshToken;
    QString userId;
};

// Makes conversations in the store for alice (the first id), bob and carol and gives the ids a
// list is asked for.
using ListSetup = std::function<QList<qint64>(devserver::Store &, const QList<qint64> &people)>;

} // namespace

// Lets QTest carry a ListSetup in a data column and QFETCH read it back. The macro has to stand
// outside every namespace.
Q_DECLARE_METATYPE(ListSetup)

class TestDevServer : public QObject
{
    Q_OBJECT

private:
    // Built anew by init() and destroyed by cleanup() around each test function and each data row,
    // so a test may change users, hooks or conversations without affecting the next one.
    std::unique_ptr<devserver::DevServer> m_server;
    QNetworkAccessManager m_network;
    // The ids come from createUser() in init(). The wire carries them as decimal strings, hence
    // the QString::number() calls in the tests, while the store takes the numbers.
    qint64 m_alice = 0;
    qint64 m_bob = 0;
    qint64 m_carol = 0;

    // The path is appended to the base URL as it is, so callers give it without a leading slash.
    // setQuery() replaces whatever query the string held: query items must come through `query`,
    // not inside `path`. An empty query adds no "?".
    QUrl url(const QString &path, const QUrlQuery &query = {}) const
    {
        QUrl out(QString(m_server->baseUrl() + path));
        out.setQuery(query);
        return out;
    }

    // Sends one request and runs the event loop until the reply has finished, so tests read as
    // straight sequences. With `multipart` given, `method` and `body` are ignored and the request
    // is a POST. The form must be heap-allocated, as the reply takes it over.
    Answer send(const QByteArray &method, const QString &path, const QByteArray &body = {},
        const QByteArray &token = {}, const QUrlQuery &query = {}, QHttpMultiPart *multipart = nullptr)
    {
        QNetworkRequest request(url(path, query));
        // No token means no Authorization header at all, which is how the tests make an anonymous
        // request. An accidentally empty token therefore looks the same as an anonymous call.
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token);
        QNetworkReply *reply = nullptr;
        if (multipart) {
            reply = m_network.post(request, multipart);
            // The form is read while the upload runs, so it has to live as long as the reply. As
            // its child it is deleted together with it.
            multipart->setParent(reply);
        } else {
            // Null and empty differ here: the default `{}` is null and sends no content type,
            // while a body that is empty but not null would still be announced as JSON.
            if (!body.isNull())
                request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
            reply = m_network.sendCustomRequest(request, method, body);
        }
        // After ten seconds the reply is aborted, which finishes it. The caller then gets an
        // ordinary Answer, with status 0 if no status line had come, and its comparison fails
        // instead of the suite hanging.
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000))
            reply->abort();
        Answer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.json = QJsonDocument::fromJson(reply->readAll());
        // The status and the parsed body are copied by now. Deletion waits for the event loop,
        // since the reply may still have events pending.
        reply->deleteLater();
        return answer;
    }

    // The serialized object is never null, even `{}` for an empty one, so send() labels each of
    // these requests as JSON. Bodies that are not objects have to go through send() directly.
    Answer post(const QString &path, const QJsonObject &body, const QByteArray &token = {})
    {
        return send("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), token);
    }

    // Works for all three users because init() gives them the same password. The status is not
    // checked: a refused login gives empty strings, and the failure shows up in the caller's next
    // check. Each call logs in again and so asks for a new session.
    Session login(const QString &username)
    {
        const Answer answer =
            post(u"api/auth/login"_s, {{u"username"_s, username}, {u"password"_s, u"secret-pw"_s}});
        return {answer.object().value(u"accessToken"_s).toString().toLatin1(),
            answer.object().value(u"refreshToken"_s).toString(),
            answer.object().value(u"userId"_s).toString()};
    }

    // Answers null when the handshake fails, so callers must QVERIFY the pointer before they use
    // it. The caller owns the client, and the connection lasts no longer than that pointer.
    std::unique_ptr<HubTestClient> connectHub(const Session &session)
    {
        auto client = std::make_unique<HubTestClient>();
        client->open(url(u"hubs/chat"_s), session.accessToken);
        if (!client->handshake())
            return nullptr;
        return client;
    }

    // The single argument of SendMessage. `replyToMessageId` is sent as an explicit null, not left
    // out, when the message answers no other.
    QJsonObject sendMessageRequest(const QString &conversationId, const QString &content)
    {
        return {{u"conversationId"_s, conversationId}, {u"content"_s, content}, {u"type"_s, 0},
            {u"replyToMessageId"_s, QJsonValue::Null}};
    }

private Q_SLOTS:
    // Runs before each test function and each data row. If a QVERIFY2 here fails, QTest skips the
    // test itself, so no test meets a server that did not start.
    void init()
    {
        devserver::DevServerOptions options;
        // Port 0 lets the system choose a free port, so two servers can run side by side, as
        // requestsNeedAValidTokenAndMembership() does. The tests learn the address from baseUrl().
        options.port = 0;
        options.passwordIterations = 1000; // seconds of PBKDF2 would only slow the suite
        options.testHooks = true;
        // Small enough that a short upload needs more than one chunk: the 1500 bytes of
        // chunkedUploadKeepsOrderAndSize() become 1024 + 476. Changing this value breaks the sizes
        // written in that test.
        options.chunkSize = 1024;
        m_server = std::make_unique<devserver::DevServer>(options);
        QString error;
        QVERIFY2(m_server->start(&error) != 0, qPrintable(error));
        m_alice = m_server->createUser(u"alice"_s, u"secret-pw"_s, u"Alice Nguyễn"_s);
        m_bob = m_server->createUser(u"bob"_s, u"secret-pw"_s, u"Bob Trần"_s);
        m_carol = m_server->createUser(u"carol"_s, u"secret-pw"_s, u"Carol Lê"_s);
    }

    // Runs after a failed test as well. Hub clients are locals of the test functions, so they are
    // already gone when the server is destroyed.
    void cleanup() { m_server.reset(); }

    void loginAnswersTheSessionShape()
    {
        const Answer answer =
            post(u"api/auth/login"_s, {{u"username"_s, u"alice"_s}, {u"password"_s, u"secret-pw"_s}});
        QCOMPARE(answer.status, 200);
        const QJsonObject body = answer.object();
        // isString() also refuses null and missing keys. Alice was created without a picture, so
        // `avatarUrl` has to be a string for a user with none as well.
        for (const auto &key :
            {u"accessToken"_s, u"refreshToken"_s, u"userId"_s, u"displayName"_s, u"avatarUrl"_s})
            QVERIFY2(body.value(key).isString(), qPrintable(key));
        QCOMPARE(body.value(u"displayName"_s).toString(), u"Alice Nguyễn"_s);

        // The access token is a JWT whose payload carries exp (integer seconds) and username.
        const QList<QByteArray> parts = body.value(u"accessToken"_s).toString().toLatin1().split('.');
        // Checked before parts[1] is touched: QCOMPARE leaves the function on a mismatch, so the
        // index below cannot run past the end.
        QCOMPARE(parts.size(), 3);
        const QJsonObject claims =
            QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding)).object();
        QCOMPARE(claims.value(u"username"_s).toString(), u"alice"_s);
        // toInteger() gives 0 for a string or a number with a fraction, so this one comparison
        // demands both that `exp` is a whole number and that it lies in the future.
        QVERIFY(claims.value(u"exp"_s).toInteger() > QDateTime::currentSecsSinceEpoch());

        // Uses the token as a client would, and checks that it stands for the same user the login
        // answer named.
        const Answer me =
            send("GET", u"api/auth/me"_s, {}, body.value(u"accessToken"_s).toString().toLatin1());
        QCOMPARE(me.status, 200);
        QCOMPARE(me.object().value(u"userId"_s).toString(), body.value(u"userId"_s).toString());
    }

    // The rows split by status: 400 for a body that cannot be read as the expected object (cut
    // off, an array, fields missing), 401 for a well-formed request whose password, user or token
    // is not accepted.
    void badRequestsAreRefusedWithAMessage_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("wrong password")
            << u"api/auth/login"_s << QByteArray(R"({"username":"alice","password":"nope"})") << 401;
        QTest::newRow("unknown user")
            << u"api/auth/login"_s << QByteArray(R"({"username":"zed","password":"secret-pw"})") << 401;
        QTest::newRow("malformed json") << u"api/auth/login"_s << QByteArray("{\"username\":") << 400;
        QTest::newRow("array body") << u"api/auth/login"_s << QByteArray("[1,2]") << 400;
        QTest::newRow("missing fields") << u"api/auth/login"_s << QByteArray("{}") << 400;
        QTest::newRow("unknown sso token") << u"api/auth/sso"_s << QByteArray(R"({"ssoToken":"x"})") << 401;
        QTest::newRow("unknown refresh token")
            << u"api/auth/refresh"_s << QByteArray(R"({"refreshToken":"x"})") << 401;
    }

    void badRequestsAreRefusedWithAMessage()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // Goes through send() with raw bytes because post() can only produce valid JSON objects.
        // The message check after it also needs the error body to be a JSON object, as any other
        // body reads as empty.
        const Answer answer = send("POST", path, body);
        QCOMPARE(answer.status, status);
        QVERIFY(!answer.object().value(u"message"_s).toString().isEmpty());
    }

    void refreshTokensRotateAndLogoutRevokes()
    {
        const Session first = login(u"alice"_s);
        const Answer refreshed = post(u"api/auth/refresh"_s, {{u"refreshToken"_s, first.refreshToken}});
        QCOMPARE(refreshed.status, 200);
        const QString second = refreshed.object().value(u"refreshToken"_s).toString();
        // The new token must differ from the one spent. Without that check the replay below would
        // also refuse the session's current token, and the test could not tell rotation from a
        // broken session.
        QVERIFY(!second.isEmpty() && second != first.refreshToken);

        // A used refresh token is dead.
        QCOMPARE(post(u"api/auth/refresh"_s, {{u"refreshToken"_s, first.refreshToken}}).status, 401);
        // The counter takes refused requests too: one refresh that succeeded and one that got 401
        // make 2.
        QCOMPARE(m_server->hooks().requestCount(u"api/auth/refresh"_s), 2);

        const QByteArray access = refreshed.object().value(u"accessToken"_s).toString().toLatin1();
        QCOMPARE(send("GET", u"api/auth/me"_s, {}, access).status, 200);
        QCOMPARE(post(u"api/auth/logout"_s, {{u"refreshToken"_s, second}}, access).status, 204);
        // Logout ends the session: its refresh token and its access tokens are refused.
        QCOMPARE(post(u"api/auth/refresh"_s, {{u"refreshToken"_s, second}}).status, 401);
        // The same access token got 200 just before the logout. The server therefore has to check
        // that the session is still alive, not only the signature and expiry of the token.
        QCOMPARE(send("GET", u"api/auth/me"_s, {}, access).status, 401);
    }

    void requestsNeedAValidTokenAndMembership()
    {
        const Session alice = login(u"alice"_s);
        const Session bob = login(u"bob"_s);
        QCOMPARE(send("GET", u"api/conversations"_s).status, 401);
        QCOMPARE(send("GET", u"api/conversations"_s, {}, "not.a.token").status, 401);

        // A token signed by another server run (another key) is worthless here.
        devserver::DevServerOptions otherOptions;
        // A second server beside m_server, also on a port of its own. It gets a user named alice
        // too, so the foreign token carries a username that exists here and only its origin sets
        // it apart.
        otherOptions.port = 0;
        otherOptions.passwordIterations = 1000;
        devserver::DevServer other(otherOptions);
        QVERIFY(other.start() != 0);
        other.createUser(u"alice"_s, u"secret-pw"_s, u"Alice"_s);
        // Written out by hand because send() and post() build their URLs from m_server and cannot
        // reach the other server.
        QNetworkRequest foreignLogin(QUrl(QString(other.baseUrl() + u"api/auth/login"_s)));
        foreignLogin.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        QNetworkReply *reply = m_network.post(foreignLogin, R"({"username":"alice","password":"secret-pw"})");
        QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000));
        const QByteArray foreign =
            QJsonDocument::fromJson(reply->readAll()).object().value(u"accessToken"_s).toString().toLatin1();
        reply->deleteLater();
        // Needed for the next check to mean anything: with an empty token send() would leave out
        // the header, and the 401 would come from an anonymous request.
        QVERIFY(!foreign.isEmpty());
        QCOMPARE(send("GET", u"api/conversations"_s, {}, foreign).status, 401);

        // Bob's direct conversation with Carol is not Alice's business, over REST or the hub.
        auto bobHub = connectHub(bob);
        QVERIFY(bobHub);
        const QJsonObject direct =
            bobHub->completion(bobHub->invoke(u"OpenDirectConversation"_s, {QString::number(m_carol)}))
                .value(u"result"_s)
                .toObject();
        const QString conversationId = direct.value(u"id"_s).toString();
        QVERIFY(!conversationId.isEmpty());
        // An outsider gets 404, the answer for a conversation that is not there, instead of a 403
        // that would confirm it exists.
        QCOMPARE(send("GET", QString(u"api/conversations/"_s + conversationId + u"/messages"_s), {},
                     alice.accessToken)
                     .status,
            404);
        // The same path answers 200 for Bob, so Alice's 404 comes from membership and not from a
        // wrong URL.
        QCOMPARE(send("GET", QString(u"api/conversations/"_s + conversationId + u"/messages"_s), {},
                     bob.accessToken)
                     .status,
            200);
        auto aliceHub = connectHub(alice);
        QVERIFY(aliceHub);
        const QJsonObject refused = aliceHub->completion(
            aliceHub->invoke(u"SendMessage"_s, {sendMessageRequest(conversationId, u"xin chào"_s)}));
        // The hub reports a refusal inside the completion, in `error`. If that key were missing,
        // the lookup would give an empty string and the check would fail.
        QVERIFY(!refused.value(u"error"_s).toString().isEmpty());
    }

    void hubRefusesUpgradesWithoutAValidToken()
    {
        HubTestClient anonymous;
        anonymous.open(url(u"hubs/chat"_s), {});
        // A refused upgrade appears to the client as a handshake that never succeeds, so
        // handshake() returning false is the whole check, here and for the forged token.
        QVERIFY(!anonymous.handshake());
        HubTestClient forged;
        forged.open(url(u"hubs/chat"_s), "eyJhbGciOiJub25lIn0.eyJzdWIiOiIxIn0.");
        QVERIFY(!forged.handshake());
        // Browser-style clients put the token in the query string.
        HubTestClient browser;
        browser.open(url(u"hubs/chat"_s), login(u"alice"_s).accessToken, true);
        QVERIFY(browser.handshake());
    }

    void messagesReachEveryMemberWithTheSenderToo()
    {
        auto alice = connectHub(login(u"alice"_s));
        auto bob = connectHub(login(u"bob"_s));
        QVERIFY(alice && bob);
        // Depends on the order of the two connections above: Alice is already there when Bob
        // arrives, so his coming online is announced to her.
        QCOMPARE(alice->event(u"UserOnline"_s).at(0).toString(), QString::number(m_bob));

        const QJsonObject direct =
            alice->completion(alice->invoke(u"OpenDirectConversation"_s, {QString::number(m_bob)}))
                .value(u"result"_s)
                .toObject();
        // A direct conversation is named after the other side, so Alice reads Bob's display name
        // although she passed only his id.
        QCOMPARE(direct.value(u"name"_s).toString(), u"Bob Trần"_s);
        const QString cid = direct.value(u"id"_s).toString();

        // Two records in one WebSocket message, the second split across two messages.
        const auto record = [&](const QString &id, const QString &text) {
            // Built by hand and not with invoke(), because the test must decide how the bytes are
            // spread over WebSocket messages and choose the ids it waits for. Type 1 is an
            // invocation in the SignalR JSON protocol, and the 0x1e character ends each record.
            const QJsonObject invocation {{u"type"_s, 1}, {u"invocationId"_s, id},
                {u"target"_s, u"SendMessage"_s},
                {u"arguments"_s, QJsonArray {sendMessageRequest(cid, text)}}};
            return QString(
                QString::fromUtf8(QJsonDocument(invocation).toJson(QJsonDocument::Compact)) + u'\x1e');
        };
        const QString second = record(u"b2"_s, u"thứ hai"_s);
        // QJsonObject writes its keys sorted, so the ten characters that ride along are
        // `{"argument`, cut inside the key `arguments`. The server has to run the finished first
        // record at once and keep this tail until the next message completes it.
        alice->sendRaw(QString(record(u"b1"_s, u"thứ nhất"_s) + second.left(10)));
        alice->sendRaw(second.mid(10));
        QVERIFY(alice->completion(u"b1"_s).contains(u"result"_s));
        QVERIFY(alice->completion(u"b2"_s).contains(u"result"_s));

        // The search starts at record 0, so this is the first message Bob was sent, which also
        // shows that b1 was handled before b2.
        const QJsonObject first = bob->event(u"ReceiveMessage"_s).at(0).toObject();
        QCOMPARE(first.value(u"content"_s).toString(), u"thứ nhất"_s);
        QCOMPARE(first.value(u"senderId"_s).toString(), QString::number(m_alice));
        QVERIFY(first.value(u"sentAt"_s).toString().endsWith(u'Z'));
        // The filter steps over the first message, which Alice receives as well, and waits for the
        // second. The event has one argument, the message itself.
        QCOMPARE(alice
                     ->event(u"ReceiveMessage"_s,
                         [](const QJsonArray &a) {
                             return a.at(0).toObject().value(u"content"_s).toString() == u"thứ hai"_s;
                         })
                     .size(),
            1);

        // A malformed record is dropped and the connection stays usable.
        alice->sendRaw(u"{not json\x1e"_s);
        // Sent after the broken record on the same socket, so an answer proves the server read on
        // past it. Only the presence of the id is checked, so any completion will do.
        QVERIFY(
            alice->completion(alice->invoke(u"MarkConversationRead"_s, {cid})).contains(u"invocationId"_s));
        QVERIFY(alice->isConnected());
        // An unknown method answers an error completion.
        QVERIFY(alice->completion(alice->invoke(u"NoSuchMethod"_s, {})).contains(u"error"_s));

        // History pages: newest first, "before" continues below the oldest message seen.
        for (int i = 0; i < 3; ++i)
            alice->completion(alice->invoke(u"SendMessage"_s, {sendMessageRequest(cid, QString::number(i))}));
        // The conversation now holds, oldest first, "thứ nhất", "thứ hai", "0", "1", "2"; each
        // send above waits for its completion, which fixes that order. A page of three is
        // therefore "2", "1", "0".
        const QUrlQuery firstPageQuery {{u"pageSize"_s, u"3"_s}};
        const QString messagesPath = QString(u"api/conversations/"_s + cid + u"/messages"_s);
        const QJsonArray page =
            send("GET", messagesPath, {}, login(u"bob"_s).accessToken, firstPageQuery).array();
        QCOMPARE(page.size(), 3);
        QCOMPARE(page.at(0).toObject().value(u"content"_s).toString(), u"2"_s);
        QUrlQuery olderQuery {{u"pageSize"_s, u"3"_s}};
        // The last entry of the page, "0", is the oldest one seen, and its `sentAt` becomes the
        // limit. The limit is exclusive: "0" must not come back.
        olderQuery.addQueryItem(u"before"_s, page.at(2).toObject().value(u"sentAt"_s).toString());
        const QJsonArray older =
            send("GET", messagesPath, {}, login(u"bob"_s).accessToken, olderQuery).array();
        // Three were asked for but only "thứ hai" and "thứ nhất" are left, so the last page is
        // short.
        QCOMPARE(older.size(), 2);
        QCOMPARE(older.at(0).toObject().value(u"content"_s).toString(), u"thứ hai"_s);
    }

    void groupRulesHold()
    {
        auto alice = connectHub(login(u"alice"_s));
        auto bob = connectHub(login(u"bob"_s));
        auto carol = connectHub(login(u"carol"_s));
        QVERIFY(alice && bob && carol);
        // Only Bob is listed. The caller becomes a member and administrator without being named,
        // which is why adding Carol later makes three participants.
        const QJsonObject request {
            {u"groupName"_s, u"Nhóm A"_s}, {u"memberIds"_s, QJsonArray {QString::number(m_bob)}}};
        const QJsonObject group =
            alice->completion(alice->invoke(u"CreateGroup"_s, {request})).value(u"result"_s).toObject();
        const QString gid = group.value(u"id"_s).toString();
        QCOMPARE(bob->event(u"ConversationCreated"_s).at(0).toObject().value(u"id"_s).toString(), gid);

        // Only administrators manage the group.
        QVERIFY(bob->completion(bob->invoke(u"RenameGroup"_s, {gid, u"Đổi"_s})).contains(u"error"_s));
        QVERIFY(bob->completion(bob->invoke(u"AddMemberToGroup"_s, {gid, QString::number(m_carol)}))
                    .contains(u"error"_s));
        // The very request Bob was refused succeeds for Alice, so the refusal came from his role
        // and not from the arguments.
        QVERIFY(!alice->completion(alice->invoke(u"AddMemberToGroup"_s, {gid, QString::number(m_carol)}))
                     .contains(u"error"_s));
        QCOMPARE(
            carol->event(u"AddedToConversation"_s).at(0).toObject().value(u"participants"_s).toArray().size(),
            3);

        // Edits and deletes only by the sender.
        const QString messageId =
            alice->completion(alice->invoke(u"SendMessage"_s, {sendMessageRequest(gid, u"của Alice"_s)}))
                .value(u"result"_s)
                .toString();
        const QJsonObject edit {
            {u"messageId"_s, messageId}, {u"conversationId"_s, gid}, {u"newContent"_s, u"sửa"_s}};
        // Bob is a member of the group and can see the message, so what refuses him here and in
        // the delete below is that Alice sent it.
        QVERIFY(bob->completion(bob->invoke(u"EditMessage"_s, {edit})).contains(u"error"_s));
        QVERIFY(bob->completion(bob->invoke(u"DeleteMessage"_s, {messageId, gid})).contains(u"error"_s));

        QVERIFY(!alice->completion(alice->invoke(u"RemoveMemberFromGroup"_s, {gid, QString::number(m_carol)}))
                     .contains(u"error"_s));
        // Carol is no longer a member when this reaches her. Its first argument is the bare
        // conversation id, not a conversation object as in AddedToConversation.
        QCOMPARE(carol->event(u"RemovedFromConversation"_s).at(0).toString(), gid);

        // The last administrator leaving hands the group to the longest-standing member.
        QVERIFY(!alice->completion(alice->invoke(u"LeaveGroup"_s, {gid})).contains(u"error"_s));
        // With Carol removed and Alice gone, Bob is the only participant left. The filter passes
        // over any AddedToConversation record from a time when the group was larger.
        const QJsonArray updated = bob->event(u"AddedToConversation"_s, [](const QJsonArray &a) {
            return a.at(0).toObject().value(u"participants"_s).toArray().size() == 1;
        });
        QVERIFY(updated.at(0)
                    .toObject()
                    .value(u"participants"_s)
                    .toArray()
                    .at(0)
                    .toObject()
                    .value(u"isAdmin"_s)
                    .toBool());

        // A locked group is read-only.
        QVERIFY(m_server->setConversationLocked(gid.toLongLong(), true));
        const QJsonArray lock = bob->event(u"ConversationLockChanged"_s);
        QCOMPARE(lock.at(0).toString(), gid);
        // Compared as a QJsonValue so that only a real JSON boolean matches; 1 or "true" would
        // fail.
        QCOMPARE(lock.at(1), QJsonValue(true));
        // Bob became administrator a moment ago, so this also shows that the lock holds for
        // administrators.
        QVERIFY(bob->completion(bob->invoke(u"SendMessage"_s, {sendMessageRequest(gid, u"x"_s)}))
                    .contains(u"error"_s));
    }

    void faultHooksShapeAnswersAndConnections()
    {
        const Session alice = login(u"alice"_s);
        // Takes effect for exactly two requests to this path: the first two get 503, and the
        // third, otherwise identical, reaches the normal handler and gets 200.
        m_server->hooks().failNext(u"api/conversations"_s, 2, 503, R"({"message":"bận"})");
        QCOMPARE(send("GET", u"api/conversations"_s, {}, alice.accessToken).status, 503);
        QCOMPARE(send("GET", u"api/conversations"_s, {}, alice.accessToken).status, 503);
        QCOMPARE(send("GET", u"api/conversations"_s, {}, alice.accessToken).status, 200);

        // The same hooks over REST, and the refused refresh.
        QCOMPARE(post(u"api/_test/refuse-refresh"_s, {{u"refuse"_s, true}}).status, 204);
        // The refresh token is fresh and unused, so the 401 can only come from the hook. The
        // refused request still counts, which gives the 1 below.
        QCOMPARE(post(u"api/auth/refresh"_s, {{u"refreshToken"_s, alice.refreshToken}}).status, 401);
        const QJsonObject counts = send("GET", u"api/_test/counts"_s).object();
        QCOMPARE(counts.value(u"api/auth/refresh"_s).toInt(), 1);

        auto hub = connectHub(alice);
        QVERIFY(hub);
        // Puts an event on the hub by a plain HTTP request. `delivered` is 1 because Alice has one
        // open connection, and the one-element argument array arrives with its size unchanged.
        const Answer pushed = post(u"api/_test/hub/push"_s,
            {{u"userId"_s, QString::number(m_alice)}, {u"target"_s, u"UserTyping"_s},
                {u"arguments"_s, QJsonArray {u"c1"_s}}});
        QCOMPARE(pushed.object().value(u"delivered"_s).toInt(), 1);
        QCOMPARE(hub->event(u"UserTyping"_s).size(), 1);

        // With both flags true the client is sent a Close record, type 7 in the SignalR JSON
        // protocol, that allows it to reconnect, before the connection ends.
        m_server->dropHubConnections(true, true);
        QVERIFY(hub->waitDisconnected());
        // Read only once the socket is closed, when no further record can arrive and the last one
        // is the Close. The list cannot be empty, as the UserTyping event is already in it.
        const QJsonObject close = hub->records().constLast();
        QCOMPARE(close.value(u"type"_s).toInt(), 7);
        QCOMPARE(close.value(u"allowReconnect"_s), QJsonValue(true));
    }

    // The list of conversations is written straight out from a few statements for the whole
    // list; it must be the very bytes of the objects built one conversation at a time.
    void conversationListIsTheBytesOfOneAtATime_data()
    {
        using devserver::ConversationKind;
        using devserver::MessageKind;
        using devserver::MessageRow;
        using devserver::Store;
        QTest::addColumn<ListSetup>("setup");
        // Creates a conversation with a fixed creation time that has milliseconds. The first id in
        // `members` gets the third addMember() argument as true, so the order of that list
        // matters.
        const auto make = [](Store &store, ConversationKind kind, const QString &name,
                              const QList<qint64> &members) {
            devserver::ConversationRow row;
            row.type = kind;
            row.name = name;
            row.createdMs = 1'700'000'000'123;
            const qint64 id = store.createConversation(row);
            for (qint64 user : members)
                store.addMember(id, user, user == members.first());
            return id;
        };
        // Inserts a message and returns its id, which the rows need for replies, reactions and
        // deletion. A `replyTo` of 0 stands for no reply. No attachment is set, so rows with a
        // real file fill a MessageRow themselves.
        const auto say = [](Store &store, qint64 conversation, qint64 sender, const QString &text,
                             qint64 replyTo = 0, MessageKind type = MessageKind::Text) {
            MessageRow row;
            row.conversationId = conversation;
            row.senderId = sender;
            row.content = text;
            row.type = type;
            row.replyToId = replyTo;
            return store.insertMessage(row);
        };
        // The setups run later, after this function has returned, so they capture `make` and `say`
        // by value; a capture by reference would dangle. In each of them p[0] is Alice, p[1] Bob
        // and p[2] Carol.
        QTest::newRow("direct, named after the other side, with avatars")
            << ListSetup([=](Store &store, const QList<qint64> &p) {
                   store.setAvatar(p[1], u"files/av/b.png"_s);
                   const qint64 id = make(store, ConversationKind::Direct, {}, {p[0], p[1]});
                   say(store, id, p[1], u"chào"_s);
                   return QList<qint64> {id};
               });
        QTest::newRow("group without messages, locked, with a picture")
            << ListSetup([=](Store &store, const QList<qint64> &p) {
                   // Filled by hand because make() sets neither a picture nor the lock. The flag
                   // goes to the second member added, and Bob stays outside, although the test
                   // also reads the list as Bob.
                   devserver::ConversationRow row;
                   row.type = ConversationKind::Group;
                   row.name = u"Khoá"_s;
                   row.avatarPath = u"files/g/1.jpg"_s;
                   row.isLocked = true;
                   const qint64 id = store.createConversation(row);
                   store.addMember(id, p[0], false);
                   store.addMember(id, p[2], true);
                   return QList<qint64> {id};
               });
        QTest::newRow("replies: to a message, to a deleted one, to one that is gone")
            << ListSetup([=](Store &store, const QList<qint64> &p) {
                   // Three groups, each with a reply as its newest message: in A to a message that
                   // exists, in B to one deleted before the reply is written, in C to the id
                   // 987654, which was never inserted.
                   const qint64 a = make(store, ConversationKind::Group, u"A"_s, p);
                   const qint64 first = say(store, a, p[1], u"gốc"_s);
                   say(store, a, p[2], u"trả lời"_s, first);
                   const qint64 b = make(store, ConversationKind::Group, u"B"_s, p);
                   const qint64 gone = say(store, b, p[1], u"sẽ xoá"_s);
                   store.deleteMessage(gone);
                   say(store, b, p[0], u"trả lời cái đã xoá"_s, gone);
                   const qint64 c = make(store, ConversationKind::Group, u"C"_s, p);
                   say(store, c, p[1], u"trả lời cái không có"_s, 987654);
                   return QList<qint64> {a, b, c};
               });
        QTest::newRow("last message deleted, with its reactions and file gone")
            << ListSetup([=](Store &store, const QList<qint64> &p) {
                   const qint64 id = make(store, ConversationKind::Group, u"D"_s, p);
                   // Of kind File but without an attachment id, since say() sets none. The
                   // reaction is added before the deletion, so there is something for the deletion
                   // to hide.
                   const qint64 m = say(store, id, p[1], u"xoá tôi"_s, 0, MessageKind::File);
                   store.setReaction(m, p[0], u"👍"_s);
                   store.deleteMessage(m);
                   return QList<qint64> {id};
               });
        QTest::newRow("a file, and reactions in the order first used, the reader's among them")
            << ListSetup([=](Store &store, const QList<qint64> &p) {
                   const qint64 id = make(store, ConversationKind::Group, u"E"_s, p);
                   devserver::AttachmentRow file;
                   file.id = u"att-1"_s;
                   file.fileName = u"báo cáo \"quý\".pdf"_s;
                   file.contentType = u"application/pdf"_s;
                   // Larger than the 4,294,967,295 that fits in 32 bits, so a size cut down on the
                   // way to the text would show. The quotes in the file name need escaping too.
                   file.sizeBytes = 5'000'000'000;
                   file.conversationId = id;
                   store.insertAttachment(file);
                   MessageRow row;
                   row.conversationId = id;
                   row.senderId = p[1];
                   row.type = MessageKind::File;
                   row.attachmentId = file.id;
                   const qint64 m = store.insertMessage(row);
                   // The heart is used first and again last, with the thumb between. By first use
                   // the heart comes before the thumb and has two users. Each of the three readers
                   // is among the users of one of them.
                   store.setReaction(m, p[2], u"❤️"_s);
                   store.setReaction(m, p[1], u"👍"_s);
                   store.setReaction(m, p[0], u"❤️"_s);
                   return QList<qint64> {id};
               });
        QTest::newRow("texts that need escapes") << ListSetup([=](Store &store, const QList<qint64> &p) {
            const qint64 id =
                make(store, ConversationKind::Group, u"tab\there \"quoted\" back\\slash / </script>"_s, p);
            // Mixes control characters with and without a short escape, a character outside the
            // basic plane, and U+007F and U+2028, which JSON allows unescaped. The hand-written
            // text has to make the same choice as Qt for each of them.
            say(store, id, p[1], u"line\nnext\r\u0001\u001f\u007f \b\f 😀 \u2028 Nguyễn Đức"_s);
            return QList<qint64> {id};
        });
        QTest::newRow("unread counts skip own, system and deleted messages")
            << ListSetup([=](Store &store, const QList<qint64> &p) {
                   // Counting by the rule in the row's name since the last markRead(): Alice has
                   // "1", "2" and "3" unread, Bob has Alice's message and "2", and Carol, who
                   // marks the group read just before the end, has only "3".
                   const qint64 id = make(store, ConversationKind::Group, u"F"_s, p);
                   say(store, id, p[1], u"1"_s);
                   say(store, id, p[0], u"của tôi"_s);
                   say(store, id, p[2], u"hệ thống"_s, 0, MessageKind::System);
                   store.deleteMessage(say(store, id, p[2], u"xoá"_s));
                   say(store, id, p[2], u"2"_s);
                   store.markRead(id, p[2]);
                   say(store, id, p[1], u"3"_s);
                   return QList<qint64> {id};
               });
        QTest::newRow("ids that match nothing, twice the same, one where the reader is no member")
            << ListSetup([=](Store &store, const QList<qint64> &p) {
                   const qint64 mine = make(store, ConversationKind::Group, u"G"_s, {p[0], p[1]});
                   say(store, mine, p[1], u"x"_s);
                   const qint64 others = make(store, ConversationKind::Group, u"H"_s, {p[1], p[2]});
                   say(store, others, p[1], u"y"_s);
                   // The comparison loop drops 424242, which has no row, but keeps `others` even
                   // for Alice and writes `mine` twice, since it never looks at membership or
                   // repeats. The list writer must do the same, in this order.
                   return QList<qint64> {424242, others, mine, mine};
               });
    }

    void conversationListIsTheBytesOfOneAtATime()
    {
        QFETCH(ListSetup, setup);
        devserver::Store &store = m_server->store();
        const QList<qint64> people {m_alice, m_bob, m_carol};
        // Works on the store of the running server directly, without HTTP or the hub, so a row can
        // create states such as a reply to a missing message.
        const QList<qint64> asked = setup(store, people);
        const devserver::WireJson json(store);
        // The same ids are read as each person, because the name of a direct conversation, the
        // unread count and the reader's own reactions depend on who is looking.
        for (qint64 reader : people) {
            const devserver::Viewer viewer {reader, m_server->baseUrl()};
            // Two lists are compared: the ids the row asks for, and those the store says this
            // reader can see. If the second is empty, the expected text is `[]`.
            for (const QList<qint64> &ids : {asked, store.visibleConversationIds(reader)}) {
                QJsonArray oneAtATime;
                for (qint64 id : ids) {
                    if (const auto row = store.conversation(id))
                        oneAtATime.append(json.conversation(*row, viewer));
                }
                // Compares bytes, not parsed JSON: the writer has to match Qt's compact form down
                // to the sorted key order of QJsonObject, the escapes and the absence of spaces.
                QCOMPARE(json.conversationList(ids, viewer),
                    QJsonDocument(oneAtATime).toJson(QJsonDocument::Compact));
            }
        }
    }

    // Dates are written by hand for speed: the same text as Qt's ISO format with milliseconds.
    void datesReadAsQtWritesThem_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::newRow("the epoch") << qint64(0);
        // Must read 1969-12-31T23:59:59.999Z. Plain integer division rounds towards zero and would
        // put -1 in the day of the epoch, so this row demands rounding down.
        QTest::newRow("a millisecond before it") << qint64(-1);
        QTest::newRow("a day in 2024 with milliseconds") << qint64(1'717'230'600'123);
        QTest::newRow("a leap day")
            << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999), Qt::UTC).toMSecsSinceEpoch();
        // The year has to be padded to four digits, as 0001.
        QTest::newRow("long ago") << QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        QTest::newRow("the last four-digit year")
            << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC).toMSecsSinceEpoch();
        // Qt's ISO format has no text for years outside 0 to 9999 and gives an empty string.
        // isoUtc() has to do the same here and in the row for the year -5.
        QTest::newRow("past it") << QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        QTest::newRow("before year one")
            << QDateTime(QDate(-5, 6, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
    }

    void datesReadAsQtWritesThem()
    {
        QFETCH(qint64, ms);
        QCOMPARE(
            devserver::isoUtc(ms), QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs));
        // The way back, with one fixed time whatever the row: 2024-06-01T08:30:00.123Z must parse
        // to the same number, milliseconds included.
        QCOMPARE(devserver::parseIsoUtc(devserver::isoUtc(1'717'230'600'123)),
            std::optional<qint64>(1'717'230'600'123));
    }

    void chunkedUploadKeepsOrderAndSize()
    {
        const Session alice = login(u"alice"_s);
        auto hub = connectHub(alice);
        QVERIFY(hub);
        const QString cid =
            hub->completion(hub->invoke(u"OpenDirectConversation"_s, {QString::number(m_bob)}))
                .value(u"result"_s)
                .toObject()
                .value(u"id"_s)
                .toString();
        // 1500 bytes at 1024 a chunk need two chunks, 1024 and 476 bytes. The answer names the
        // chunk size, so a client cuts the file by what the server says.
        const Answer init = post(u"api/files/upload/init"_s,
            {{u"conversationId"_s, cid}, {u"fileName"_s, u"a.bin"_s},
                {u"contentType"_s, u"application/octet-stream"_s}, {u"fileSize"_s, 1500}},
            alice.accessToken);
        QCOMPARE(init.object().value(u"chunkSize"_s).toInt(), 1024);
        const QString uploadId = init.object().value(u"uploadId"_s).toString();
        // Builds a new form for each call because send() hands it to the reply, which deletes it.
        // The data part is appended before the id and the index, so the server cannot count on
        // knowing the upload when the bytes begin.
        const auto chunk = [&](int index, const QByteArray &bytes) {
            auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
            QHttpPart data;
            data.setHeader(QNetworkRequest::ContentDispositionHeader,
                QByteArray(R"(form-data; name="chunk"; filename="chunk.bin")"));
            data.setBody(bytes);
            QHttpPart idPart;
            idPart.setHeader(
                QNetworkRequest::ContentDispositionHeader, QByteArray(R"(form-data; name="uploadId")"));
            idPart.setBody(uploadId.toLatin1());
            QHttpPart indexPart;
            indexPart.setHeader(
                QNetworkRequest::ContentDispositionHeader, QByteArray(R"(form-data; name="chunkIndex")"));
            indexPart.setBody(QByteArray::number(index));
            form->append(data);
            form->append(idPart);
            form->append(indexPart);
            return send("POST", u"api/files/upload/chunk"_s, {}, alice.accessToken, {}, form).status;
        };
        // Index 1 arrives while 0 is still expected. The refusal must leave the upload as it was,
        // as the next line starts it properly with chunk 0.
        QCOMPARE(chunk(1, QByteArray(476, 'b')), 409); // out of order
        QCOMPARE(chunk(0, QByteArray(1024, 'a')), 200);
        // Only 1024 of the 1500 announced bytes are there. Completing too early is refused but
        // must not discard the upload: the missing chunk is accepted right after.
        QCOMPARE(
            post(u"api/files/upload/complete"_s, {{u"uploadId"_s, uploadId}}, alice.accessToken).status, 400);
        QCOMPARE(chunk(1, QByteArray(476, 'b')), 200);
        const Answer done =
            post(u"api/files/upload/complete"_s, {{u"uploadId"_s, uploadId}}, alice.accessToken);
        QCOMPARE(done.status, 200);
        QCOMPARE(done.object().value(u"sizeBytes"_s).toInteger(), 1500);

        // The `url` in the answer is absolute, so it is used without url(), and it is fetched with
        // no Authorization header.
        QNetworkReply *file = m_network.get(QNetworkRequest(QUrl(done.object().value(u"url"_s).toString())));
        QVERIFY(QTest::qWaitFor([file] { return file->isFinished(); }, 10000));
        // The two chunks are filled with different letters, so swapped, repeated or lost chunks
        // would change the content and not just its length.
        QCOMPARE(file->readAll(), QByteArray(QByteArray(1024, 'a') + QByteArray(476, 'b')));
        file->deleteLater();
    }
};

// Runs the tests under a QCoreApplication: the network classes need an event loop, but no display
// is required.
QTEST_GUILESS_MAIN(TestDevServer)
#include "tst_devserver.moc"
