/*
 * Pins down how JSON from the wire becomes values and records, and how requests become JSON again.
 * The first tests feed single raw values through probe() to the scalar, date and enum converters.
 * Later ones read whole records from bytes, where those same leniencies meet stricter rules on
 * structure. A wrong scalar falls back to a default or to absent, while a wrong list or nested
 * record usually ends in JsonConversionError. initTestCase sets the time zone for the whole
 * process first, and the date rows without an offset depend on it.
 */
#include "models/wire_model.h"

#include <QtTest>
#include <ctime>
#include <functional>
#include <map>

using namespace Qt::Literals::StringLiterals;
using namespace json_utils;

// QTest::addColumn and QFETCH carry values through Qt's meta-type system, so these types have to
// be declared to it, outside any namespace and before their first use.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(MessageType)
Q_DECLARE_METATYPE(ConversationType)

namespace {

// The value of "v" in `{"v": <text>}`, or nullptr (a missing key) for an empty text.
struct Probe
{
    // Owns the parsed value. The pointer from value() points into it and is valid only while the
    // Probe lives.
    boost::json::object holder;
    const boost::json::value *value() const { return holder.if_contains("v"); }
};

// Wraps the text in an object because the converters take a pointer that may be null. An empty
// text gives nullptr, as for a missing key, while the text "null" gives a pointer to a JSON null,
// so both cases can be tested.
Probe probe(const QByteArray &valueText)
{
    if (valueText.isEmpty())
        return Probe {};
    return Probe {parseJson(QByteArray("{\"v\":" + valueText + "}")).as_object()};
}

// Converting to UTC makes the expected texts independent of the local zone. Milliseconds are the
// finest unit a QDateTime holds, so microseconds are checked separately.
QString utcText(const QDateTime &dt)
{
    return dt.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

class TestWireModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // A fixed zone with no daylight saving makes "local time" checkable.
        qputenv("TZ", "Asia/Ho_Chi_Minh");
        // The C library may already have read the old zone. This call makes it read TZ again
        // before any date is converted.
        tzset();
    }

    // toStr, toInt, flag and optional text on the same raw values.
    void scalarRules_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("str");
        QTest::addColumn<std::optional<qint64>>("integer");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<std::optional<QString>>("optional");
        using I = std::optional<qint64>;
        using S = std::optional<QString>;
        // A missing key and a JSON null give the same four results: empty text, no integer, false
        // and absent.
        QTest::newRow("missing") << QByteArray() << QString() << I() << false << S();
        QTest::newRow("null") << QByteArray("null") << QString() << I() << false << S();
        QTest::newRow("integer") << QByteArray("5") << u"5"_s << I(5) << false << S(u"5"_s);
        // The text keeps the ".0", so a number sent as a fraction stays distinguishable from the
        // integer 5, though both convert to the integer 5.
        QTest::newRow("fraction 5.0") << QByteArray("5.0") << u"5.0"_s << I(5) << false << S(u"5.0"_s);
        // Exponent notation makes the parser produce a double, so the text is "1000.0" and not
        // "1e3" or "1000".
        QTest::newRow("exponent 1e3")
            << QByteArray("1e3") << u"1000.0"_s << I(1000) << false << S(u"1000.0"_s);
        QTest::newRow("1.9 truncates") << QByteArray("1.9") << u"1.9"_s << I(1) << false << S(u"1.9"_s);
        QTest::newRow("-1.9 truncates toward zero")
            << QByteArray("-1.9") << u"-1.9"_s << I(-1) << false << S(u"-1.9"_s);
        // Parsed as an integer, which has no negative zero, so the sign is lost. The double -0.0
        // keeps its sign in numberText_data.
        QTest::newRow("negative zero integer") << QByteArray("-0") << u"0"_s << I(0) << false << S(u"0"_s);
        // 2^64-1 is kept exactly as text, but as an integer it is held at the largest qint64
        // instead of wrapping to -1.
        QTest::newRow("uint64") << QByteArray("18446744073709551615") << u"18446744073709551615"_s
                                << I(std::numeric_limits<qint64>::max()) << false
                                << S(u"18446744073709551615"_s);
        // 2^64 fits no 64-bit integer and becomes a double. Its text has the shortest digits that
        // identify that double, padded with zeros, so the last digits differ from the input.
        QTest::newRow("beyond 64 bits")
            << QByteArray("18446744073709551616") << u"18446744073709552000.0"_s
            << I(std::numeric_limits<qint64>::max()) << false << S(u"18446744073709552000.0"_s);
        // Too large even for a double, so it becomes infinity. The integer goes to the end of the
        // range that matches the sign.
        QTest::newRow("1e400 is infinity")
            << QByteArray("1e400") << u"Infinity"_s << I(std::numeric_limits<qint64>::max()) << false
            << S(u"Infinity"_s);
        QTest::newRow("-1e400") << QByteArray("-1e400") << u"-Infinity"_s
                                << I(std::numeric_limits<qint64>::min()) << false << S(u"-Infinity"_s);
        QTest::newRow("true") << QByteArray("true") << u"true"_s << I() << true << S(u"true"_s);
        QTest::newRow("false") << QByteArray("false") << u"false"_s << I() << false << S(u"false"_s);
        // A flag needs a real JSON true; neither the text "true" nor the number 1 will do.
        QTest::newRow("text true is no flag")
            << QByteArray("\"true\"") << u"true"_s << I() << false << S(u"true"_s);
        QTest::newRow("1 is no flag") << QByteArray("1") << u"1"_s << I(1) << false << S(u"1"_s);
        QTest::newRow("text integer")
            << QByteArray("\"1024\"") << u"1024"_s << I(1024) << false << S(u"1024"_s);
        // Blanks around the digits are ignored for the integer but kept in the text.
        QTest::newRow("text integer with sign and blanks")
            << QByteArray("\" -42 \"") << u" -42 "_s << I(-42) << false << S(u" -42 "_s);
        // Unlike the number 1.9, a text with a fraction is not truncated; it gives no integer.
        QTest::newRow("text fraction") << QByteArray("\"1.5\"") << u"1.5"_s << I() << false << S(u"1.5"_s);
        QTest::newRow("text x") << QByteArray("\"x\"") << u"x"_s << I() << false << S(u"x"_s);
        // 2^63 as text is one above the largest qint64 and gives no integer, whereas a number out
        // of range is brought to the limit. The next row, -2^63, just fits.
        QTest::newRow("text beyond 64 bits")
            << QByteArray("\"9223372036854775808\"") << u"9223372036854775808"_s << I() << false
            << S(u"9223372036854775808"_s);
        QTest::newRow("text int64 min")
            << QByteArray("\"-9223372036854775808\"") << u"-9223372036854775808"_s
            << I(std::numeric_limits<qint64>::min()) << false << S(u"-9223372036854775808"_s);
        // An empty text is present but empty in the optional column. Null and missing are absent
        // there.
        QTest::newRow("empty text") << QByteArray("\"\"") << QString() << I() << false << S(QString());
        QTest::newRow("unicode text")
            << QByteArray("\"Xin chào 👋\"") << u"Xin chào 👋"_s << I() << false << S(u"Xin chào 👋"_s);
        // Arrays and objects become compact JSON text: the blanks go, 2.0 keeps its ".0" and the
        // quote stays escaped.
        QTest::newRow("array") << QByteArray("[1, 2.0, \"a\\\"b\", null]") << u"[1,2.0,\"a\\\"b\",null]"_s
                               << I() << false << S(u"[1,2.0,\"a\\\"b\",null]"_s);
        QTest::newRow("object") << QByteArray("{\"a\": {\"b\": false}}") << u"{\"a\":{\"b\":false}}"_s << I()
                                << false << S(u"{\"a\":{\"b\":false}}"_s);
    }
    void scalarRules()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, str);
        QFETCH(std::optional<qint64>, integer);
        QFETCH(bool, flag);
        QFETCH(std::optional<QString>, optional);
        // Kept in a local variable because every pointer passed below points into it.
        const Probe p = probe(json);
        QCOMPARE(toStr(p.value()), str);
        QCOMPARE(toInt(p.value()), integer);
        QCOMPARE(toFlag(p.value()), flag);
        QCOMPARE(toOptionalStr(p.value()), optional);
    }

    void numberText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // A whole double always shows ".0" in plain notation, which marks it as a fraction in the
        // text.
        QTest::newRow("whole") << 5.0 << u"5.0"_s;
        QTest::newRow("negative whole") << -12.0 << u"-12.0"_s;
        QTest::newRow("zero") << 0.0 << u"0.0"_s;
        QTest::newRow("negative zero") << -0.0 << u"-0.0"_s;
        QTest::newRow("fraction") << 0.1 << u"0.1"_s;
        // The sum is not the double nearest to 0.3, and 17 digits are needed to tell the two
        // apart.
        QTest::newRow("shortest round trip") << 0.1 + 0.2 << u"0.30000000000000004"_s;
        QTest::newRow("mixed") << 123456.789 << u"123456.789"_s;
        // From here to the 1e21 row the upper switch is fixed: plain digits below 1e21, an
        // exponent with a plus sign from 1e21 on.
        QTest::newRow("1e20 in full") << 1e20 << u"100000000000000000000.0"_s;
        QTest::newRow("just below 1e21") << 999999999999999900000.0 << u"999999999999999900000.0"_s;
        QTest::newRow("1e21 in exponent form") << 1e21 << u"1e+21"_s;
        QTest::newRow("1.5e300") << 1.5e300 << u"1.5e+300"_s;
        // The lower switch: 1e-6 is still written out, and 1e-7 takes an exponent.
        QTest::newRow("1e-6 in full") << 1e-6 << u"0.000001"_s;
        QTest::newRow("1.25e-6 in full") << 1.25e-6 << u"0.00000125"_s;
        QTest::newRow("1e-7 in exponent form") << 1e-7 << u"1e-7"_s;
        QTest::newRow("-2.5e-10") << -2.5e-10 << u"-2.5e-10"_s;
        QTest::newRow("largest double") << std::numeric_limits<double>::max() << u"1.7976931348623157e+308"_s;
        // One digit is enough because no other double lies closer to 5e-324.
        QTest::newRow("smallest subnormal") << std::numeric_limits<double>::denorm_min() << u"5e-324"_s;
    }
    void numberText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        // The qualified name is needed because this slot has the same name and would hide the
        // function.
        QCOMPARE(json_utils::numberText(value), text);
        // The text reads back to the same number.
        if (text.contains(u'.') || text.contains(u'e'))
            QCOMPARE(text.toDouble(), value);
    }

    void dates_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("utc"); // empty: absent
        QTest::addColumn<int>("extraMicros");
        QTest::newRow("missing") << QByteArray() << QString() << 0;
        QTest::newRow("null") << QByteArray("null") << QString() << 0;
        QTest::newRow("empty") << QByteArray("\"\"") << QString() << 0;
        QTest::newRow("not a date") << QByteArray("\"hôm qua\"") << QString() << 0;
        // A bare number is not taken as seconds since 1970; dates have to be texts.
        QTest::newRow("number") << QByteArray("1714550400") << QString() << 0;
        QTest::newRow("utc Z") << QByteArray("\"2024-05-01T08:30:00Z\"") << u"2024-05-01T08:30:00.000Z"_s
                               << 0;
        QTest::newRow("utc milliseconds")
            << QByteArray("\"2024-05-01T08:30:00.123Z\"") << u"2024-05-01T08:30:00.123Z"_s << 0;
        // The fraction .123456 is split: 123 milliseconds go into the date and the remaining 456
        // microseconds are held beside it.
        QTest::newRow("utc microseconds")
            << QByteArray("\"2024-05-01T08:30:00.123456Z\"") << u"2024-05-01T08:30:00.123Z"_s << 456;
        // The seventh digit is cut, not rounded: .1234569 gives 456, not 457.
        QTest::newRow("seven digits dropped past the sixth")
            << QByteArray("\"2024-05-01T08:30:00.1234569Z\"") << u"2024-05-01T08:30:00.123Z"_s << 456;
        // 15:30 at +07:00 is 08:30 UTC.
        QTest::newRow("offset") << QByteArray("\"2024-05-01T15:30:00+07:00\"")
                                << u"2024-05-01T08:30:00.000Z"_s << 0;
        // A negative offset is added back: 03:00 + 5:30 = 08:30 UTC.
        QTest::newRow("compact offset")
            << QByteArray("\"2024-05-01T03:00:00-0530\"") << u"2024-05-01T08:30:00.000Z"_s << 0;
        QTest::newRow("no zone is local time (UTC+7 here)")
            << QByteArray("\"2024-05-01T15:30:00\"") << u"2024-05-01T08:30:00.000Z"_s << 0;
        QTest::newRow("space separator, no seconds")
            << QByteArray("\"2024-05-01 15:30\"") << u"2024-05-01T08:30:00.000Z"_s << 0;
        // A date alone means local midnight. At UTC+7 that is 17:00 UTC on the day before.
        QTest::newRow("date only") << QByteArray("\"2024-05-01\"") << u"2024-04-30T17:00:00.000Z"_s << 0;
        QTest::newRow("basic format")
            << QByteArray("\"20240501T083000Z\"") << u"2024-05-01T08:30:00.000Z"_s << 0;
        // Impossible days and hours are refused, not rolled over into the next month or day.
        QTest::newRow("february 30") << QByteArray("\"2024-02-30T00:00:00Z\"") << QString() << 0;
        QTest::newRow("hour 24") << QByteArray("\"2024-05-01T24:00:00Z\"") << QString() << 0;
        // The whole text must match. This row and the two after it begin with a readable date, but
        // what follows spoils it.
        QTest::newRow("trailing junk") << QByteArray("\"2024-05-01T08:30:00Zjunk\"") << QString() << 0;
        QTest::newRow("empty fraction") << QByteArray("\"2024-05-01T08:30:00.Z\"") << QString() << 0;
        QTest::newRow("dangling offset colon") << QByteArray("\"2024-05-01T08:30:00+07:\"") << QString() << 0;
    }
    void dates()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, utc);
        QFETCH(int, extraMicros);
        const Probe p = probe(json);
        const auto date = toDate(p.value());
        const auto precise = toPreciseDate(p.value());
        // Both converters have to agree that the value is absent.
        if (utc.isEmpty()) {
            QVERIFY(!date);
            QVERIFY(!precise);
            return;
        }
        QVERIFY(date);
        // Dates come out in local time whatever offset they were sent with, which is why the
        // comparison below goes through UTC.
        QCOMPARE(date->timeSpec(), Qt::LocalTime);
        QCOMPARE(utcText(*date), utc);
        QCOMPARE(precise->extraMicros, extraMicros);
    }

    void enums_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<MessageType>("type");
        QTest::newRow("missing") << QByteArray() << MessageType::text;
        // The number is an index into kMessageTypes. The rows show 0 as text, 1 as image, 2 as
        // file and 3 as system.
        QTest::newRow("0") << QByteArray("0") << MessageType::text;
        QTest::newRow("3") << QByteArray("3") << MessageType::system;
        QTest::newRow("text 2") << QByteArray("\"2\"") << MessageType::file;
        // An index outside the list, on either side, gives the caller's fallback and no error.
        QTest::newRow("7 out of range") << QByteArray("7") << MessageType::text;
        QTest::newRow("-1 out of range") << QByteArray("-1") << MessageType::text;
        // Truncated to index 1, not rounded to 2, which would be a file.
        QTest::newRow("1.9 truncated") << QByteArray("1.9") << MessageType::image;
        // Message types are accepted by index only. Conversation types, tested further down, also
        // accept names.
        QTest::newRow("name is no index") << QByteArray("\"image\"") << MessageType::text;
        QTest::newRow("huge") << QByteArray("1e300") << MessageType::text;
    }
    void enums()
    {
        QFETCH(QByteArray, json);
        QFETCH(MessageType, type);
        // The Probe is a temporary here. It lives until the end of the full expression, so the
        // pointer is still valid while toEnum runs.
        QCOMPARE(toEnum(probe(json).value(), kMessageTypes, MessageType::text), type);
    }

    // A message from an empty object has every fallback at once.
    void emptyMessage()
    {
        // A message without a time takes the current one. Reading the clock on both sides of the
        // conversion checks that without depending on its speed.
        const QDateTime before = QDateTime::currentDateTime();
        const MessageDto m = MessageDto::fromJson({});
        const QDateTime after = QDateTime::currentDateTime();
        QVERIFY(m.id.isEmpty() && m.conversationId.isEmpty() && m.senderId.isEmpty());
        QVERIFY(m.senderName.isEmpty() && m.senderAvatarUrl.isEmpty() && m.content.isEmpty());
        QCOMPARE(m.type, MessageType::text);
        QVERIFY(m.sentAt >= before && m.sentAt <= after);
        QCOMPARE(m.sentAt.timeSpec(), Qt::LocalTime);
        QVERIFY(!m.isEdited && !m.isDeleted);
        QVERIFY(!m.attachment());
        QVERIFY(!m.imageUrl);
        QVERIFY(m.reactions.isEmpty());
        QVERIFY(!m.replyToMessageId);
        // The reply's text and sender become empty texts when missing, while the reply id above is
        // absent. The id therefore tells whether there is a reply.
        QCOMPARE(m.replyToContent, std::optional<QString>(QString()));
        QCOMPARE(m.replyToSenderName, std::optional<QString>(QString()));
    }

    void messages_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<MessageType>("type");
        QTest::addColumn<std::optional<QString>>("imageUrl");
        QTest::addColumn<int>("attachments");
        QTest::addColumn<bool>("isEdited");
        QTest::addColumn<std::optional<QString>>("replyTo");
        using S = std::optional<QString>;
        // The image address is derived from the attachment: a file gets one when its content type
        // is an image, as here, and not for the pdf in the next row.
        QTest::newRow("file with image content type")
            << QByteArray(R"({"type":2,"attachment":{"url":"/f/a.jpg","contentType":"image/jpeg"}})")
            << MessageType::file << S(u"/f/a.jpg"_s) << 1 << false << S();
        QTest::newRow("file with pdf")
            << QByteArray(R"({"type":2,"attachment":{"url":"/f/a.pdf","contentType":"application/pdf"}})")
            << MessageType::file << S() << 1 << false << S();
        // With the image type the content type does not matter, even when it is empty.
        QTest::newRow("image type, any content type")
            << QByteArray(R"({"type":1,"attachment":{"url":"/f/x","contentType":""}})") << MessageType::image
            << S(u"/f/x"_s) << 1 << false << S();
        QTest::newRow("image without attachment")
            << QByteArray(R"({"type":1})") << MessageType::image << S() << 0 << false << S();
        // An attachment that is not an object is dropped without an error, unlike a lastMessage of
        // the wrong kind in malformed_data. The text "1" is still accepted as an index.
        QTest::newRow("attachment not an object is ignored")
            << QByteArray(R"({"type":"1","attachment":[{"url":"/f/x"}]})") << MessageType::image << S() << 0
            << false << S();
        QTest::newRow("attachment text is ignored")
            << QByteArray(R"({"attachment":"/f/x"})") << MessageType::text << S() << 0 << false << S();
        QTest::newRow("isEdited as text is false")
            << QByteArray(R"({"isEdited":"true"})") << MessageType::text << S() << 0 << false << S();
        QTest::newRow("isEdited true")
            << QByteArray(R"({"isEdited":true})") << MessageType::text << S() << 0 << true << S();
        // Ids may arrive as numbers and are kept as text, so 42 becomes "42". The null in the next
        // row stays absent and does not become the text "null".
        QTest::newRow("numeric reply id") << QByteArray(R"({"replyToMessageId":42})") << MessageType::text
                                          << S() << 0 << false << S(u"42"_s);
        QTest::newRow("null reply id")
            << QByteArray(R"({"replyToMessageId":null})") << MessageType::text << S() << 0 << false << S();
    }
    void messages()
    {
        QFETCH(QByteArray, json);
        QFETCH(MessageType, type);
        QFETCH(std::optional<QString>, imageUrl);
        QFETCH(int, attachments);
        QFETCH(bool, isEdited);
        QFETCH(std::optional<QString>, replyTo);
        const MessageDto m = recordFromBytes<MessageDto>(json);
        QCOMPARE(m.type, type);
        QCOMPARE(m.imageUrl, imageUrl);
        QCOMPARE(m.attachments.size(), attachments);
        QCOMPARE(m.isEdited, isEdited);
        QCOMPARE(m.replyToMessageId, replyTo);
    }

    void fullMessage()
    {
        const MessageDto m = recordFromBytes<MessageDto>(R"({
            "id": "m1", "conversationId": "c1", "senderId": "u1", "senderName": "Lan",
            "senderAvatarUrl": "/a/u1.png", "content": "Chào", "type": 0,
            "sentAt": "2024-05-01T08:30:00.123456Z", "isEdited": false, "isDeleted": false,
            "attachment": {"id": "f1", "fileName": "a.png", "contentType": "image/png",
                           "url": "/f/a.png", "sizeBytes": "1024"},
            "reactions": [{"emoji": "👍", "count": 2, "hasReacted": true}, {"emoji": "❤️", "count": "x"}],
            "replyToMessageId": "m0", "replyToSenderName": "Minh", "replyToContent": "Hi"})");
        QCOMPARE(m.id, u"m1"_s);
        QCOMPARE(m.sentAt.timeSpec(), Qt::LocalTime);
        QCOMPARE(utcText(m.sentAt), u"2024-05-01T08:30:00.123Z"_s);
        QCOMPARE(m.sentAtExtraMicros, 456);
        // The size was sent as a text and is still read as a number.
        QCOMPARE(m.attachment()->sizeBytes, qint64(1024));
        QCOMPARE(m.imageUrl, std::optional<QString>(u"/f/a.png"_s));
        QCOMPARE(m.reactions.size(), 2);
        QCOMPARE(m.reactions[0], (ReactionSummaryDto {u"👍"_s, 2, true}));
        // A count that is not a number becomes 0 and a missing hasReacted becomes false, but the
        // reaction stays in the list.
        QCOMPARE(m.reactions[1], (ReactionSummaryDto {u"❤️"_s, 0, false}));
        QCOMPARE(m.preview(), u"Chào"_s);

        // copyWith replaces only what it is given and derives nothing again.
        const QList<ReactionSummaryDto> none;
        // An empty list that is given replaces the old one, while a field left out of the braces
        // keeps its value. Clearing and leaving alone are therefore different requests.
        const MessageDto withoutReactions = m.copyWith({.reactions = none});
        QVERIFY(withoutReactions.reactions.isEmpty());
        QCOMPARE(withoutReactions.replyToContent, m.replyToContent);
        QCOMPARE(withoutReactions.imageUrl, m.imageUrl);
        // Putting the reactions back must give a message equal to the first one, so nothing else
        // may have changed on the way.
        QCOMPARE(withoutReactions.copyWith({.reactions = m.reactions}), m);
        const MessageDto edited = m.copyWith({.replyToContent = u"Tin nhắn đã bị xoá"_s});
        QCOMPARE(edited.replyToContent, std::optional<QString>(u"Tin nhắn đã bị xoá"_s));
        QCOMPARE(edited.reactions, m.reactions);
        QCOMPARE(m.copyWith({}), m);

        // The tombstone keeps who and when, and loses everything else.
        const MessageDto gone = m.asDeleted();
        QCOMPARE(gone.id, m.id);
        QCOMPARE(gone.conversationId, m.conversationId);
        QCOMPARE(gone.senderId, m.senderId);
        QCOMPARE(gone.senderName, m.senderName);
        QCOMPARE(gone.senderAvatarUrl, m.senderAvatarUrl);
        QCOMPARE(gone.type, m.type);
        QCOMPARE(gone.sentAt, m.sentAt);
        QCOMPARE(gone.sentAtExtraMicros, m.sentAtExtraMicros);
        QCOMPARE(gone.content, u"Tin nhắn đã bị xoá"_s);
        QVERIFY(gone.isDeleted && !gone.isEdited);
        QVERIFY(gone.attachments.isEmpty() && gone.reactions.isEmpty());
        // The reply fields are absent here, not empty as they would be after reading a message
        // without them.
        QVERIFY(!gone.imageUrl && !gone.replyToMessageId && !gone.replyToSenderName && !gone.replyToContent);
        // A plain copy of a tombstone must keep the field absent and not bring back the empty text
        // that reading from JSON supplies.
        QVERIFY(!m.asDeleted().copyWith({}).replyToContent);
    }

    void preview()
    {
        // A system message's content is a sentence without its subject, so the preview puts the
        // sender's name before it. The file message below shows its content alone.
        const auto system =
            recordFromBytes<MessageDto>(R"({"type":3,"senderName":"Lan","content":"đã rời nhóm"})");
        QCOMPARE(system.preview(), u"Lan đã rời nhóm"_s);
        const auto file = recordFromBytes<MessageDto>(R"({"type":2,"senderName":"Lan","content":"a.pdf"})");
        QCOMPARE(file.preview(), u"a.pdf"_s);
    }

    void conversations_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<ConversationType>("type");
        // The marker "absent" is needed because an empty list is a valid result of its own, as the
        // "empty participants" row shows.
        QTest::addColumn<QStringList>("members"); // user ids; "absent" for none
        QTest::addColumn<int>("unread");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("lastMessageId"); // empty: absent
        const QStringList absent {u"absent"_s};
        // The type can be a name, and letter case does not matter: "Group" here and "direct" below
        // both match.
        QTest::newRow("Group by name") << QByteArray(R"({"type":"Group"})") << ConversationType::group
                                       << absent << 0 << false << QString();
        QTest::newRow("direct by name") << QByteArray(R"({"type":"direct"})") << ConversationType::direct
                                        << absent << 0 << false << QString();
        QTest::newRow("index 1") << QByteArray(R"({"type":1})") << ConversationType::group << absent << 0
                                 << false << QString();
        QTest::newRow("text index 1")
            << QByteArray(R"({"type":"1"})") << ConversationType::group << absent << 0 << false << QString();
        // An unknown index, like a missing type in the later rows, falls back to a direct
        // conversation.
        QTest::newRow("index out of range")
            << QByteArray(R"({"type":5})") << ConversationType::direct << absent << 0 << false << QString();
        QTest::newRow("participants win")
            << QByteArray(R"({"participants":[{"userId":"p"}],"members":[{"userId":"m"}]})")
            << ConversationType::direct << QStringList {u"p"_s} << 0 << false << QString();
        // Null counts as missing, so the members are read instead. The numeric user id 7 becomes
        // the text "7".
        QTest::newRow("null participants fall back to members")
            << QByteArray(R"({"participants":null,"members":[{"userId":"m"},{"userId":7}]})")
            << ConversationType::direct << QStringList {u"m"_s, u"7"_s} << 0 << false << QString();
        // An empty array is still an answer: the result is a present, empty list, and the members
        // are not used.
        QTest::newRow("empty participants")
            << QByteArray(R"({"participants":[],"members":[{"userId":"m"}]})") << ConversationType::direct
            << QStringList {} << 0 << false << QString();
        // An unreadable count becomes 0 and does not fail the conversation.
        QTest::newRow("unread as text x") << QByteArray(R"({"unreadCount":"x"})") << ConversationType::direct
                                          << absent << 0 << false << QString();
        QTest::newRow("unread 3, locked") << QByteArray(R"({"unreadCount":3,"isLocked":true})")
                                          << ConversationType::direct << absent << 3 << true << QString();
        QTest::newRow("locked as 1 is not locked")
            << QByteArray(R"({"isLocked":1})") << ConversationType::direct << absent << 0 << false
            << QString();
        QTest::newRow("null last message") << QByteArray(R"({"lastMessage":null})")
                                           << ConversationType::direct << absent << 0 << false << QString();
        QTest::newRow("last message") << QByteArray(R"({"lastMessage":{"id":"m9"}})")
                                      << ConversationType::direct << absent << 0 << false << u"m9"_s;
    }
    void conversations()
    {
        QFETCH(QByteArray, json);
        QFETCH(ConversationType, type);
        QFETCH(QStringList, members);
        QFETCH(int, unread);
        QFETCH(bool, locked);
        QFETCH(QString, lastMessageId);
        const ConversationDto c = recordFromBytes<ConversationDto>(json);
        QCOMPARE(c.type, type);
        // Tells a list that was never sent from one that was sent empty; the other branch needs a
        // present list before it can be dereferenced.
        if (members == QStringList {u"absent"_s}) {
            QVERIFY(!c.members);
        } else {
            QVERIFY(c.members);
            QStringList ids;
            for (const MemberDto &m : *c.members)
                ids << m.userId;
            QCOMPARE(ids, members);
        }
        QCOMPARE(c.unreadCount, unread);
        QCOMPARE(c.isLocked, locked);
        QCOMPARE(c.lastMessage ? c.lastMessage->id : QString(), lastMessageId);
    }

    // The remaining records, read from complete answers through the list reader.
    void otherRecords()
    {
        // The second division has null users and the second department lacks divisions. Both read
        // as empty lists, and the null avatar as an empty text.
        const auto directory = recordListFromBytes<DepartmentGroup>(R"([
            {"department": "Kỹ thuật", "divisions": [
                {"division": "Phần mềm", "users": [
                    {"userId": "u1", "displayName": "Lan", "email": "lan@vesk.vn", "avatarUrl": null}]},
                {"division": "Hạ tầng", "users": null}]},
            {"department": "Nhân sự"}])");
        QCOMPARE(directory.size(), 2);
        QCOMPARE(directory[0].department, u"Kỹ thuật"_s);
        QCOMPARE(directory[0].divisions.size(), 2);
        // The preprocessor does not treat braces as grouping, so the commas of the initialiser
        // need round brackets to stay inside one macro argument.
        QCOMPARE(directory[0].divisions[0].users,
            QList<ContactDto> {(ContactDto {u"u1"_s, u"Lan"_s, u"lan@vesk.vn"_s, QString()})});
        QVERIFY(directory[0].divisions[1].users.isEmpty());
        QVERIFY(directory[1].divisions.isEmpty());

        // A numeric code becomes text and the missing name stays empty, so the second entry is
        // kept.
        QCOMPARE(recordListFromBytes<SourceTypeDto>(R"([{"code":"KH","name":"Khách hàng"},{"code":12}])"),
            (QList<SourceTypeDto> {{u"KH"_s, u"Khách hàng"_s}, {u"12"_s, QString()}}));

        // The fifth field has no key in this JSON and stays empty.
        QCOMPARE(recordFromBytes<ReactionDto>(
                     R"({"messageId":"m1","conversationId":"c1","userId":"u2","emoji":"😂","isRemove":true})"),
            (ReactionDto {u"m1"_s, u"c1"_s, u"u2"_s, u"😂"_s, QString(), true}));
        // The text "true" does not make anyone an admin; this flag too needs a JSON true.
        QCOMPARE(recordFromBytes<MemberDto>(R"({"userId":"u1","displayName":"Lan","isAdmin":"true"})"),
            (MemberDto {u"u1"_s, u"Lan"_s, QString(), false}));
    }

    void toJsonKeyOrder_data()
    {
        // Comparing bytes instead of parsed objects makes the order of the keys part of the check.
        QTest::addColumn<QByteArray>("actual");
        QTest::addColumn<QByteArray>("expected");
        // Only the first two fields are given. The type is still written as 0 and the missing
        // reply as null; neither key is left out.
        QTest::newRow("send without reply")
            << compactText(SendMessageRequest {u"c1"_s, u"Chào"_s}.toJson())
            << QByteArray(R"({"conversationId":"c1","content":"Chào","type":0,"replyToMessageId":null})");
        QTest::newRow("send with reply")
            << compactText(SendMessageRequest {u"c1"_s, u"a\"b"_s, MessageType::text, u"m0"_s}.toJson())
            << QByteArray("{\"conversationId\":\"c1\",\"content\":\"a\\\"b\",\"type\":0,\"replyToMessageId\":"
                          "\"m0\"}");
        QTest::newRow("edit") << compactText(EditMessageRequest {u"m1"_s, u"c1"_s, u"mới"_s}.toJson())
                              << QByteArray(R"({"messageId":"m1","conversationId":"c1","newContent":"mới"})");
        QTest::newRow("reaction") << compactText(ToggleReactionRequest {u"m1"_s, u"c1"_s, u"👍"_s}.toJson())
                                  << QByteArray(R"({"messageId":"m1","conversationId":"c1","emoji":"👍"})");
        // Five billion does not fit in 32 bits, so the size must stay 64 bits wide and be written
        // as a plain integer.
        QTest::newRow("attachment")
            << compactText(
                   AttachmentDto {u"f1"_s, u"a.pdf"_s, u"application/pdf"_s, u"/f/1"_s, 5000000000}.toJson())
            << QByteArray(
                   R"({"id":"f1","fileName":"a.pdf","contentType":"application/pdf","url":"/f/1","sizeBytes":5000000000})");
    }
    void toJsonKeyOrder()
    {
        QFETCH(QByteArray, actual);
        QFETCH(QByteArray, expected);
        QCOMPARE(actual, expected);
    }

    void attachmentRoundTrip()
    {
        const AttachmentDto a {u"f1"_s, u"ảnh.png"_s, u"image/png"_s, u"/f/1"_s, 1024};
        // Writing and reading must agree on every key, or a field would come back as its default
        // and the comparison would fail.
        QCOMPARE(recordFromBytes<AttachmentDto>(compactText(a.toJson())), a);
    }

    // Wrong structure fails the whole conversion with an error that says where.
    void malformed_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("errorPart");
        // The last argument is a piece that the error text must contain, so the wording around it
        // can change freely.
        const auto row = [](const char *name, const char *record, QByteArray json, const char *part) {
            QTest::newRow(name) << QString::fromLatin1(record) << json << QString::fromLatin1(part);
        };
        row("empty body", "message", "", "malformed JSON");
        // The input ends inside a string. The element that had begun must not be returned as a
        // partial record.
        row("truncated", "conversations", "[{\"id\":\"c1\",\"name\":\"A", "malformed JSON");
        row("trailing garbage", "message", R"({"id":"m1"} x)", "malformed JSON");
        // 0xc3 announces a two-byte character, but 0x28 cannot be its second byte.
        row("invalid utf-8", "message", "{\"content\":\"\xc3\x28\"}", "malformed JSON");
        // A very long run of open brackets has to end in an ordinary conversion error too.
        row("deep nesting", "message", QByteArray(100000, '['), "malformed JSON");
        // An array is allowed as content and would become text, so the depth alone is wrong here:
        // the object and 40 arrays make 41 levels, which must exceed kMaxDepth.
        row("deep nesting inside a text field", "message",
            "{\"content\":" + QByteArray(40, '[') + QByteArray(40, ']') + "}", "malformed JSON");
        row("record is an array", "message", "[]", "must be an object");
        row("record is a string", "conversation", "\"c1\"", "must be an object");
        row("list is an object", "conversations", R"({"id":"c1"})", "expected an array");
        // Positions count from 0, so [1] is the second element. The valid first one does not save
        // the list.
        row("list element is a number", "conversations", R"([{"id":"c1"}, 5])", "[1] must be an object");
        row("reactions is an object", "message", R"({"reactions":{"emoji":"👍"}})",
            "\"reactions\" must be an array");
        row("reactions element is a string", "message", R"({"reactions":["👍"]})", "\"reactions\"[0]");
        row("reactions is a text", "message", R"({"reactions":"[]"})", "\"reactions\" must be an array");
        row("lastMessage is a string", "conversation", R"({"lastMessage":"hi"})",
            "\"lastMessage\" must be an object");
        row("lastMessage is an array", "conversation", R"({"lastMessage":[]})",
            "\"lastMessage\" must be an object");
        // Each level adds its own part to the error: the second conversation, then its last
        // message, then the key inside that.
        row("bad reactions inside lastMessage", "conversations",
            R"([{"id":"c1"},{"id":"c2","lastMessage":{"reactions":1}}])",
            "list[1]: lastMessage: \"reactions\"");
        row("participants is a number", "conversation", R"({"participants":3})", "\"participants\"");
        row("members element is null", "conversation", R"({"members":[null]})", "\"members\"[0]");
        // Null participants lead on to the members, so a fault in the members is still reported.
        row("bad members with null participants", "conversation", R"({"participants":null,"members":{}})",
            "\"members\"");
        row("users is an object", "departments", R"([{"divisions":[{"users":{}}]}])", "\"users\"");
        row("divisions element is an array", "departments", R"([{"divisions":[[]]}])", "\"divisions\"[0]");
        // At the top level null is an error, while null for a nested list such as users reads as
        // empty.
        row("source types not a list", "sourceTypes", "null", "expected an array");
    }
    void malformed()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, json);
        QFETCH(QString, errorPart);
        // The readers capture the row's JSON by reference and run only when looked up by name, so
        // one test body serves records of different types.
        const std::map<QString, std::function<void()>> readers {
            {u"message"_s, [&] { recordFromBytes<MessageDto>(json); }},
            {u"conversation"_s, [&] { recordFromBytes<ConversationDto>(json); }},
            {u"conversations"_s, [&] { recordListFromBytes<ConversationDto>(json); }},
            {u"departments"_s, [&] { recordListFromBytes<DepartmentGroup>(json); }},
            {u"sourceTypes"_s, [&] { recordListFromBytes<SourceTypeDto>(json); }},
        };
        try {
            readers.at(record)();
            // Reached only if the reader returned normally, which is itself the failure.
            QFAIL("no error");
        } catch (const JsonConversionError &error) {
            const QString message = QString::fromUtf8(error.what());
            QVERIFY2(message.contains(errorPart), qPrintable(message));
        }
    }

    void nestingLimit()
    {
        // A record nested to the limit still reads; one level more is refused.
        const auto nested = [](std::size_t depth) {
            // The object counts as the first level, so depth - 1 arrays go inside it. For a depth
            // of 3 the text is {"content":[[]]}.
            return QByteArray("{\"content\":" + QByteArray(qsizetype(depth - 1), '[') +
                QByteArray(qsizetype(depth - 1), ']') + "}");
        };
        // The arrays come back as compact text, one character per bracket: a depth of 3 would give
        // "[[]]", which is 2 * (3 - 1) = 4 characters.
        QCOMPARE(
            recordFromBytes<MessageDto>(nested(kMaxDepth)).content.size(), qsizetype(2 * (kMaxDepth - 1)));
        QVERIFY_THROWS_EXCEPTION(JsonConversionError, recordFromBytes<MessageDto>(nested(kMaxDepth + 1)));
    }
};

QTEST_GUILESS_MAIN(TestWireModel)
#include "tst_wire_model.moc"
