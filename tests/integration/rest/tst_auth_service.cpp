/*
 * Drives AuthService through sign-in, session restore and logout against a scripted server, and
 * checks the three places that hold the outcome: the session in memory, the secure store with the
 * tokens and the preferences with the identity. Tests that need an unreachable server or other
 * time limits replace the fixture's ApiService, which has to happen before AuthService is given a
 * reference to it. Tokens with a real expiry time are built here, since restoring depends on
 * whether the stored one has run out. WarningCounter makes the otherwise quiet failure of a logout
 * visible.
 */
#include "rest_fixture.h"
#include "services/auth_service.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(TestReply)

namespace {

// A token whose payload carries "exp" (seconds from now) and "username".
QString jwtToken(qint64 expiresIn, const char *user = "an", const char *salt = "")
{
    // Counted from now, so 3600 gives a token valid for an hour and -10 one that ran out ten
    // seconds ago.
    const qint64 exp = QDateTime::currentSecsSinceEpoch() + expiresIn;
    // The JSON is put together by hand, so user and salt must not contain quotes or backslashes.
    // The salt makes two tokens differ that share user and expiry.
    const QByteArray payload = QByteArray("{\"username\":\"") + user +
        "\",\"exp\":" + QByteArray::number(exp) + ",\"s\":\"" + salt + "\"}";
    // Three parts joined by dots, of which just the middle one varies. That part is base64url
    // without padding, the form tokens of this kind use.
    return QString(u"eyJhbGciOiJIUzI1NiJ9."_s +
        QString::fromLatin1(
            payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
        u".c2ln"_s);
}

// Writes straight into the two stores, as an earlier run would have left them. The session object
// is untouched, so what a test later finds there was loaded by the service.
void storeSession(RestFixture &f, const QString &access, const QString &refresh)
{
    f.secure->data.insert(u"accessToken"_s, access);
    f.secure->data.insert(u"refreshToken"_s, refresh);
    f.prefs->data.insert(u"userId"_s, u"u1"_s);
    f.prefs->data.insert(u"displayName"_s, u"Nguyễn Văn An"_s);
    f.prefs->data.insert(u"avatarUrl"_s, u"/avatars/u1.png"_s);
}

// Counts warnings of the "Auth" logger that start with a text.
struct WarningCounter
{
    // A Qt message handler is a plain function without user data, so the count and the previous
    // handler have to be static. Keep one counter alive at a time, as a second would save this
    // handler as its own predecessor.
    static inline int count = 0;
    static inline QtMessageHandler previous = nullptr;
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtWarningMsg && QByteArray(context.category) == "Auth" &&
            message.startsWith(u"Logout error"_s))
            ++count;
        // Passing the message on keeps normal logging and Qt Test's own handling of warnings
        // working.
        previous(type, context, message);
    }
    WarningCounter()
    {
        count = 0;
        previous = qInstallMessageHandler(handler);
    }
    // Runs also when a failed QCOMPARE returns early from the test, so the handler does not stay
    // installed.
    ~WarningCounter() { qInstallMessageHandler(previous); }
};

} // namespace

class TestAuthService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<TestReply>(); }

    void signInFailures_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<TestReply>("reply");
        QTest::addColumn<QString>("expected");

        const TestReply none;
        QTest::newRow("401 with a JSON message")
            << u"login"_s << u"server"_s
            << TestReply::json(401, R"({"message":"Sai tên đăng nhập hoặc mật khẩu"})")
            << u"Sai tên đăng nhập hoặc mật khẩu"_s;
        QTest::newRow("numeric message")
            << u"login"_s << u"server"_s << TestReply::json(400, R"({"message":42})") << u"42"_s;
        // Null does not count as a message, and since the body is JSON it is not shown raw as the
        // plain text of the next row is.
        QTest::newRow("null message, JSON body")
            << u"login"_s << u"server"_s << TestReply::json(400, R"({"message":null,"code":"x"})")
            << u"Đăng nhập thất bại (mã 400)"_s;
        QTest::newRow("plain text") << u"login"_s << u"server"_s
                                    << TestReply::text(403, "Tài khoản đã bị khoá")
                                    << u"Tài khoản đã bị khoá"_s;
        QTest::newRow("500 with an empty body")
            << u"login"_s << u"server"_s << TestReply::empty(500) << u"Đăng nhập thất bại (mã 500)"_s;
        // A refused connection and a missing answer give the same text.
        QTest::newRow("unreachable") << u"login"_s << u"refused"_s << none << AuthService::kUnreachable;
        QTest::newRow("no answer in time")
            << u"login"_s << u"server"_s << TestReply::hanging() << AuthService::kUnreachable;
        QTest::newRow("sso refused") << u"sso"_s << u"server"_s
                                     << TestReply::json(401, R"({"message":"Mã SSO không hợp lệ"})")
                                     << u"Mã SSO không hợp lệ"_s;
        // Status 200 is not enough: an unusable answer fails the sign-in, with the reason added to
        // a fixed prefix.
        QTest::newRow("answer is not an object") << u"login"_s << u"server"_s << TestReply::json(200, "[1]")
                                                 << u"Lỗi không xác định: expected an object, got array"_s;
        // The token would go into every request head as it is.
        QTest::newRow("access token with a line break")
            << u"login"_s << u"server"_s
            << TestReply::json(200, R"({"accessToken":"a1\r\nX-Injected: 1","refreshToken":"r1"})")
            << u"Lỗi không xác định: the access token holds characters a token cannot have"_s;
        // Runs through SSO, so both ways to sign in are held to the token check.
        QTest::newRow("access token with a space")
            << u"sso"_s << u"server"_s << TestReply::json(200, R"({"accessToken":"a 1","refreshToken":"r1"})")
            << u"Lỗi không xác định: the access token holds characters a token cannot have"_s;
    }
    void signInFailures()
    {
        QFETCH(QString, operation);
        QFETCH(QString, mode);
        QFETCH(TestReply, reply);
        QFETCH(QString, expected);

        RestFixture f;
        QUrl base = f.server.baseUrl();
        if (mode == u"refused"_s)
            base.setPort(closedPort());
        f.api = std::make_unique<ApiService>(f.session, base);
        Timeouts quick;
        // Shortens the wait for the hanging reply; the other limits keep their defaults.
        quick.receive = 300ms;
        f.api->setTimeouts(quick);
        f.server.on("POST", u"/api/auth/login"_s, reply);
        f.server.on("POST", u"/api/auth/sso"_s, reply);
        AuthService auth(*f.api);

        const auto [ok, error] = operation == u"sso"_s ? awaitTask(auth.loginWithSso(u"sso-1"_s))
                                                       : awaitTask(auth.login(u"an"_s, u"pw"_s));
        QVERIFY(!ok);
        QCOMPARE(error, expected);
        // A failed sign-in leaves no trace in any of the three places, even when the status was
        // 200 and the token was bad.
        QVERIFY(!f.session.hasAccessToken());
        QVERIFY(f.secure->data.isEmpty());
        QVERIFY(f.prefs->data.isEmpty());
    }

    void signInStoresTheSession_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("expectedBody");
        QTest::newRow("password") << u"login"_s << QByteArray(R"({"username":"  an ","password":" p w "})");
        QTest::newRow("sso") << u"sso"_s << QByteArray(R"({"ssoToken":"sso-1"})");
    }
    void signInStoresTheSession()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, expectedBody);

        RestFixture f;
        // userId is a number here and must be kept as the text 42; avatarUrl is absent.
        const QByteArray answer =
            R"({"accessToken":"a1","refreshToken":"r1","userId":42,"displayName":"Trần Thị Bình"})";
        f.server.on("POST", u"/api/auth/login"_s, TestReply::json(200, answer));
        f.server.on("POST", u"/api/auth/sso"_s, TestReply::json(200, answer));
        AuthService auth(*f.api);

        const auto result = operation == u"sso"_s ? awaitTask(auth.loginWithSso(u"sso-1"_s))
                                                  : awaitTask(auth.login(u"  an "_s, u" p w "_s));
        QCOMPARE(result, AuthService::SignInResult(true, QString()));

        const auto &sent = f.server.requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].body, expectedBody); // as typed, keys in order
        QVERIFY(sent[0].header("content-type").startsWith("application/json"));
        QVERIFY(!sent[0].hasHeader("authorization"));

        QCOMPARE(f.session.accessToken, u"a1"_s);
        QCOMPARE(f.session.userId, u"42"_s);
        QCOMPARE(f.session.avatarUrl, QString()); // missing key: no avatar
        QCOMPARE(f.secure->data.value(u"accessToken"_s), u"a1"_s);
        QCOMPARE(f.secure->data.value(u"refreshToken"_s), u"r1"_s);
        QCOMPARE(f.prefs->data.value(u"displayName"_s), u"Trần Thị Bình"_s);
        // The key is written even without an avatar, which overwrites the address of a user who
        // signed in before.
        QVERIFY(f.prefs->data.contains(u"avatarUrl"_s));
    }

    void restore_data()
    {
        QTest::addColumn<qint64>("expiresIn"); // seconds; 0: nothing stored
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<TestReply>("refreshReply");
        QTest::addColumn<TestReply>("meReply");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<QString>("storedAccess"); // "old", "new" or "" afterwards
        QTest::addColumn<QString>("displayName"); // in the session afterwards

        const TestReply me =
            TestReply::json(200, R"({"userId":"u1","displayName":"An mới","avatarUrl":null})");
        const TestReply unused = TestReply::empty(599);
        const QString stored = u"Nguyễn Văn An"_s;
        QTest::newRow("valid token, identity refreshed")
            << qint64(3600) << true << unused << me << true << u"old"_s << u"An mới"_s;
        QTest::newRow("valid token, me without fields keeps identity")
            << qint64(3600) << true << unused << TestReply::empty(200) << true << u"old"_s << stored;
        // With a token that has not expired, a missing network does not block the start: the
        // stored identity is used.
        QTest::newRow("valid token, unreachable: offline start")
            << qint64(3600) << false << unused << unused << true << u"old"_s << stored;
        // Without a usable token the restore fails, but the stored pair stays for a later attempt,
        // because no server has refused it.
        QTest::newRow("expired token, unreachable: session survives")
            << qint64(-10) << false << unused << unused << false << u"old"_s << stored;
        // NEW is a marker that the test replaces with a real token, as a valid expiry is known
        // only at run time.
        QTest::newRow("expired token, refreshed")
            << qint64(-10) << true
            << TestReply::json(200, "{\"accessToken\":\"NEW\",\"refreshToken\":\"r2\"}") << me << true
            << u"new"_s << u"An mới"_s;
        // Here the server has refused the refresh token, so the stored access token and the
        // identity are dropped, unlike in the unreachable case.
        QTest::newRow("expired token, refresh refused")
            << qint64(-10) << true << TestReply::json(401, "{}") << unused << false << QString() << QString();
        QTest::newRow("me answers 403")
            << qint64(3600) << true << unused << TestReply::empty(403) << false << u"old"_s << stored;
        QTest::newRow("nothing stored")
            << qint64(0) << true << unused << unused << false << QString() << QString();
    }
    void restore()
    {
        QFETCH(qint64, expiresIn);
        QFETCH(bool, reachable);
        QFETCH(TestReply, refreshReply);
        QFETCH(TestReply, meReply);
        QFETCH(bool, expected);
        QFETCH(QString, storedAccess);
        QFETCH(QString, displayName);

        RestFixture f;
        const QString oldToken = jwtToken(expiresIn);
        // The salt is what keeps this apart from the old token in rows where both run 3600
        // seconds.
        const QString newToken = jwtToken(3600, "an", "new");
        if (expiresIn != 0)
            storeSession(f, oldToken, u"r1"_s);
        QUrl base = f.server.baseUrl();
        if (!reachable)
            base.setPort(closedPort());
        f.api = std::make_unique<ApiService>(f.session, base);
        if (refreshReply.body.contains("NEW"))
            refreshReply.body.replace("NEW", newToken.toUtf8());
        f.server.on("POST", u"/api/auth/refresh"_s, refreshReply);
        f.server.on("GET", u"/api/auth/me"_s, meReply);
        AuthService auth(*f.api);

        QCOMPARE(awaitTask(auth.tryRestoreSession()), expected);
        const QString expectedToken = storedAccess == u"old"_s ? oldToken
            : storedAccess == u"new"_s                         ? newToken
                                                               : QString();
        QCOMPARE(f.secure->data.value(u"accessToken"_s), expectedToken);
        QCOMPARE(f.session.displayName, displayName);
        // In these rows the service has spoken to the server. The first request to "api/auth/me"
        // must already carry the expected token, which in the refreshed row proves that the
        // refresh came first.
        if (expected && reachable) {
            QCOMPARE(f.prefs->data.value(u"displayName"_s), displayName);
            QCOMPARE(f.server.requestsTo("GET", u"/api/auth/me"_s).first().header("authorization"),
                QByteArray("Bearer " + expectedToken.toUtf8()));
        }
        if (meReply.body.contains("avatarUrl\":null") && expected)
            QCOMPARE(f.prefs->data.value(u"avatarUrl"_s), QString()); // null clears the stored address
    }

    // A 401 from "api/auth/me" is refreshed and retried like any other request.
    void restoreRefreshesOnUnauthorized()
    {
        RestFixture f;
        // The stored token is valid by its own expiry, so the refresh is set off by the server's
        // 401 and not by the clock.
        storeSession(f, jwtToken(3600), u"r1"_s);
        f.server.on("POST", u"/api/auth/refresh"_s,
            TestReply::json(200, R"({"accessToken":"a2","refreshToken":"r2"})"));
        // Answers by token: the stored one gets 401, a2 gets 200. The retry therefore has to carry
        // the new token, or the restore would fail.
        f.server.on("GET", u"/api/auth/me"_s, [](const RecordedRequest &request) {
            return request.header("authorization") == "Bearer a2" ? TestReply::json(200, R"({"userId":"u1"})")
                                                                  : TestReply::empty(401);
        });
        AuthService auth(*f.api);
        QVERIFY(awaitTask(auth.tryRestoreSession()));
        QCOMPARE(f.server.count("GET", u"/api/auth/me"_s), 2);
        QCOMPARE(f.secure->data.value(u"refreshToken"_s), u"r2"_s);
    }

    // Logout clears the session at once and revokes in the background; a
    // revocation that cannot reach the server is only logged.
    void logout_data()
    {
        QTest::addColumn<bool>("reachable");
        // Another running copy has written a new token pair to the shared secure store while this
        // session still holds the old one.
        QTest::addColumn<bool>("otherCopyRenewed");
        QTest::newRow("server up") << true << false;
        QTest::newRow("other copy renewed the pair") << true << true;
        QTest::newRow("unreachable") << false << false;
    }
    void logout()
    {
        QFETCH(bool, reachable);
        QFETCH(bool, otherCopyRenewed);

        // Declared before the fixture so that it is destroyed after it and covers messages logged
        // during teardown.
        WarningCounter warnings;
        RestFixture f;
        const QString mine = jwtToken(3600, "an", "mine");
        const QString theirs = jwtToken(3600, "an", "theirs");
        f.signIn(mine, u"r1"_s);
        // Changes the secure store alone; the session in memory keeps its own token, which is how
        // the two come to differ.
        if (otherCopyRenewed) {
            f.secure->data.insert(u"accessToken"_s, theirs);
            f.secure->data.insert(u"refreshToken"_s, u"r-theirs"_s);
        }
        QUrl base = f.server.baseUrl();
        if (!reachable)
            base.setPort(closedPort());
        f.api = std::make_unique<ApiService>(f.session, base);
        // The answer is held back, so the local checks below do not depend on the revocation
        // having finished.
        f.server.on("POST", u"/api/auth/logout"_s, TestReply::empty(204).after(100));
        AuthService auth(*f.api);

        awaitTask(auth.logout());
        QVERIFY(!f.session.hasAccessToken());
        QVERIFY(f.secure->data.isEmpty());
        QVERIFY(!f.prefs->data.contains(u"userId"_s));

        if (reachable) {
            QTRY_COMPARE(f.server.count("POST", u"/api/auth/logout"_s), 1);
            const auto revoke = f.server.requests().first();
            // The stored pair wins over the one in memory: after a renewal r-theirs is revoked,
            // with the matching access token in the header.
            QCOMPARE(jsonText(revoke.body, "refreshToken"), otherCopyRenewed ? u"r-theirs"_s : u"r1"_s);
            QCOMPARE(revoke.header("authorization"),
                QByteArray("Bearer " + (otherCopyRenewed ? theirs : mine).toUtf8()));
            // Waiting until no request is open lets a late warning be counted before the check for
            // zero.
            QTRY_COMPARE(f.api->plainClient()->inFlightCount(), 0);
            QCOMPARE(WarningCounter::count, 0);
        } else {
            // The failed connection surfaces as exactly one warning, which may come after logout
            // has returned, hence the wait.
            QTRY_COMPARE(WarningCounter::count, 1);
        }
    }
};

QTEST_GUILESS_MAIN(TestAuthService)
#include "tst_auth_service.moc"
