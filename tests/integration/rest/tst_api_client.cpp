/*
 * Runs ApiService against a scripted loopback server and compares what callers get with what the
 * server recorded. Most tests build a RestFixture, set replies per method and path, start a
 * request and wait for its coroutine, then inspect the session, the stores and the recorded
 * requests. The first half covers the handling of a 401: refreshing the token pair, sharing that
 * refresh among callers, and retrying a request once. The second half covers how failures become
 * texts, how response bodies are decoded, and which TLS servers are accepted. Replies and timeouts
 * have to be set before the request that depends on them starts.
 */
#include "rest_fixture.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// Lets TestReply be a column type in the data tables below. It has to stand at global scope, ahead
// of the first use as a metatype.
Q_DECLARE_METATYPE(TestReply)

namespace {

// The text a caller supplies for its own operation. Where a status code is reported it is
// appended, as in "Lỗi tải dữ liệu (mã 401)".
const QString kFallback = u"Lỗi tải dữ liệu"_s;
// The path as the server records it, with a leading slash. Requests name it as "api/items",
// relative to the base URL.
const QString kItems = u"/api/items"_s;
const QString kRefresh = u"/api/auth/refresh"_s;

// One authenticated GET; "ok:<i>" with the echoed index, or the error text.
QCoro::Task<QString> fetchItem(ApiService &api, int i)
{
    // The index travels in the query and comes back in the body, so a caller that was handed
    // another caller's response would show a wrong number.
    HttpRequest request;
    request.path = u"api/items"_s;
    request.query = {{u"i"_s, QString::number(i)}};
    try {
        const HttpResponse response = co_await api.sendAuthenticated(std::move(request), kFallback);
        // A body that is not an object, or one without "i", gives "ok:?". That still counts as a
        // success but matches no expected index.
        const auto *object = response.object();
        const auto *echoed = object ? object->if_contains("i") : nullptr;
        co_return u"ok:"_s + (echoed ? QString::fromStdString(boost::json::serialize(*echoed)) : u"?"_s);
    } catch (const ApiException &error) {
        co_return error.message();
    }
}

// Data answers 200 only to "Bearer <accepted>", 401 to anything else.
void serveItems(TestHttpServer &server, const QByteArray &acceptedToken)
{
    // The handler runs later, while requests are being served, so it keeps its own copy of the
    // token.
    server.on("GET", kItems, [acceptedToken](const RecordedRequest &request) {
        // An empty accepted token means that nobody is let in. Without the first test, a header
        // with nothing after "Bearer " could count as a match.
        if (!acceptedToken.isEmpty() && request.header("authorization") == "Bearer " + acceptedToken)
            return TestReply::json(
                200, QByteArray("{\"i\":" + request.query.queryItemValue(u"i"_s).toUtf8() + '}'));
        return TestReply::json(401, R"({"message":"token expired"})");
    });
}

// Turns the outcome into a text that can be compared. The task is taken by value, so it lives in
// this coroutine's frame until it finishes, and an exception that is not an ApiException passes
// through to the test.
QCoro::Task<QString> messageOf(QCoro::Task<HttpResponse> task)
{
    try {
        co_await std::move(task);
        co_return u"<success>"_s;
    } catch (const ApiException &error) {
        co_return error.message();
    }
}

} // namespace

// Tests that talk to a server make their own, on a fresh port and with empty stores, so recorded
// requests and saved tokens do not carry over from one test to the next.
class TestApiClient : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<TestReply>(); }

    // Twenty requests meet a 401 together. Whatever the refresh answers, the
    // server sees one refresh at a time and each caller gets one outcome.
    void unauthorizedStorm_data()
    {
        QTest::addColumn<TestReply>("refreshReply");
        QTest::addColumn<bool>("newTokenAccepted");
        QTest::addColumn<QString>("expected"); // per caller; "ok" for the retried response
        // False means that the refresh was refused and the tokens and the stored user must be
        // gone. No answer at all is not a refusal and keeps them.
        QTest::addColumn<bool>("sessionKept");
        QTest::addColumn<int>("expiredEvents");
        QTest::addColumn<int>("itemRequests"); // -1: each sent once, some retried

        const QByteArray pair = R"({"accessToken":"new","refreshToken":"r2"})";
        const QString unauthorized = kFallback + u" (mã 401)"_s;
        // Every 401 arrives while the refresh is pending, so all callers wait for it.
        QTest::newRow("refresh succeeds")
            << TestReply::json(200, pair).after(150) << true << u"ok"_s << true << 0 << 40;
        // The refresh itself worked, so the new pair stays and no expiry is reported although the
        // retry fails. The 40 requests are 20 first attempts and 20 retries, and the second 401
        // must not start another refresh.
        QTest::newRow("retry refused again")
            << TestReply::json(200, pair).after(150) << false << unauthorized << true << 0 << 40;
        // Waiters fail with their first 401; a 401 that comes in after the
        // refusal is retried once (with no token) and fails again.
        QTest::newRow("refresh refused") << TestReply::json(401, R"({"message":"invalid"})").after(150)
                                         << true << unauthorized << false << 1 << -1;
        // A 200 without an access token is worth nothing to the session, so the expected outcome
        // is the same as for a refusal: tokens cleared and one event.
        QTest::newRow("refresh without access token")
            << TestReply::json(200, R"({"refreshToken":"r2"})").after(150) << true << unauthorized << false
            << 1 << -1;
        // No answer: nothing cleared, no event, waiters fail with their 401.
        QTest::newRow("refresh dropped")
            << TestReply::dropped().after(150) << true << unauthorized << true << 0 << 20;
        // The server holds the request open, and the receive timeout set in the test ends it. No
        // retry follows, so the count stays at the 20 first attempts.
        QTest::newRow("refresh times out") << TestReply::hanging() << true << unauthorized << true << 0 << 20;
    }
    void unauthorizedStorm()
    {
        QFETCH(TestReply, refreshReply);
        QFETCH(bool, newTokenAccepted);
        QFETCH(QString, expected);
        QFETCH(bool, sessionKept);
        QFETCH(int, expiredEvents);
        QFETCH(int, itemRequests);

        RestFixture f;
        f.signIn(u"old"_s, u"r1"_s);
        Timeouts quick;
        // The limit is for the plain client, which carries the refresh. It is longer than the 150
        // ms delay of the answered rows, so those still succeed, and short enough to end the
        // hanging row quickly.
        quick.receive = 300ms;
        f.api->plainClient()->timeouts = quick;
        serveItems(f.server, newTokenAccepted ? "new" : "");
        f.server.on("POST", kRefresh, refreshReply);
        QSignalSpy expired(f.api.get(), &ApiService::onSessionExpired);

        constexpr int callers = 20;
        // A QCoro task starts running when it is created, so the loop launches all twenty requests
        // before the first one is awaited. That is what makes their 401s overlap.
        std::vector<QCoro::Task<QString>> calls;
        for (int i = 0; i < callers; ++i)
            calls.push_back(fetchItem(*f.api, i));
        for (int i = 0; i < callers; ++i) {
            const QString result = awaitTask(std::move(calls[size_t(i)]));
            // Success is checked per caller: call 7 must get "ok:7", so the retries keep their own
            // query and the responses are not mixed up.
            QCOMPARE(result, expected == u"ok"_s ? u"ok:%1"_s.arg(i) : expected);
        }

        const auto refreshes = f.server.requestsTo("POST", kRefresh);
        if (refreshReply.drop)
            QVERIFY(!refreshes.isEmpty()); // Qt may resend a request whose connection dropped
        else
            QCOMPARE(refreshes.size(), 1);
        QCOMPARE(jsonText(refreshes.first().body, "refreshToken"), u"r1"_s);
        QVERIFY(!refreshes.first().hasHeader("authorization")); // refresh goes on the plain client
        // Once all callers are done, no refresh may be left marked as running, or a later 401
        // would wait for one that has already ended.
        QVERIFY(!f.api->isRefreshInFlight());
        // Twenty callers share a single failure, so the expiry is reported once and not once for
        // each of them.
        QCOMPARE(expired.size(), expiredEvents);

        // Each request was sent once with the old token and retried at most once.
        const auto items = f.server.requestsTo("GET", kItems);
        // Retries carry the new token or none, so counting "Bearer old" separates first attempts
        // from retries.
        int first = 0;
        for (const auto &request : items) {
            if (request.header("authorization") == "Bearer old")
                ++first;
        }
        QCOMPARE(first, callers);
        // Where the number of retries depends on timing, a range is checked: between 20 requests,
        // with no retry, and 40, with one for each caller.
        if (itemRequests >= 0)
            QCOMPARE(int(items.size()), itemRequests);
        else
            QVERIFY(items.size() >= callers && items.size() <= 2 * callers);

        // Memory and both stores are checked, because a session cleared in memory alone would come
        // back from storage at the next start.
        if (sessionKept) {
            QVERIFY(f.session.hasAccessToken());
            QVERIFY(!f.secure->data.value(u"refreshToken"_s).isEmpty());
            QVERIFY(f.prefs->data.contains(u"userId"_s));
        } else {
            QVERIFY(!f.session.hasAccessToken());
            QVERIFY(f.secure->data.isEmpty());
            QVERIFY(!f.prefs->data.contains(u"userId"_s));
        }
        // Picks the rows whose refresh delivered a full pair: the first through its "ok", the
        // second because its new token is not accepted. In the other rows "new" was never handed
        // out.
        if (expected == u"ok"_s || !newTokenAccepted) {
            QCOMPARE(f.session.accessToken, u"new"_s);
            QCOMPARE(f.secure->data.value(u"refreshToken"_s), u"r2"_s);
        }
    }

    // A refreshed pair without "refreshToken" leaves none, so the next
    // refresh gives up without asking the server.
    void refreshWithoutNewRefreshToken()
    {
        RestFixture f;
        f.signIn(u"old"_s, u"r1"_s);
        f.server.on("POST", kRefresh, TestReply::json(200, R"({"accessToken":"new"})"));
        // True means that the pair was renewed. The false of the second call means that renewal is
        // not possible, and the request count of one shows that it was decided locally.
        QCOMPARE(awaitTask(f.api->refreshToken()), std::optional<bool>(true));
        QCOMPARE(f.session.refreshToken, QString());
        QCOMPARE(awaitTask(f.api->refreshToken()), std::optional<bool>(false));
        QCOMPARE(f.server.count("POST", kRefresh), 1);
    }

    // A refresh answer whose token could break a request head is a refusal:
    // the session ends and the token is never sent.
    void refreshWithMalformedToken()
    {
        RestFixture f;
        f.signIn(u"old"_s, u"r1"_s);
        // Inside the raw string \r\n is still a JSON escape. The parser turns it into a real
        // carriage return and line feed, so the decoded token contains a line break.
        f.server.on("POST", kRefresh, TestReply::json(200, R"({"accessToken":"new\r\nX-Injected: 1"})"));
        serveItems(f.server, "new");
        // The item request meets a 401 with the old token, which sets off the refresh. Its answer
        // is unusable, so the caller must end with an error.
        QVERIFY(!awaitTask(fetchItem(*f.api, 1)).startsWith(u"ok:"_s));
        QCOMPARE(f.server.count("POST", kRefresh), 1);
        QVERIFY(!f.session.hasAccessToken());
        // Looks through each recorded request, the refresh and any retry included, so even a part
        // of the refused token in the header would be noticed.
        for (const RecordedRequest &request : f.server.requests())
            QVERIFY(!request.header("authorization").contains("new"));
    }

    // Another running copy renewed the pair: it is adopted instead of
    // spending the refresh token again.
    void refreshAdoptsTokensOfOtherCopy()
    {
        // Builds a token of three parts joined by dots, the middle one being base64url JSON. Both
        // tokens name the same user, and "n" merely makes them differ.
        auto token = [](const char *name, const char *user) -> QString {
            const QByteArray payload = QByteArray("{\"username\":\"") + user + "\",\"n\":\"" + name + "\"}";
            return u"h."_s +
                QString::fromLatin1(
                    payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
                u".s"_s;
        };
        RestFixture f;
        f.signIn(token("old", "an"), u"r1"_s);
        // Written straight into the secure store, past the session, which still holds the old pair
        // in memory. This is the state after another process has saved its tokens.
        f.secure->data.insert(u"accessToken"_s, token("theirs", "an"));
        f.secure->data.insert(u"refreshToken"_s, u"r-theirs"_s);
        const QByteArray theirs = token("theirs", "an").toUtf8();
        f.server.on("GET", kItems, [theirs](const RecordedRequest &request) {
            return request.header("authorization") == "Bearer " + theirs ? TestReply::json(200, "{\"i\":1}")
                                                                         : TestReply::empty(401);
        });

        QCOMPARE(awaitTask(fetchItem(*f.api, 1)), u"ok:1"_s);
        // No refresh handler is registered and none is needed: the stored token differs from the
        // one that failed, so the retry can use it at once.
        QCOMPARE(f.server.count("POST", kRefresh), 0);
        // The refresh token is adopted along with the access token, so the next renewal does not
        // spend the outdated "r1".
        QCOMPARE(f.session.refreshToken, u"r-theirs"_s);
    }

    // No token held: no refresh; one retry with "Bearer " and nothing after it.
    void unauthorizedWithoutToken()
    {
        RestFixture f;
        f.server.on("GET", kItems, TestReply::empty(401).after(0));
        QCOMPARE(awaitTask(fetchItem(*f.api, 1)), kFallback + u" (mã 401)"_s);
        const auto items = f.server.requestsTo("GET", kItems);
        // The retry still takes place although there is nothing to refresh with, which makes two
        // requests and no more.
        QCOMPARE(items.size(), 2);
        QVERIFY(!items[0].hasHeader("authorization"));
        // Trimmed because the value ends in a space when no token follows, and that space may or
        // may not survive on the wire.
        QCOMPARE(items[1].header("authorization").trimmed(), QByteArray("Bearer"));
        QCOMPARE(f.server.count("POST", kRefresh), 0);
    }

    // A multipart request that meets a 401 goes out again byte for byte, its
    // file re-read from its source, and reports its send progress.
    void multipartRetryKeepsBody()
    {
        RestFixture f;
        f.signIn(u"old"_s, u"r1"_s);
        f.server.on("POST", kRefresh, TestReply::json(200, R"({"accessToken":"new","refreshToken":"r2"})"));
        f.server.on("POST", u"/api/files/upload"_s, [](const RecordedRequest &request) {
            return request.header("authorization") == "Bearer new" ? TestReply::json(200, R"({"id":"a1"})")
                                                                   : TestReply::empty(401);
        });

        // The array starts uninitialized and is then filled completely. The fixed seed gives the
        // same bytes in each run, so a failure can be repeated.
        QByteArray fileBytes(300'000, Qt::Uninitialized);
        QRandomGenerator generator(7);
        for (char &c : fileBytes)
            c = char(generator.bounded(256));
        int opened = 0;
        auto body = std::make_shared<MultipartBody>();
        // The body stores a function that opens the file, not an open device. A device that has
        // been read is at its end, so the retry needs a new one, and the counter shows that it was
        // asked for twice.
        body->addFile(u"file"_s, u"báo cáo \"quý\".bin"_s, "application/octet-stream", [&] {
            ++opened;
            auto buffer = std::make_unique<QBuffer>();
            buffer->setData(fileBytes);
            buffer->open(QIODevice::ReadOnly);
            return std::unique_ptr<QIODevice>(std::move(buffer));
        });
        body->addField(u"conversationId"_s, u"c-42"_s);

        HttpRequest request;
        request.method = "POST";
        request.path = u"api/files/upload"_s;
        // The body is shared and read-only, so both sends can use it without copying the file or
        // altering the parts.
        request.body = std::shared_ptr<const MultipartBody>(body);
        QList<std::pair<qint64, qint64>> progress;
        request.onSendProgress = [&](qint64 sent, qint64 total) { progress.append({sent, total}); };

        const HttpResponse response = awaitTask(f.api->sendAuthenticated(std::move(request), kFallback));
        QCOMPARE(response.status, 200);

        const auto uploads = f.server.requestsTo("POST", u"/api/files/upload"_s);
        QCOMPARE(uploads.size(), 2);
        QCOMPARE(opened, 2);
        QCOMPARE(uploads[0].header("authorization"), QByteArray("Bearer old"));
        QCOMPARE(uploads[1].header("authorization"), QByteArray("Bearer new"));
        // Equal bytes together with an equal content type mean that the boundary is the same too,
        // so the retry is not a newly assembled form.
        QCOMPARE(uploads[1].body, uploads[0].body);
        QCOMPARE(uploads[1].header("content-type"), uploads[0].header("content-type"));
        for (const auto &upload : uploads) {
            QVERIFY(!upload.multipartMalformed);
            QCOMPARE(upload.parts.size(), 2);
            QCOMPARE(upload.parts[0].name, QByteArray("file"));
            // Quotes would end the quoted file name in the part header, so they are expected as
            // %22, while the Vietnamese letters arrive as UTF-8.
            QCOMPARE(QString::fromUtf8(upload.parts[0].fileName), u"báo cáo %22quý%22.bin"_s);
            QCOMPARE(upload.parts[0].contentType, QByteArray("application/octet-stream"));
            QVERIFY(upload.parts[0].body == fileBytes);
            QCOMPARE(upload.parts[1].name, QByteArray("conversationId"));
            // A plain field must come without a file name, since that is what tells a form value
            // from an uploaded file.
            QVERIFY(!upload.parts[1].hasFileName);
            QCOMPARE(upload.parts[1].body, QByteArray("c-42"));
        }
        QVERIFY(!progress.isEmpty());
        // The last report has to show the whole body of the retry as sent, with sent equal to
        // total. The size counts the boundaries and part headers as well as the file.
        QCOMPARE(progress.last().first, qint64(uploads[1].body.size()));
        QCOMPARE(progress.last().second, qint64(uploads[1].body.size()));
    }

    // Every failure becomes one fixed text.
    void toApiException_data()
    {
        // The mode decides where the request goes and when the service is disposed. The reply
        // matters only in modes that use the scripted server.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<TestReply>("reply");
        QTest::addColumn<QString>("expected");

        const TestReply none;
        QTest::newRow("plain-text 400")
            << u"server"_s << TestReply::text(400, "Tên nhóm không hợp lệ") << u"Tên nhóm không hợp lệ"_s;
        // A JSON object is not shown to the user even when it has a "message". Plain text above
        // and a bare JSON string below are taken as texts meant for the user.
        QTest::newRow("JSON 400") << u"server"_s
                                  << TestReply::json(400, R"({"message":"Tên nhóm không hợp lệ"})")
                                  << kFallback + u" (mã 400)"_s;
        QTest::newRow("JSON string 409")
            << u"server"_s << TestReply::json(409, R"("Tên nhóm đã tồn tại")") << u"Tên nhóm đã tồn tại"_s;
        // An empty string has nothing to show, so it falls back to the operation's text with the
        // status code.
        QTest::newRow("empty JSON string 409")
            << u"server"_s << TestReply::json(409, R"("")") << kFallback + u" (mã 409)"_s;
        QTest::newRow("500 empty body") << u"server"_s << TestReply::empty(500) << kFallback + u" (mã 500)"_s;
        QTest::newRow("404 empty JSON body")
            << u"server"_s << TestReply::json(404, "") << kFallback + u" (mã 404)"_s;
        QTest::newRow("403 malformed JSON body")
            << u"server"_s << TestReply::json(403, "{\"message\":") << kFallback + u" (mã 403)"_s;
        // The status was a success, so there is no error code to report and the fallback stands
        // alone, unlike the malformed 403 above.
        QTest::newRow("200 malformed JSON body") << u"server"_s << TestReply::json(200, "[1,") << kFallback;
        QTest::newRow("receive timeout")
            << u"server"_s << TestReply::hanging() << ApiService::kTimeoutMessage;
        QTest::newRow("connect timeout (TLS handshake never answered)")
            << u"silent"_s << none << ApiService::kTimeoutMessage;
        QTest::newRow("connection refused") << u"refused"_s << none << ApiService::kConnectionMessage;
        QTest::newRow("connection dropped") << u"server"_s << TestReply::dropped() << kFallback;
        QTest::newRow("cancelled by dispose") << u"dispose"_s << TestReply::hanging() << kFallback;
        QTest::newRow("after dispose") << u"disposed"_s << TestReply::json(200, "{}") << kFallback;
    }
    void toApiException()
    {
        QFETCH(QString, mode);
        QFETCH(TestReply, reply);
        QFETCH(QString, expected);

        RestFixture f;
        f.server.on("GET", kItems, reply);
        // Must stay alive until the request has ended. It is started in one mode only and
        // otherwise just sits idle.
        QTcpServer silent; // accepts connections and never says a word
        QUrl base = f.server.baseUrl();
        if (mode == u"refused"_s) {
            base.setPort(closedPort());
        } else if (mode == u"silent"_s) {
            QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
            // The https scheme matters here: the TCP connection opens, but the client then waits
            // for a handshake that does not come, and the connect limit ends it. Over plain http
            // the receive limit would be tested instead.
            base = QUrl(u"https://127.0.0.1:%1/"_s.arg(silent.serverPort()));
        }
        // Replaces the fixture's service, because the base URL is known only now. The limits below
        // are set before the request is started.
        f.api = std::make_unique<ApiService>(f.session, base);
        Timeouts quick;
        quick.connect = 300ms;
        quick.receive = 300ms;
        f.api->setTimeouts(quick);
        if (mode == u"disposed"_s)
            f.api->dispose();

        HttpRequest request;
        request.path = u"api/items"_s;
        // The request is already under way when this returns, which allows it to be cancelled
        // before it is awaited.
        auto pending = messageOf(f.api->sendAuthenticated(std::move(request), kFallback));
        if (mode == u"dispose"_s) {
            // Waits until the server has seen the request, so that dispose() interrupts one in
            // flight. Without the wait, this row could turn into the "after dispose" case.
            QTRY_COMPARE(f.server.count("GET", kItems), 1);
            f.api->dispose();
        }
        QCOMPARE(awaitTask(std::move(pending)), expected);
    }

    // A JSON body is parsed whatever the letter case and parameters of its
    // type; any other type is text, and an empty JSON body is no value.
    void responseBodies_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("kind");

        QTest::newRow("json") << QByteArray("application/json") << QByteArray("{\"a\":1}") << u"json"_s;
        QTest::newRow("json charset")
            << QByteArray("Application/JSON; charset=utf-8") << QByteArray("[]") << u"json"_s;
        QTest::newRow("text/json") << QByteArray("text/json") << QByteArray("5") << u"json"_s;
        // A "+json" suffix counts as JSON as well, whereas "application/jsonp" in the last row
        // does not, so a mere prefix match would be wrong.
        QTest::newRow("problem+json")
            << QByteArray("application/problem+json") << QByteArray("{}") << u"json"_s;
        QTest::newRow("empty json") << QByteArray("application/json") << QByteArray() << u"none"_s;
        QTest::newRow("plain text") << QByteArray("text/plain") << QByteArray("Lỗi") << u"text"_s;
        // The bytes would parse as JSON, but without a declared type they stay text: the header
        // decides and the content is not examined.
        QTest::newRow("no type") << QByteArray() << QByteArray("{\"a\":1}") << u"text"_s;
        QTest::newRow("jsonp is not json") << QByteArray("application/jsonp") << QByteArray("x") << u"text"_s;
    }
    void responseBodies()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, kind);
        // Decoding is a plain function of the type and the bytes, so these rows need neither
        // server nor session.
        const ResponseBody body = http_body::decode(contentType, bytes);
        // The body holds one of several alternatives. Whatever is neither a JSON value nor a
        // string is reported as "none", which is what the empty JSON row expects.
        const QString actual = std::holds_alternative<boost::json::value>(body) ? u"json"_s
            : std::holds_alternative<QString>(body)                             ? u"text"_s
                                                                                : u"none"_s;
        QCOMPARE(actual, kind);
        if (kind == u"text"_s)
            QCOMPARE(std::get<QString>(body), QString::fromUtf8(bytes));
    }

    // getList: an array, an empty body as an empty array, anything else a
    // conversion error rather than an ApiException.
    void getList()
    {
        RestFixture f;
        f.server.on("GET", u"/api/a"_s, TestReply::json(200, R"([{"id":1},{"id":2}])"));
        f.server.on("GET", u"/api/b"_s, TestReply::empty(200));
        f.server.on("GET", u"/api/c"_s, TestReply::json(200, R"({"id":1})"));
        // The text "[]" would be a valid empty array, but it arrives as plain text and so must not
        // be accepted as a list.
        f.server.on("GET", u"/api/d"_s, TestReply::text(200, "[]"));

        QCOMPARE(awaitTask(f.api->getList(u"api/a"_s, kFallback)).size(), size_t(2));
        QCOMPARE(awaitTask(f.api->getList(u"api/b"_s, kFallback)).size(), size_t(0));
        for (const QString &path : {u"api/c"_s, u"api/d"_s}) {
            bool conversionError = false;
            // The ApiException handler comes first and fails the test, so the flag is set by other
            // standard exceptions alone. If nothing is thrown, the flag stays false and the check
            // below fails.
            try {
                awaitTask(f.api->getList(path, kFallback));
            } catch (const ApiException &) {
                QFAIL("a wrong body is not a transport failure");
            } catch (const std::exception &) {
                conversionError = true;
            }
            QVERIFY(conversionError);
        }
    }

    // The client talks TLS to a server it trusts, and refuses one it does not
    // trust with the operation's plain fallback text.
    void tls()
    {
        const TestCertificate trusted = TestCertificate::make();
        QVERIFY2(trusted.error.isEmpty(), qPrintable(trusted.error));
        // Made in the same way as the first certificate, so the one difference between the two
        // servers is which of them is trusted.
        const TestCertificate stranger = TestCertificate::make();
        QVERIFY2(stranger.error.isEmpty(), qPrintable(stranger.error));

        // Held in a named variable so that the trust lasts to the end of the test, and set up
        // before either client connects.
        const TrustedTestRoot trust(trusted.certificate);

        RestFixture f;
        // Each round has its own server and service, so a connection that was accepted in the
        // first cannot be reused in the second. The fixture lends only its session.
        for (const TestCertificate *certificate : {&trusted, &stranger}) {
            TestHttpServer server;
            QVERIFY(server.listenTls(certificate->certificate, certificate->key));
            server.on("GET", kItems, TestReply::json(200, R"({"i":7})"));
            // A TLS client compares the certificate with the host name in the URL, so the server
            // is addressed by name here.
            ApiService api(f.session, server.baseUrl(u"localhost"_s));
            if (certificate == &trusted) {
                QCOMPARE(awaitTask(fetchItem(api, 7)), u"ok:7"_s);
                QCOMPARE(server.count("GET", kItems), 1);
            } else {
                QCOMPARE(awaitTask(fetchItem(api, 7)), kFallback);
                // The handshake fails before any HTTP is sent, so the request, with its headers,
                // does not reach the server that was refused.
                QCOMPARE(server.count("GET", kItems), 0);
            }
        }
    }
};

// Nothing here needs a window or a clipboard, so a core application is enough. Its event loop
// drives the sockets, the timers and the coroutines.
QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_api_client.moc"
