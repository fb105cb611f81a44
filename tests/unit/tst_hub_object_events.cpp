// Events read member by member (no tree) must give exactly the record the
// tree reader gives, and must leave every record they cannot read to it.
#include "models/message_dto.h"
#include "services/hub/hub_protocol.h"
#include "utils/json_utils.h"

#include <QRandomGenerator>
#include <QTest>
#include <optional>
#include <string>

using namespace Qt::Literals::StringLiterals;
using hub::protocol::MessageReader;

namespace {

// The value types are mixed on purpose for the comparison: "id" is text but "senderId" a number,
// "isDeleted" and "sizeBytes" are text, one reaction count is 1.9 and "replyToContent" is null.
const std::string kMessage =
    R"({"id":"918273","conversationId":"4521","senderId":1043,"senderName":"Nguyễn Thị Bích Ngọc",)"
    R"("senderAvatarUrl":"https://chat.example/files/3f9a","content":"Chào cả nhà, lịch họp tuần sau!",)"
    R"("type":0,"sentAt":"2025-03-14T08:21:45.123456Z","isEdited":false,"isDeleted":"true",)"
    R"("attachment":{"id":"a1","fileName":"lich.png","contentType":"image/png","url":"https://chat.example/f/a1","sizeBytes":"2048"},)"
    R"("reactions":[{"emoji":"👍","count":3,"hasReacted":false},{"emoji":"❤️","count":1.9,"hasReacted":true}],)"
    R"("replyToMessageId":918270,"replyToSenderName":"Trần Văn Bình","replyToContent":null})";

// Both parts are pasted in as they are, without escaping. The arguments must bring their own
// square brackets, which also lets a caller pass an array with odd contents.
std::string invocation(const std::string &target, const std::string &arguments)
{
    return R"({"type":1,"target":")" + target + R"(","arguments":)" + arguments + "}";
}

// What the hub's event handling makes of a record by way of the tree: no
// event, a record, or an event dropped for its structure.
struct Outcome
{
    // False means the record is no wanted event. True with an empty message means the event was
    // recognised but its conversion failed, so the two cases stay apart in the comparison.
    bool event = false;
    std::optional<MessageDto> message;
};

// Lower-cases the name first, so "RECEIVEMESSAGE" matches as well. Both reading ways share this
// check and cannot differ over the target.
bool wantedTarget(std::string_view target)
{
    return QString::fromUtf8(target.data(), qsizetype(target.size())).toLower() == u"receivemessage"_s;
}

// Serves as the reference result: it parses the whole record, then checks type, target and
// arguments in turn. Any check that fails returns with event still false.
Outcome throughTree(MessageReader &reader, const std::string &record)
{
    Outcome outcome;
    const auto message = reader.read(record);
    if (!message || message->type != 1)
        return outcome;
    const boost::json::value *target = message->body.if_contains("target");
    if (!target || !target->is_string() || !wantedTarget(target->get_string()))
        return outcome;
    const boost::json::value *arguments = message->body.if_contains("arguments");
    if (!arguments || !arguments->is_array() || arguments->get_array().empty())
        return outcome;
    outcome.event = true;
    // A first argument that is not an object is read as an empty one, so ["text"] still counts as
    // an event. Being static, the empty object outlives the reference bound to it.
    static const boost::json::object empty;
    const boost::json::value &first = arguments->get_array()[0];
    try {
        outcome.message = MessageDto::fromJson(first.is_object() ? first.get_object() : empty);
    } catch (const JsonConversionError &) { }
    return outcome;
}

// Absent when the streaming reader left the record to the tree reader.
std::optional<Outcome> streamed(MessageReader &reader, const std::string &record, int *wantedCalls = nullptr)
{
    // The callback decides by target whether the event is wanted, and counts how often it is asked
    // when the caller passes a counter.
    const auto event = reader.readObjectEvent(record, [wantedCalls](std::string_view target) {
        if (wantedCalls)
            ++*wantedCalls;
        return wantedTarget(target);
    });
    if (!event)
        return std::nullopt;
    Outcome outcome;
    outcome.event = true;
    try {
        // jsonKeyIndex gives the slot of a member's key, and fromFields reads the record from
        // those slots. A conversion error leaves the message empty, just as in throughTree.
        outcome.message = MessageDto::fromFields(
            hub::protocol::memberSlots<MessageDto::kJsonKeyCount>(event->members, &MessageDto::jsonKeyIndex));
    } catch (const JsonConversionError &) { }
    return outcome;
}

// A record without a readable "sentAt" is stamped with the time of reading,
// which differs between two reads by a few milliseconds.
bool sameMessage(MessageDto a, MessageDto b)
{
    // The times are levelled only if both lie within a minute of now. A real time such as
    // 2025-03-14 is far outside that and must match exactly, and one stamped time against one real
    // time still fails.
    const QDateTime now = QDateTime::currentDateTime();
    if (qAbs(a.sentAt.msecsTo(now)) < 60'000 && qAbs(b.sentAt.msecsTo(now)) < 60'000)
        a.sentAt = b.sentAt;
    return a == b;
}

// Call it only with an outcome from the streaming reader, whose event is true; the tree must then
// have found an event too. A failed check returns from this helper alone, so a caller that loops
// has to ask currentTestFailed itself.
void compareOutcomes(const Outcome &fast, const Outcome &tree, const std::string &record)
{
    const QByteArray where = QByteArray::fromStdString(record).left(300);
    QVERIFY2(tree.event, where.constData());
    QCOMPARE(fast.message.has_value(), tree.message.has_value());
    if (fast.message)
        QVERIFY2(sameMessage(*fast.message, *tree.message), where.constData());
}

} // namespace

// Holds no state between tests: each test that reads records makes its own readers, and those that
// share one reader between records do so on purpose.
class TestHubObjectEvents : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sameRecordAsTree_data();
    void sameRecordAsTree();
    void memberKeys();
    void invalidTextBecomesReplacementCharacters();
    void randomDamageNeverDisagrees();
    void readerStaysUsableAcrossRecords();
};

void TestHubObjectEvents::sameRecordAsTree_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("streamedRead"); // read without the tree

    const std::string m = kMessage;
    // The flag says whether the streaming reader must take the record itself (true) or leave it to
    // the tree (false). A change in either direction fails the row.
    const auto row = [](const char *name, const std::string &record, bool read) {
        QTest::newRow(name) << QByteArray::fromStdString(record) << read;
    };
    row("server's key order", invocation("ReceiveMessage", "[" + m + "]"), true);
    // Here the arguments pass by before the target is known, so the reader cannot rely on the
    // target to decide whether to keep them.
    row("arguments before target and type",
        R"({"arguments":[)" + m + R"(],"target":"ReceiveMessage","type":1})", true);
    row("target in other case, id and headers",
        R"({"type":1,"invocationId":"7","headers":{"a":["b"]},)"
        R"("target":"RECEIVEMESSAGE","arguments":[)" +
            m + "]}",
        true);
    // The message is read from the first argument only; the others must be passed over whatever
    // their kind or nesting.
    row("later arguments of every kind",
        invocation("ReceiveMessage", "[" + m + R"(,"x",3,null,[1,[2]],{"a":{"b":[]}}])"), true);
    row("escapes in keys and values",
        invocation("ReceiveMessage",
            R"([{"conte\u006et":"a\"b\\c\n\u00e9\ud83d\ude00","i\u0064":"\u0031","senderName":"\/x"}])"),
        true);
    // The decoded text has 18,002 characters: two runs of 9,000, a line feed between them and
    // U+1EA1 at the end. Losing a part at an escape would show as a difference from the tree.
    row("long text with escapes, read in parts",
        invocation("ReceiveMessage",
            R"([{"content":")" + std::string(9000, 'a') + R"(\n)" + std::string(9000, 'b') +
                R"(\u1ea1","id":"1"}])"),
        true);
    // The result must hold "two", type 1 and the emoji "y", and nothing of the first attachment
    // may remain after the later null.
    row("members sent twice: the later counts",
        invocation("ReceiveMessage",
            R"([{"content":"one","attachment":{"url":"u","contentType":"image/png"},"content":"two",)"
            R"("attachment":null,"type":2,"type":"1","reactions":[],"reactions":[{"emoji":"x","emoji":"y"}]}])"),
        true);
    row("unknown members with nested values",
        invocation("ReceiveMessage",
            R"([{"extra":{"a":[1,{"b":[{"c":"d"}]}],"e":null},"content":"kept","more":[[[]]],"id":5}])"),
        true);
    // 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer holds, and 1e400 is
    // beyond the range of a double. Both ways must still agree on what such numbers become.
    row("numbers of every form",
        invocation("ReceiveMessage",
            R"([{"id":18446744073709551616,"conversationId":-0.0,"senderId":1e400,)"
            R"("type":1.0,"content":123456789012345678,"sentAt":20250314}])"),
        true);
    row("odd scalar members",
        invocation("ReceiveMessage",
            R"([{"id":true,"content":false,"attachment":"x","reactions":null,)"
            R"("isEdited":"true","isDeleted":1,"sentAt":"","replyToMessageId":""}])"),
        true);
    row("empty object", invocation("ReceiveMessage", "[{}]"), true);
    // Covers a lead byte followed by "(", a three-byte sequence cut off after two bytes, a stray
    // 0xFF in a key, and 0xC0 0xAF, an overlong form of "/".
    row("invalid UTF-8 in text and keys",
        invocation(
            "ReceiveMessage", "[{\"content\":\"a\xc3(b\xe2\x82\",\"id\xff\":1,\"senderName\":\"\xc0\xaf\"}]"),
        true);
    // The expected flag is still true: the streaming reader accepts the record, and the conversion
    // then fails, leaving an event without a message on both sides.
    row("unusable reactions: dropped both ways",
        invocation("ReceiveMessage", R"([{"id":"1","reactions":{"emoji":"x"}}])"), true);
    row("reaction not an object: dropped both ways",
        invocation("ReceiveMessage", R"([{"id":"1","reactions":[{"emoji":"x"},"y"]}])"), true);
    // From here on the streaming reader must decline. It reads only events whose first argument is
    // an object and whose type, target and arguments are unambiguous.
    row("first argument a string", invocation("ReceiveMessage", R"(["text"])"), false);
    row("first argument an array", invocation("ReceiveMessage", R"([[{"id":"1"}]])"), false);
    row("first argument null", invocation("ReceiveMessage", R"([null,{"id":"1"}])"), false);
    row("target sent twice",
        R"({"type":1,"target":"Other","target":"ReceiveMessage","arguments":[)" + m + "]}", false);
    row("arguments sent twice",
        R"({"type":1,"target":"ReceiveMessage","arguments":[],"arguments":[)" + m + "]}", false);
    row("type as text", R"({"type":"1","target":"ReceiveMessage","arguments":[)" + m + "]}", false);
}

// Two separate readers, so neither result can depend on what the other way left behind. For a
// declined record only the flag is checked.
void TestHubObjectEvents::sameRecordAsTree()
{
    QFETCH(QByteArray, record);
    QFETCH(bool, streamedRead);
    const std::string text = record.toStdString();
    MessageReader fastReader;
    MessageReader treeReader;
    const std::optional<Outcome> fast = streamed(fastReader, text);
    const Outcome tree = throughTree(treeReader, text);
    QCOMPARE(fast.has_value(), streamedRead);
    if (fast)
        compareOutcomes(*fast, tree, text);
}

// Every member a message is read from has its own slot; near misses have none.
void TestHubObjectEvents::memberKeys()
{
    // The order matters: the position in this list must equal the slot that jsonKeyIndex returns.
    // The size check makes a newly added key fail here until it is listed.
    const std::string_view keys[] = {"id", "conversationId", "senderId", "senderName", "senderAvatarUrl",
        "content", "type", "sentAt", "isEdited", "isDeleted", "attachment", "reactions", "replyToMessageId",
        "replyToSenderName", "replyToContent"};
    QCOMPARE(std::size(keys), MessageDto::kJsonKeyCount);
    for (std::size_t i = 0; i < std::size(keys); ++i)
        QCOMPARE(MessageDto::jsonKeyIndex(keys[i]), int(i));
    // The misses differ by case, by an added letter or by a dropped one. Some have the length of a
    // real key, such as "contenT", so comparing lengths alone would not reject them.
    for (const std::string_view miss : {"", "ID", "Type", "types", "contenT", "sendersId", "isdeleted",
             "attachments", "conversationid", "replyToMessageID", "replyToSenderNam", "senderAvatarURL"})
        QCOMPARE(MessageDto::jsonKeyIndex(miss), -1);
}

// A bad byte from the server costs a character, not the message: it shows as
// U+FFFD, and an overlong sequence never turns into the character it hides.
void TestHubObjectEvents::invalidTextBecomesReplacementCharacters()
{
    MessageReader reader;
    const auto event = streamed(
        reader, invocation("ReceiveMessage", "[{\"content\":\"a\xc3(b\",\"senderName\":\"\xc0\xaf\"}]"));
    QVERIFY(event && event->message);
    // 0xC3 announces a second byte, but "(" cannot be one. The lone byte becomes U+FFFD and the
    // bracket survives as its own character.
    QCOMPARE(event->message->content, u"a\ufffd(b"_s);
    QVERIFY(!event->message->senderName.contains(u'/'));
    QVERIFY(event->message->senderName.contains(QChar::ReplacementCharacter));
}

// Damaged copies of a realistic event: whatever the streaming reader accepts,
// the tree reader must read to the same record. Each accepted record is
// also read by the tree reader right after, in the same reader, to catch
// arena misuse between the two ways.
void TestHubObjectEvents::randomDamageNeverDisagrees()
{
    // A second argument and the late target give the damage more structure to hit than the plain
    // message would.
    const std::string base =
        R"({"arguments":[)" + kMessage + R"(,{"n":[1,2]}],"target":"ReceiveMessage","type":1})";
    // Mostly characters with a meaning in JSON: brackets, quotes, the backslash, and pieces of
    // numbers and literals. The control byte 0x1E and the two bytes of "é", inserted singly, add
    // invalid text.
    const std::string alphabet = "{}[],:\"\\ 0-1e.tfnu\x1e\xc3\xa9";
    // The fixed seed repeats the same damage on each run, so a failing record can be reproduced.
    QRandomGenerator random(20261215);
    MessageReader reader;
    int accepted = 0;
    int rejectedByBoth = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string record = base;
        // bounded(3) gives 0 to 2, so a copy takes one to three damages.
        const int damages = 1 + int(random.bounded(3));
        for (int d = 0; d < damages; ++d) {
            const auto pos = std::size_t(random.bounded(int(record.size())));
            switch (random.bounded(3)) {
            case 0:
                // Removes one to four bytes; std::string::erase stops at the end, so a position
                // near the end is allowed. At most twelve bytes go in total, so the record never
                // becomes empty.
                record.erase(pos, 1 + random.bounded(4));
                break;
            case 1:
                record.insert(pos, 1, alphabet[std::size_t(random.bounded(int(alphabet.size())))]);
                break;
            default:
                record[pos] = alphabet[std::size_t(random.bounded(int(alphabet.size())))];
                break;
            }
        }
        const std::optional<Outcome> fast = streamed(reader, record);
        const Outcome tree = throughTree(reader, record);
        if (fast) {
            ++accepted;
            compareOutcomes(*fast, tree, record);
            // The checks in compareOutcomes leave only that helper, so without this the loop would
            // go on after a mismatch.
            if (QTest::currentTestFailed())
                return;
        } else if (!tree.event) {
            // A record that only the tree can read is counted in neither number; declining it is
            // allowed.
            ++rejectedByBoth;
        }
    }
    // The damage must leave both kinds of records, or the test shows nothing.
    QVERIFY2(accepted > 400, qPrintable(QString::number(accepted)));
    QVERIFY2(rejectedByBoth > 400, qPrintable(QString::number(rejectedByBoth)));
}

void TestHubObjectEvents::readerStaysUsableAcrossRecords()
{
    MessageReader reader;
    int wantedCalls = 0;
    // Other records stop early: the target is asked about once, as soon as it is known.
    QVERIFY(!streamed(reader, R"({"type":6})", &wantedCalls));
    QVERIFY(!streamed(reader, invocation("UserTyping", R"([{"id":"1"}])"), &wantedCalls));
    // The record of type 6 has no target and asks nothing; "UserTyping" asks once and is refused.
    // The count stays at 1 after the next record as well, which has no target either.
    QCOMPARE(wantedCalls, 1);
    QVERIFY(!streamed(reader, R"({"type":3,"invocationId":"1","result":)" + kMessage + "}", &wantedCalls));
    QCOMPARE(wantedCalls, 1);
    // A large event (beyond the arena's first block) between small ones.
    const std::string big =
        invocation("ReceiveMessage", R"([{"id":"2","content":")" + std::string(100'000, 'x') + R"("}])");
    // Repeating the round puts a small event after a large one too, so storage reused after the
    // large text is also tested.
    for (int i = 0; i < 3; ++i) {
        const auto first = streamed(reader, invocation("ReceiveMessage", "[" + kMessage + "]"));
        QVERIFY(first && first->message);
        QCOMPARE(first->message->content, u"Chào cả nhà, lịch họp tuần sau!"_s);
        QCOMPARE(first->message->reactions.size(), 2);
        // The image address comes from the attachment's "url", as its content type is image/png.
        QCOMPARE(first->message->imageUrl, std::optional(u"https://chat.example/f/a1"_s));
        const auto large = streamed(reader, big);
        QVERIFY(large && large->message);
        QCOMPARE(large->message->content.size(), 100'000);
        // A tree read through the same reader ends the round, so the next streamed read starts
        // after one of the other kind.
        QVERIFY(reader.read(R"({"type":1,"target":"x","arguments":[)" + kMessage + "]}"));
    }
}

QTEST_GUILESS_MAIN(TestHubObjectEvents)
#include "tst_hub_object_events.moc"
