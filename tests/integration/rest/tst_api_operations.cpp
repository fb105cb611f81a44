/*
 * Runs REST operations of ApiService against a scripted test server and checks both what is sent
 * and what comes back. A table row names an operation; runOperation calls it with fixed arguments
 * and flattens the answer into text, and failureOf wraps that call to turn an exception into text
 * too, so one test body can compare results and failures as strings. The server must be given its
 * reply before the call, and its record of requests is read afterwards. A last table checks the
 * time format of the paging argument without a server.
 */
#include "rest_fixture.h"

#include <QTimeZone>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

// Lets a TestReply travel in a QVariant, which is how table columns are stored. The macro
// specialises a Qt template, so it has to stay outside the unnamed namespace.
Q_DECLARE_METATYPE(TestReply)

namespace {

// 2024-05-01 15:30:00.123 at +07:00, i.e. 08:30:00.123 UTC.
QDateTime sampleInstant()
{
    return QDateTime(QDate(2024, 5, 1), QTime(15, 30, 0, 123), QTimeZone(7 * 3600));
}

QString joined(QStringList items, bool sort = false)
{
    // Sorting is for answers that come from a set, whose iteration order is not fixed. Lists stay
    // unsorted, so a changed order shows up in the comparison.
    if (sort)
        items.sort();
    return items.join(u',');
}

// Calls one operation with fixed arguments and describes its result as text.
QCoro::Task<QString> runOperation(ApiService &api, QString operation)
{
    // The operation name is taken by value, so the coroutine keeps its own copy while suspended.
    // The service is held by reference and must outlive the task.
    QStringList out;
    if (operation == u"getConversations"_s) {
        for (const auto &conversation : co_await api.getConversations())
            out << conversation->id;
    } else if (operation == u"getMessages"_s) {
        // The space and slash in this id force escaping: it must arrive as c%201%2Fx, one path
        // segment, or the slash would split the path.
        for (const auto &message : co_await api.getMessages(u"c 1/x"_s))
            out << message.id;
    } else if (operation == u"getMessages before"_s) {
        for (const auto &message : co_await api.getMessages(u"c1"_s, sampleInstant()))
            out << message.id;
    } else if (operation == u"getMessages before with micros"_s) {
        for (const auto &message : co_await api.getMessages(u"c1"_s, sampleInstant(), 456))
            out << message.id;
    } else if (operation == u"getPinnedMessages"_s) {
        for (const auto &message : co_await api.getPinnedMessages(u"c1"_s))
            out << message.id;
    } else if (operation == u"hideConversation"_s) {
        co_await api.hideConversation(u"c1"_s);
        // There is no value to show, so this word marks that the call finished without throwing.
        out << u"done"_s;
    } else if (operation == u"getSourceTypes"_s) {
        for (const auto &type : co_await api.getSourceTypes())
            out << type.code + u'=' + type.name;
    } else if (operation == u"joinSourceConversation"_s) {
        // The prefix keeps an empty id visible: a reply without one gives "id:".
        out << u"id:"_s + co_await api.joinSourceConversation(u"PB"_s, u"KT-01"_s);
    } else if (operation == u"getContacts"_s) {
        for (const auto &department : co_await api.getContacts()) {
            // One entry per division with its head count, such as A/B:2 for two users. A
            // department without divisions adds nothing.
            for (const auto &division : department.divisions)
                out << department.department + u'/' + division.division + u':' +
                        QString::number(division.users.size());
        }
    } else if (operation == u"searchUsers"_s) {
        for (const auto &member : co_await api.searchUsers(u"an + bình&x=1"_s))
            out << member.userId;
    } else if (operation == u"getOnlineUserIds"_s) {
        const QSet<QString> ids = co_await api.getOnlineUserIds();
        co_return joined(QStringList(ids.cbegin(), ids.cend()), true);
    } else {
        // Aborts the whole run, so a misspelt name in a table cannot pass as an empty result.
        qFatal("unknown operation");
    }
    co_return joined(out);
}

QCoro::Task<QString> failureOf(ApiService &api, QString operation)
{
    // Exceptions of the two expected types become text; others pass through to the caller. The
    // success marker matches no expected failure text, so a call that wrongly succeeds fails the
    // comparison.
    try {
        co_await runOperation(api, operation);
        co_return u"<success>"_s;
    } catch (const ApiException &error) {
        co_return error.message();
    } catch (const JsonConversionError &) {
        co_return u"<conversion error>"_s;
    }
}

// The decoded query as "k=v&k=v", in order.
QString decodedQuery(const RecordedRequest &request)
{
    // Items are split before they are decoded, so an escaped & inside a value stays in that value.
    // QUrlQuery leaves a plus sign as it is, so a space sent as + would show up as a plus here.
    QStringList items;
    for (const auto &[key, value] : request.query.queryItems(QUrl::FullyDecoded))
        items << key + u'=' + value;
    return items.join(u'&');
}

} // namespace

// Qt Test pairs a slot such as operations with operations_data and calls the test once per row.
// Where a server is needed the row builds its own fixture, so rows share no requests or replies.
class TestApiOperations : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<TestReply>(); }

    // Each operation: its request, how it reads the answer, and the text of
    // its failure.
    void operations_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<TestReply>("answer");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("fallback");

        // The first message has just an id and the second adds a type, so missing fields must be
        // tolerated.
        const TestReply messages = TestReply::json(200, R"([{"id":"m1"},{"id":"m2","type":1}])");
        QTest::newRow("getConversations")
            << u"getConversations"_s << QByteArray("GET") << u"/api/conversations"_s << QString()
            << QByteArray() << TestReply::json(200, R"([{"id":"c1","type":1,"participants":[]},{"id":"c2"}])")
            << u"c1,c2"_s << u"Lỗi tải danh sách hội thoại"_s;
        QTest::newRow("getMessages") << u"getMessages"_s << QByteArray("GET")
                                     << u"/api/conversations/c%201%2Fx/messages"_s << u"pageSize=50"_s
                                     << QByteArray() << messages << u"m1,m2"_s << u"Lỗi tải tin nhắn"_s;
        QTest::newRow("getMessages before")
            << u"getMessages before"_s << QByteArray("GET") << u"/api/conversations/c1/messages"_s
            << u"pageSize=50&before=2024-05-01T08:30:00.123Z"_s << QByteArray() << messages << u"m1,m2"_s
            << u"Lỗi tải tin nhắn"_s;
        // An empty body with status 200 counts as an empty list, not as malformed JSON.
        QTest::newRow("getMessages before with micros")
            << u"getMessages before with micros"_s << QByteArray("GET") << u"/api/conversations/c1/messages"_s
            << u"pageSize=50&before=2024-05-01T08:30:00.123456Z"_s << QByteArray() << TestReply::empty(200)
            << QString() << u"Lỗi tải tin nhắn"_s;
        QTest::newRow("getPinnedMessages")
            << u"getPinnedMessages"_s << QByteArray("GET") << u"/api/conversations/c1/pinned-messages"_s
            << QString() << QByteArray() << messages << u"m1,m2"_s << u"Lỗi tải tin nhắn đã ghim"_s;
        QTest::newRow("hideConversation")
            << u"hideConversation"_s << QByteArray("POST") << u"/api/conversations/c1/hide"_s << QString()
            << QByteArray() << TestReply::empty(204) << u"done"_s << u"Lỗi xoá cuộc trò chuyện"_s;
        QTest::newRow("getSourceTypes")
            << u"getSourceTypes"_s << QByteArray("GET") << u"/api/source-conversations/types"_s << QString()
            << QByteArray() << TestReply::json(200, R"([{"code":"PB","name":"Phòng ban"}])")
            << u"PB=Phòng ban"_s << u"Lỗi tải danh sách loại nhóm"_s;
        // The body is compared byte for byte, so the keys must stay in this order with no spaces
        // between them.
        QTest::newRow("joinSourceConversation")
            << u"joinSourceConversation"_s << QByteArray("POST") << u"/api/source-conversations/join"_s
            << QString() << QByteArray(R"({"sourceType":"PB","sourceCode":"KT-01"})")
            << TestReply::json(200, R"({"conversationId":"c9"})") << u"id:c9"_s
            << u"Lỗi tham gia nhóm trao đổi"_s;
        // An object without conversationId gives an empty id instead of an error, and the next row
        // expects the same of an empty body.
        QTest::newRow("joinSourceConversation without id")
            << u"joinSourceConversation"_s << QByteArray("POST") << u"/api/source-conversations/join"_s
            << QString() << QByteArray(R"({"sourceType":"PB","sourceCode":"KT-01"})")
            << TestReply::json(200, "{}") << u"id:"_s << u"Lỗi tham gia nhóm trao đổi"_s;
        QTest::newRow("joinSourceConversation without body")
            << u"joinSourceConversation"_s << QByteArray("POST") << u"/api/source-conversations/join"_s
            << QString() << QByteArray(R"({"sourceType":"PB","sourceCode":"KT-01"})") << TestReply::empty(200)
            << u"id:"_s << u"Lỗi tham gia nhóm trao đổi"_s;
        QTest::newRow("getContacts")
            << u"getContacts"_s << QByteArray("GET") << u"/api/users/contacts"_s << QString() << QByteArray()
            << TestReply::json(200,
                   R"([{"department":"Kế toán","divisions":[{"division":"Tổng hợp","users":[{"userId":"u1"},{"userId":"u2"}]}]}])")
            << u"Kế toán/Tổng hợp:2"_s << u"Lỗi tải danh bạ"_s;
        QTest::newRow("searchUsers") << u"searchUsers"_s << QByteArray("GET") << u"/api/users/search"_s
                                     << u"q=an + bình&x=1"_s << QByteArray()
                                     << TestReply::json(200, R"([{"userId":"u2","displayName":"Bình"}])")
                                     << u"u2"_s << u"Lỗi tìm người dùng"_s;
        // Numbers become text and the repeated u1 collapses: u1, 7, u1, 2.5 ends as three ids,
        // sorted to 2.5,7,u1.
        QTest::newRow("getOnlineUserIds")
            << u"getOnlineUserIds"_s << QByteArray("GET") << u"/api/users/online"_s << QString()
            << QByteArray() << TestReply::json(200, R"(["u1",7,"u1",2.5])") << u"2.5,7,u1"_s
            << u"Lỗi tải trạng thái online"_s;
        QTest::newRow("getOnlineUserIds empty body")
            << u"getOnlineUserIds"_s << QByteArray("GET") << u"/api/users/online"_s << QString()
            << QByteArray() << TestReply::json(200, "") << QString() << u"Lỗi tải trạng thái online"_s;
    }
    void operations()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QByteArray, body);
        QFETCH(TestReply, answer);
        QFETCH(QString, result);
        QFETCH(QString, fallback);

        RestFixture f;
        f.signIn(u"a1"_s, u"r1"_s);
        f.server.on(method, path, answer);
        QCOMPARE(awaitTask(runOperation(*f.api, operation)), result);

        // Exactly one request means no retry and no token refresh took place.
        QCOMPARE(f.server.requests().size(), 1);
        const RecordedRequest &sent = f.server.requests().first();
        QCOMPARE(sent.method, method);
        QCOMPARE(sent.path, path);
        QCOMPARE(decodedQuery(sent), query);
        QCOMPARE(sent.body, body);
        QCOMPARE(sent.header("authorization"), QByteArray("Bearer a1"));
        if (!body.isEmpty())
            QVERIFY(sent.header("content-type").startsWith("application/json"));

        // A failure says which operation failed.
        f.server.on(method, path, TestReply::json(500, R"({"message":"boom"})"));
        // For a 500 the server's own text is dropped: boom must not appear, and getMessages gives
        // "Lỗi tải tin nhắn (mã 500)".
        QCOMPARE(awaitTask(failureOf(*f.api, operation)), fallback + u" (mã 500)"_s);
        // A plain-text 409 becomes the message as it stands, without fallback or code.
        f.server.on(method, path, TestReply::text(409, "Nhóm đã bị khoá"));
        QCOMPARE(awaitTask(failureOf(*f.api, operation)), u"Nhóm đã bị khoá"_s);
    }

    // Answers of the wrong shape fail the operation with a conversion error,
    // never an ApiException and never a crash.
    void malformedAnswers_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<TestReply>("answer");

        QTest::newRow("list of numbers")
            << u"getConversations"_s << u"/api/conversations"_s << TestReply::json(200, "[1,2]");
        QTest::newRow("object instead of list")
            << u"getPinnedMessages"_s << u"/api/conversations/c1/pinned-messages"_s
            << TestReply::json(200, R"({"id":"m1"})");
        QTest::newRow("text instead of list")
            << u"getSourceTypes"_s << u"/api/source-conversations/types"_s << TestReply::text(200, "ok");
        QTest::newRow("divisions not a list")
            << u"getContacts"_s << u"/api/users/contacts"_s
            << TestReply::json(200, R"([{"department":"A","divisions":"x"}])");
        QTest::newRow("join answered with a list")
            << u"joinSourceConversation"_s << u"/api/source-conversations/join"_s
            << TestReply::json(200, "[]");
        // The brackets balance, so it is the depth of 5000 that makes the reader refuse it.
        QTest::newRow("deeply nested junk")
            << u"searchUsers"_s << u"/api/users/search"_s
            << TestReply::json(200, QByteArray(5000, '[') + QByteArray(5000, ']'));
    }
    void malformedAnswers()
    {
        QFETCH(QString, operation);
        QFETCH(QString, path);
        QFETCH(TestReply, answer);

        RestFixture f;
        f.signIn(u"a1"_s, u"r1"_s);
        // Join is the one POST among these rows; a row for another POST operation has to be added
        // to this condition.
        f.server.on(operation == u"joinSourceConversation"_s ? "POST" : "GET", path, answer);
        const QString outcome = awaitTask(failureOf(*f.api, operation));
        // Deeply nested junk is not even JSON to the reader: a plain failure.
        if (QTest::currentDataTag() == QByteArray("deeply nested junk"))
            QCOMPARE(outcome, u"Lỗi tìm người dùng"_s);
        else
            QCOMPARE(outcome, u"<conversion error>"_s);
    }

    void formatBefore_data()
    {
        QTest::addColumn<QDateTime>("instant");
        QTest::addColumn<int>("micros");
        QTest::addColumn<QString>("expected");
        // With zero micros the fraction stops at three digits; 15:30 at +07:00 becomes 08:30Z.
        QTest::newRow("offset time") << sampleInstant() << 0 << u"2024-05-01T08:30:00.123Z"_s;
        QTest::newRow("whole second") << QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), QTimeZone::utc()) << 0
                                      << u"2024-01-02T03:04:05.000Z"_s;
        // Both parts are padded to three digits: 6 milliseconds and 7 microseconds give .006007,
        // where unpadded digits would give .67.
        QTest::newRow("micros") << QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6), QTimeZone::utc()) << 7
                                << u"2024-01-02T03:04:05.006007Z"_s;
        // toLocalTime keeps the instant and changes just its zone, so the expected text holds
        // wherever the test runs.
        QTest::newRow("local time")
            << QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999), QTimeZone::utc()).toLocalTime() << 0
            << u"2024-12-31T23:59:59.999Z"_s;
    }
    void formatBefore()
    {
        QFETCH(QDateTime, instant);
        QFETCH(int, micros);
        QFETCH(QString, expected);
        QCOMPARE(ApiService::formatBefore(instant, micros), expected);
    }
};

// Builds a main with QCoreApplication, which gives the network code an event loop without a
// display. The moc include below is needed because the Q_OBJECT class lives in a .cpp file.
QTEST_GUILESS_MAIN(TestApiOperations)
#include "tst_api_operations.moc"
