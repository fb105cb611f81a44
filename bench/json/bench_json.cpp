// How fast can a server answer become records? Two realistic answers (a
// conversation list and a long message history, a few hundred KB each) are
// generated once, then read by each parser: the raw parse alone, and the
// parse followed by conversion into our records (the same fields and rules
// for every parser, so only the reader differs).

#include "models/wire_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

#ifdef VESK_BENCH_SIMDJSON
#include <simdjson.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

// Both tables are indexed by a bounded draw or a modulo of their size, so entries can be added but
// neither may become empty. The accented text and emoji give the parsers multi-byte UTF-8 to read.
// Any edit here changes the payload bytes, and figures from before it no longer compare.
const QStringList kNames {u"Nguyễn Thị Lan"_s, u"Trần Văn Minh"_s, u"Lê Hoàng Anh"_s, u"Phạm Quốc Bảo"_s,
    u"Võ Thu Trang"_s, u"Đặng Hữu Phúc"_s};
const QStringList kTexts {u"Chào anh, chiều nay họp lúc mấy giờ ạ?"_s,
    u"Em gửi báo cáo tuần, anh xem giúp em nhé 👍"_s, u"Ok"_s,
    u"Hợp đồng đã được ký, bản scan ở trong thư mục chung. Mọi người kiểm tra lại giúp."_s,
    u"Tối nay ai đi ăn không? 🍜"_s};

// Four draws are taken from rng in a fixed order (sender, id suffix, text, microseconds), and the
// rest follows from index, so one seed gives the same bytes on every run. Index 34, for example,
// gives type 1 and the time 2024-05-07T10:34:58 plus a drawn fraction. Adding or moving a draw
// alters every later message.
QJsonObject message(QRandomGenerator &rng, int index, const QString &conversationId)
{
    const int sender = int(rng.bounded(kNames.size()));
    QJsonObject m {
        {u"id"_s,
            u"6f1c2a7e-%1-4b1d-9e0f-%2"_s.arg(index, 4, 10, QChar(u'0'))
                .arg(rng.generate(), 8, 16, QChar(u'0'))},
        {u"conversationId"_s, conversationId},
        {u"senderId"_s, u"u-%1"_s.arg(sender)},
        {u"senderName"_s, kNames[sender]},
        {u"senderAvatarUrl"_s, u"/uploads/avatars/u-%1.png"_s.arg(sender)},
        {u"content"_s, kTexts[int(rng.bounded(kTexts.size()))]},
        {u"type"_s, index % 17 == 0 ? 1 : 0},
        {u"sentAt"_s,
            u"2024-05-%1T%2:%3:%4.%5Z"_s.arg(1 + index % 28, 2, 10, QChar(u'0'))
                .arg(index % 24, 2, 10, QChar(u'0'))
                .arg(index % 60, 2, 10, QChar(u'0'))
                .arg((index * 7) % 60, 2, 10, QChar(u'0'))
                .arg(rng.bounded(1000000), 6, 10, QChar(u'0'))},
        {u"isEdited"_s, index % 11 == 0},
        {u"isDeleted"_s, false},
        {u"replyToMessageId"_s, QJsonValue::Null},
        {u"replyToSenderName"_s, QJsonValue::Null},
        {u"replyToContent"_s, QJsonValue::Null},
    };
    // This is the same test that sets type to 1 above, so an attachment is present exactly on the
    // image messages. Its content type also starts with image/, which deriveImageUrl looks at.
    if (index % 17 == 0) {
        m[u"attachment"_s] = QJsonObject {{u"id"_s, u"f-%1"_s.arg(index)},
            {u"fileName"_s, u"anh-%1.jpg"_s.arg(index)}, {u"contentType"_s, u"image/jpeg"_s},
            {u"url"_s, u"/uploads/files/f-%1.jpg"_s.arg(index)}, {u"sizeBytes"_s, 120000 + index}};
    }
    if (index % 5 == 0) {
        m[u"reactions"_s] =
            QJsonArray {QJsonObject {{u"emoji"_s, u"👍"_s}, {u"count"_s, 3}, {u"hasReacted"_s, true}},
                QJsonObject {{u"emoji"_s, u"❤️"_s}, {u"count"_s, 1}, {u"hasReacted"_s, false}}};
    } else {
        // The key is written even when there is nothing in it, so the readers meet empty arrays on
        // four rows out of five.
        m[u"reactions"_s] = QJsonArray {};
    }
    // These assignments replace the nulls set above. Index 9 gets m-8 as its reply id, and the
    // quoted name is the one after the sender's, wrapping from the last name to the first.
    if (index % 9 == 0) {
        m[u"replyToMessageId"_s] = u"m-%1"_s.arg(index - 1);
        m[u"replyToSenderName"_s] = kNames[(sender + 1) % kNames.size()];
        m[u"replyToContent"_s] = kTexts[0];
    }
    return m;
}

// The seed is fixed and the generator local, so the result depends on count alone.
QByteArray conversationList(int count)
{
    QRandomGenerator rng(42);
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        const QString id = u"c-%1"_s.arg(i);
        // Every third conversation is a group of eight, the others have two participants. For 400
        // conversations that is 134 groups and 266 pairs, or 1604 participant objects, which is
        // where much of this payload's nesting comes from.
        const bool group = i % 3 == 0;
        QJsonArray participants;
        for (int p = 0; p < (group ? 8 : 2); ++p) {
            participants.append(QJsonObject {{u"userId"_s, u"u-%1"_s.arg((i + p) % 500)},
                {u"displayName"_s, kNames[p % kNames.size()]},
                {u"avatarUrl"_s, u"/uploads/avatars/u-%1.png"_s.arg(p)}, {u"isAdmin"_s, p == 0}});
        }
        // Braced initialisers are evaluated left to right, so message() takes its draws before the
        // unread count takes one. Swapping those two fields would change the generated data.
        list.append(QJsonObject {{u"id"_s, id},
            {u"name"_s, group ? u"Phòng Kỹ thuật %1"_s.arg(i) : kNames[i % kNames.size()]},
            {u"avatarUrl"_s, u"/uploads/avatars/c-%1.png"_s.arg(i)}, {u"type"_s, group ? 1 : 0},
            {u"participants"_s, participants}, {u"lastMessage"_s, message(rng, i, id)},
            {u"unreadCount"_s, int(rng.bounded(20))}, {u"isLocked"_s, i % 50 == 0}});
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

// A flat array of messages in one conversation, from a seed of its own, so changing the
// conversation list leaves this payload untouched.
QByteArray messageHistory(int count)
{
    QRandomGenerator rng(7);
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(message(rng, i, u"c-1"_s));
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

const QByteArray &conversationsPayload()
{
    // Built on the first call and kept for the life of the process. main asks for the size of both
    // payloads before any benchmark starts, so generation never falls inside a timed loop. The
    // count is repeated in the text that label() prints, and the two must change together.
    static const QByteArray payload = conversationList(400);
    return payload;
}

const QByteArray &messagesPayload()
{
    static const QByteArray payload = messageHistory(1000);
    return payload;
}

// Zero selects the conversations and any other value the messages. label() and the converting
// benchmarks branch on the same rule, so a third payload would need a change in each of them.
const QByteArray &payload(int which)
{
    return which == 0 ? conversationsPayload() : messagesPayload();
}

// Call this after the timing loop, when iterations() holds the final count. Throughput is measured
// in JSON bytes read, also for the benchmarks that go on to build records, so both kinds can be
// compared on one scale.
void label(benchmark::State &state, int which)
{
    state.SetLabel(which == 0 ? "400 conversations" : "1000 messages");
    state.SetBytesProcessed(qint64(state.iterations()) * payload(which).size());
}

// Needs type and attachments filled in already. Only the first attachment is looked at, and either
// an image type or an image/ content type is enough, so a text message carrying a JPEG gets an
// imageUrl too. Otherwise the field is left as it was.
void deriveImageUrl(MessageDto &m)
{
    if (!m.attachments.isEmpty() &&
        (m.type == MessageType::image || m.attachments.first().contentType.startsWith(u"image/"_s)))
        m.imageUrl = m.attachments.first().url;
}

// --- Qt's reader, with the same conversion rules written against QJsonValue.

namespace qjson {

// Turns a scalar of whatever kind into text, so a server that sends an id as a number still yields
// a usable string. A missing key arrives here as undefined and gives a null QString, like an
// explicit null. An object becomes its compact JSON.
QString str(const QJsonValue &v)
{
    if (v.isNull() || v.isUndefined())
        return QString();
    if (v.isString())
        return v.toString();
    if (v.isBool())
        return v.toBool() ? u"true"_s : u"false"_s;
    if (v.isDouble())
        return json_utils::numberText(v.toDouble()); // already lossy: 5 and 5.0 are the same here
    return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}
// A fraction is cut toward zero, so 3.9 gives 3. Booleans, nulls and missing keys give no value,
// which leaves the choice of default to the caller.
std::optional<qint64> toInt(const QJsonValue &v)
{
    if (v.isDouble())
        return qint64(v.toDouble());
    if (v.isString())
        return json_utils::parseInteger(v.toString());
    return std::nullopt;
}
// Only a JSON true counts: the number 1 and the string "true" both read as false.
bool flag(const QJsonValue &v)
{
    return v.isBool() && v.toBool();
}

MessageDto message(const QJsonObject &o)
{
    MessageDto m;
    m.id = str(o[u"id"]);
    m.conversationId = str(o[u"conversationId"]);
    m.senderId = str(o[u"senderId"]);
    m.senderName = str(o[u"senderName"]);
    m.senderAvatarUrl = str(o[u"senderAvatarUrl"]);
    m.content = str(o[u"content"]);
    const auto type = toInt(o[u"type"]);
    // The range is checked before the cast, so an enum value outside 0 to 3 is never made: 7, -1
    // and a missing type all become text. The test on the optional has to come first because the
    // others dereference it.
    m.type = type && *type >= 0 && *type < 4 ? MessageType(*type) : MessageType::text;
    const auto sent = json_utils::parseIsoDateTime(str(o[u"sentAt"]));
    // A time that cannot be read becomes the moment of conversion, so two readings of such a
    // message can differ. QDateTime stops at milliseconds while the payload has six digits of
    // fraction, hence the separate field for the remainder.
    m.sentAt = sent ? sent->dateTime : QDateTime::currentDateTime();
    m.sentAtExtraMicros = sent ? sent->extraMicros : 0;
    m.isEdited = flag(o[u"isEdited"]);
    m.isDeleted = flag(o[u"isDeleted"]);
    // The wire has a single attachment object, the record a list, so the list ends up with one
    // entry or none.
    if (o[u"attachment"].isObject()) {
        const QJsonObject a = o[u"attachment"].toObject();
        m.attachments.append(AttachmentDto {str(a[u"id"]), str(a[u"fileName"]), str(a[u"contentType"]),
            str(a[u"url"]), toInt(a[u"sizeBytes"]).value_or(0)});
    }
    // toArray() gives an empty array for a missing or differently typed value, so no check is
    // needed before the loop.
    for (const QJsonValue &r : o[u"reactions"].toArray()) {
        const QJsonObject ro = r.toObject();
        m.reactions.append(
            {str(ro[u"emoji"]), int(toInt(ro[u"count"]).value_or(0)), flag(ro[u"hasReacted"])});
    }
    if (!o[u"replyToMessageId"].isNull())
        m.replyToMessageId = str(o[u"replyToMessageId"]);
    m.replyToSenderName = str(o[u"replyToSenderName"]);
    m.replyToContent = str(o[u"replyToContent"]);
    // Comes last because it reads the type and attachments set above.
    deriveImageUrl(m);
    return m;
}

ConversationDto conversation(const QJsonObject &o)
{
    ConversationDto c;
    c.id = str(o[u"id"]);
    c.name = str(o[u"name"]);
    c.avatarUrl = str(o[u"avatarUrl"]);
    // Accepts the word in any letter case or the number 1. The generated payload sends numbers: 1
    // becomes the text "1", fails the first test and passes the second. An empty optional compares
    // unequal to 1, so a missing type means direct.
    c.type = str(o[u"type"]).toLower() == u"group"_s || toInt(o[u"type"]) == 1 ? ConversationType::group
                                                                               : ConversationType::direct;
    QList<MemberDto> members;
    for (const QJsonValue &p : o[u"participants"].toArray()) {
        const QJsonObject po = p.toObject();
        members.append(
            {str(po[u"userId"]), str(po[u"displayName"]), str(po[u"avatarUrl"]), flag(po[u"isAdmin"])});
    }
    c.members = members;
    // Without a last message object the field keeps its default value.
    if (o[u"lastMessage"].isObject())
        c.lastMessage = message(o[u"lastMessage"].toObject());
    c.unreadCount = int(toInt(o[u"unreadCount"]).value_or(0));
    c.isLocked = flag(o[u"isLocked"]);
    return c;
}

} // namespace qjson

void QtJson_Parse(benchmark::State &state)
{
    const int which = int(state.range(0));
    for (auto _ : state) {
        // The document is destroyed at the end of each pass, so the time covers freeing the tree
        // as well as building it.
        QJsonDocument doc = QJsonDocument::fromJson(payload(which));
        benchmark::DoNotOptimize(doc);
    }
    label(state, which);
}

void QtJson_ParseAndConvert(benchmark::State &state)
{
    const int which = int(state.range(0));
    for (auto _ : state) {
        // The array shares the parsed data and keeps it alive after the temporary document is
        // gone. It is const so that looping over it does not detach a copy, which would be counted
        // in the time.
        const QJsonArray array = QJsonDocument::fromJson(payload(which)).array();
        if (which == 0) {
            QList<ConversationDto> list;
            for (const QJsonValue &v : array)
                list.append(qjson::conversation(v.toObject()));
            benchmark::DoNotOptimize(list);
        } else {
            QList<MessageDto> list;
            for (const QJsonValue &v : array)
                list.append(qjson::message(v.toObject()));
            benchmark::DoNotOptimize(list);
        }
    }
    label(state, which);
}

// --- Boost.JSON: the client's own reader.

void BoostJson_Parse(benchmark::State &state)
{
    const int which = int(state.range(0));
    for (auto _ : state) {
        // With no memory resource passed, the value uses the default one, and releasing its nodes
        // is part of each pass. BoostJson_ParseArena differs only in that.
        boost::json::value value = json_utils::parseJson(payload(which));
        benchmark::DoNotOptimize(value);
    }
    label(state, which);
}

void BoostJson_ParseArena(benchmark::State &state)
{
    const int which = int(state.range(0));
    for (auto _ : state) {
        // The arena must be declared before the value, since locals are destroyed in reverse order
        // and the value's nodes live in the arena. A new one for each pass stops memory from
        // piling up across iterations and includes its release in the time.
        boost::json::monotonic_resource arena;
        boost::json::value value = json_utils::parseJson(payload(which), &arena);
        benchmark::DoNotOptimize(value);
    }
    label(state, which);
}

void BoostJson_ParseAndConvert(benchmark::State &state)
{
    const int which = int(state.range(0));
    for (auto _ : state) {
        if (which == 0) {
            // Parsing and conversion happen inside this one call, the same one main checks against
            // Qt's reader.
            auto list = json_utils::recordListFromBytes<ConversationDto>(payload(which));
            benchmark::DoNotOptimize(list);
        } else {
            auto list = json_utils::recordListFromBytes<MessageDto>(payload(which));
            benchmark::DoNotOptimize(list);
        }
    }
    label(state, which);
}

#ifdef VESK_BENCH_SIMDJSON
// --- simdjson (DOM API), with the same conversion rules.

namespace simd {

// The value_unsafe() calls skip the error check, which is sound only because each case has already
// established the type. Keep each getter matched to its case label.
QString str(simdjson::dom::element e)
{
    switch (e.type()) {
    case simdjson::dom::element_type::NULL_VALUE:
        return QString();
    case simdjson::dom::element_type::STRING: {
        // The view points into the parser's own buffer, which the next parse overwrites. fromUtf8
        // copies the text, so the records can outlive the document.
        std::string_view s = e.get_string().value_unsafe();
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    case simdjson::dom::element_type::INT64:
        return QString::number(e.get_int64().value_unsafe());
    // simdjson reports this type only for integers too large for a signed 64-bit value, such as
    // 9223372036854775808.
    case simdjson::dom::element_type::UINT64:
        return QString::number(e.get_uint64().value_unsafe());
    case simdjson::dom::element_type::DOUBLE:
        return json_utils::numberText(e.get_double().value_unsafe());
    case simdjson::dom::element_type::BOOL:
        return e.get_bool().value_unsafe() ? u"true"_s : u"false"_s;
    default: {
        const std::string text = simdjson::minify(e);
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    }
}
// get() returns an error code, so a true result means the key was not found. simdjson looks a key
// up by walking the object's fields, so every named read in the converters below costs such a
// walk.
QString str(simdjson::dom::object o, std::string_view key)
{
    simdjson::dom::element e;
    return o[key].get(e) ? QString() : str(e);
}
// Integers are read directly here, without the detour through double that the Qt version takes.
// The element is examined only after the lookup has succeeded.
std::optional<qint64> toInt(simdjson::dom::object o, std::string_view key)
{
    simdjson::dom::element e;
    if (o[key].get(e))
        return std::nullopt;
    if (e.is_int64())
        return e.get_int64().value_unsafe();
    if (e.is_double())
        return qint64(e.get_double().value_unsafe());
    if (e.is_string())
        return json_utils::parseInteger(str(e));
    return std::nullopt;
}
bool flag(simdjson::dom::object o, std::string_view key)
{
    simdjson::dom::element e;
    return !o[key].get(e) && e.is_bool() && e.get_bool().value_unsafe();
}

// Mirrors qjson::message field by field, and the timings compare only while both do the same work.
// The check in main covers Boost and Qt, so a rule changed there has to be carried over here by
// hand.
MessageDto message(simdjson::dom::object o)
{
    MessageDto m;
    m.id = str(o, "id");
    m.conversationId = str(o, "conversationId");
    m.senderId = str(o, "senderId");
    m.senderName = str(o, "senderName");
    m.senderAvatarUrl = str(o, "senderAvatarUrl");
    m.content = str(o, "content");
    const auto type = toInt(o, "type");
    m.type = type && *type >= 0 && *type < 4 ? MessageType(*type) : MessageType::text;
    const auto sent = json_utils::parseIsoDateTime(str(o, "sentAt"));
    m.sentAt = sent ? sent->dateTime : QDateTime::currentDateTime();
    m.sentAtExtraMicros = sent ? sent->extraMicros : 0;
    m.isEdited = flag(o, "isEdited");
    m.isDeleted = flag(o, "isDeleted");
    simdjson::dom::object a;
    // Fetching into a typed object fails both for a missing key and for a value of another type,
    // so this one test does the work of isObject().
    if (!o["attachment"].get(a)) {
        m.attachments.append(AttachmentDto {str(a, "id"), str(a, "fileName"), str(a, "contentType"),
            str(a, "url"), toInt(a, "sizeBytes").value_or(0)});
    }
    simdjson::dom::array reactions;
    if (!o["reactions"].get(reactions)) {
        // Converting an element to an object throws if it is something else, unlike Qt's
        // toObject(), so this loop relies on every entry being an object, as the generated ones
        // are.
        for (simdjson::dom::object r : reactions)
            m.reactions.append({str(r, "emoji"), int(toInt(r, "count").value_or(0)), flag(r, "hasReacted")});
    }
    simdjson::dom::element reply;
    // The null test is needed because a null is a successful lookup. Most generated messages carry
    // one here, and the field then keeps its default.
    if (!o["replyToMessageId"].get(reply) && !reply.is_null())
        m.replyToMessageId = str(reply);
    m.replyToSenderName = str(o, "replyToSenderName");
    m.replyToContent = str(o, "replyToContent");
    deriveImageUrl(m);
    return m;
}

ConversationDto conversation(simdjson::dom::object o)
{
    ConversationDto c;
    c.id = str(o, "id");
    c.name = str(o, "name");
    c.avatarUrl = str(o, "avatarUrl");
    c.type = str(o, "type").toLower() == u"group"_s || toInt(o, "type") == 1 ? ConversationType::group
                                                                             : ConversationType::direct;
    QList<MemberDto> members;
    simdjson::dom::array participants;
    if (!o["participants"].get(participants)) {
        for (simdjson::dom::object p : participants)
            members.append(
                {str(p, "userId"), str(p, "displayName"), str(p, "avatarUrl"), flag(p, "isAdmin")});
    }
    c.members = members;
    simdjson::dom::object last;
    if (!o["lastMessage"].get(last))
        c.lastMessage = message(last);
    c.unreadCount = int(toInt(o, "unreadCount").value_or(0));
    c.isLocked = flag(o, "isLocked");
    return c;
}

} // namespace simd

void Simdjson_Parse(benchmark::State &state)
{
    const int which = int(state.range(0));
    // Kept outside the loop so that its buffers are allocated once and reused by later passes.
    simdjson::dom::parser parser;
    // simdjson reads a little past the end of its input and needs padding there. The copy is made
    // once, before timing, so this figure is the parse alone, while Simdjson_ParseAndConvert pays
    // for the copy on every pass.
    const simdjson::padded_string json(payload(which).constData(), std::size_t(payload(which).size()));
    for (auto _ : state) {
        simdjson::dom::element doc;
        if (parser.parse(json).get(doc))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(doc);
    }
    label(state, which);
}

void Simdjson_ParseAndConvert(benchmark::State &state)
{
    const int which = int(state.range(0));
    simdjson::dom::parser parser;
    for (auto _ : state) {
        // The padded copy is part of the cost: a network body is not padded.
        const simdjson::padded_string json(payload(which).constData(), std::size_t(payload(which).size()));
        simdjson::dom::array array;
        // Fails on malformed JSON and also when the top level is not an array. The break then
        // keeps the unfilled array from being read.
        if (parser.parse(json).get(array)) {
            state.SkipWithError("parse failed");
            break;
        }
        if (which == 0) {
            QList<ConversationDto> list;
            for (simdjson::dom::object o : array)
                list.append(simd::conversation(o));
            benchmark::DoNotOptimize(list);
        } else {
            QList<MessageDto> list;
            for (simdjson::dom::object o : array)
                list.append(simd::message(o));
            benchmark::DoNotOptimize(list);
        }
    }
    label(state, which);
}

// The two arguments are the payload numbers that state.range(0) hands back, so each benchmark runs
// once per payload. These registrations exist only when simdjson is built in.
BENCHMARK(Simdjson_Parse)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(Simdjson_ParseAndConvert)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
#endif

// Where conversion time goes: one date-time read, zone conversion included.
void ParseIsoDateTime(benchmark::State &state)
{
    // The string is made once outside the loop, so only the reading of it is timed.
    const QString text = u"2024-05-01T08:30:00.123456Z"_s;
    for (auto _ : state) {
        auto date = json_utils::parseIsoDateTime(text);
        benchmark::DoNotOptimize(date);
    }
}
// No unit is set, so this one reports in the library's default nanoseconds, which suits a single
// short read better than microseconds.
BENCHMARK(ParseIsoDateTime);

BENCHMARK(QtJson_Parse)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(QtJson_ParseAndConvert)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BoostJson_Parse)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BoostJson_ParseArena)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BoostJson_ParseAndConvert)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

// The order matters: the time zone is set before any date is converted, both payloads are built
// before anything is timed, and the readers are compared before the benchmarks run.
int main(int argc, char **argv)
{
    // The conversions print local times; a fixed zone keeps runs comparable.
    qputenv("TZ", "Asia/Ho_Chi_Minh");
    std::printf("payloads: conversations %lld bytes, messages %lld bytes\n",
        static_cast<long long>(conversationsPayload().size()),
        static_cast<long long>(messagesPayload().size()));
    // Both readers must agree before their speed means anything.
    const auto viaBoost = json_utils::recordListFromBytes<ConversationDto>(conversationsPayload());
    // Only the conversation list is compared, but each of its 400 entries holds a last message
    // built by message(), so attachments, reactions and replies are compared along with it.
    QList<ConversationDto> viaQt;
    for (const QJsonValue &v : QJsonDocument::fromJson(conversationsPayload()).array())
        viaQt.append(qjson::conversation(v.toObject()));
    // A mismatch ends the program with status 1 before any timing is printed.
    if (viaBoost != viaQt) {
        std::fprintf(stderr, "the readers disagree on the conversation list\n");
        return 1;
    }
    // Takes its own flags out of the argument list, which is why it is given the address of argc.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
