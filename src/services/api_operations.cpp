// The REST operations of ApiService: one request each, its fallback text,
// and the conversion of the answer into wire records.
#include "services/api_service.h"

#include <QTimeZone>

using namespace Qt::Literals::StringLiterals;

namespace {

// Converts every element of a list answer with T::fromJson, in order.
template<typename T>
QList<T> recordsOf(const boost::json::array &array)
{
    QList<T> records;
    records.reserve(qsizetype(array.size()));
    for (std::size_t i = 0; i < array.size(); ++i) {
        // The index goes along as context for conversion errors: "[2]" names the third element.
        records.append(json_utils::withContext("[" + std::to_string(i) + "]",
            [&] { return T::fromJson(json_utils::requireObject(array[i], "list element")); }));
    }
    return records;
}

} // namespace

// Returns the response's own object, or a shared empty one when there was no body, so callers can
// look up keys without checking first. The reference may point into `response` and must not
// outlive it. Other JSON kinds and non-empty text throw JsonConversionError.
const boost::json::object &ApiService::answerObject(const HttpResponse &response)
{
    static const boost::json::object empty;
    if (const auto *object = response.object())
        return *object;
    const auto *text = std::get_if<QString>(&response.body);
    if (std::holds_alternative<std::monostate>(response.body) || (text && text->isEmpty()))
        return empty;
    if (const auto *json = response.json())
        throw JsonConversionError("expected an object, got " + std::string(json_utils::kindName(*json)));
    throw JsonConversionError("expected a JSON object, got text");
}

// Accepts letters, digits and - . _ ~ + / followed by any number of "=". "abc==" passes; an empty
// text, "==" alone and "a=b" do not. Spaces and line breaks are refused too, which keeps them out
// of a request header.
bool ApiService::isBearerToken(QStringView token)
{
    qsizetype end = token.size();
    while (end > 0 && token[end - 1] == u'=')
        --end;
    if (end == 0)
        return false;
    for (const QChar c : token.first(end)) {
        const char16_t u = c.unicode();
        const bool alnum = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
        if (!alnum && u != u'-' && u != u'.' && u != u'_' && u != u'~' && u != u'+' && u != u'/')
            return false;
    }
    return true;
}

// Writes the instant in UTC, adding the microseconds that QDateTime cannot hold as three more
// digits. 10:00:00.123 at +07:00 with 45 extra ends in "T03:00:00.123045Z"; with 0 extra it ends
// in ".123Z".
QString ApiService::formatBefore(const QDateTime &instant, int extraMicros)
{
    const QDateTime utc = instant.toTimeZone(QTimeZone::utc());
    QString text = utc.toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
    // Padding matters: without it 45 would read as .12345, a later instant than .123045.
    if (extraMicros > 0)
        text += u"%1"_s.arg(extraMicros % 1000, 3, 10, QLatin1Char('0'));
    return QString(text + u'Z');
}

// Encodes an id so that it stays one path segment: "a/b" becomes "a%2Fb" rather than two segments.
QString ApiService::pathSegment(const QString &id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QCoro::Task<QList<ConversationPtr>> ApiService::getConversations()
{
    const boost::json::array list =
        co_await getList(u"api/conversations"_s, u"Lỗi tải danh sách hội thoại"_s);
    QList<ConversationPtr> conversations;
    // The records are moved, not copied, into shared objects; the temporary list lives until the
    // loop ends.
    for (ConversationDto &conversation : recordsOf<ConversationDto>(list))
        conversations.append(std::make_shared<ConversationDto>(std::move(conversation)));
    co_return conversations;
}

// Fetches one page of up to 50 messages. Without `before` no cursor is sent, and beforeExtraMicros
// is then ignored. The cursor keeps its microseconds, since one cut to milliseconds would name a
// slightly earlier instant.
QCoro::Task<QList<MessageDto>> ApiService::getMessages(
    QString conversationId, std::optional<QDateTime> before, int beforeExtraMicros)
{
    QList<std::pair<QString, QString>> query {{u"pageSize"_s, u"50"_s}};
    if (before)
        query.append({u"before"_s, formatBefore(*before, beforeExtraMicros)});
    const boost::json::array list =
        co_await getList(QString(u"api/conversations/"_s + pathSegment(conversationId) + u"/messages"_s),
            u"Lỗi tải tin nhắn"_s, std::move(query));
    co_return recordsOf<MessageDto>(list);
}

QCoro::Task<QList<MessageDto>> ApiService::getPinnedMessages(QString conversationId)
{
    const boost::json::array list = co_await getList(
        QString(u"api/conversations/"_s + pathSegment(conversationId) + u"/pinned-messages"_s),
        u"Lỗi tải tin nhắn đã ghim"_s);
    co_return recordsOf<MessageDto>(list);
}

// The answer's body is not looked at; the absence of an exception is the success signal.
QCoro::Task<> ApiService::hideConversation(QString conversationId)
{
    HttpRequest request;
    request.method = "POST";
    request.path = QString(u"api/conversations/"_s + pathSegment(conversationId) + u"/hide"_s);
    co_await sendAuthenticated(std::move(request), u"Lỗi xoá cuộc trò chuyện"_s);
}

QCoro::Task<QList<SourceTypeDto>> ApiService::getSourceTypes()
{
    const boost::json::array list =
        co_await getList(u"api/source-conversations/types"_s, u"Lỗi tải danh sách loại nhóm"_s);
    co_return recordsOf<SourceTypeDto>(list);
}

// Posts the type and code as a JSON object and returns the conversation's id from the answer. An
// answer without a body reads as an object without keys, while one that is not an object throws
// JsonConversionError.
QCoro::Task<QString> ApiService::joinSourceConversation(QString sourceType, QString sourceCode)
{
    boost::json::object body;
    body["sourceType"] = sourceType.toStdString();
    body["sourceCode"] = sourceCode.toStdString();
    HttpRequest request;
    request.method = "POST";
    request.path = u"api/source-conversations/join"_s;
    request.body = boost::json::value(std::move(body));
    const HttpResponse response =
        co_await sendAuthenticated(std::move(request), u"Lỗi tham gia nhóm trao đổi"_s);
    co_return json_utils::toStr(answerObject(response).if_contains("conversationId"));
}

QCoro::Task<QList<DepartmentGroup>> ApiService::getContacts()
{
    const boost::json::array list = co_await getList(u"api/users/contacts"_s, u"Lỗi tải danh bạ"_s);
    co_return recordsOf<DepartmentGroup>(list);
}

// The text is passed on as typed, without trimming or a check for emptiness.
QCoro::Task<QList<MemberDto>> ApiService::searchUsers(QString query)
{
    QList<std::pair<QString, QString>> parameters;
    parameters.append({u"q"_s, query});
    const boost::json::array list =
        co_await getList(u"api/users/search"_s, u"Lỗi tìm người dùng"_s, std::move(parameters));
    co_return recordsOf<MemberDto>(list);
}

// The elements are plain values rather than objects, so recordsOf() does not apply; repeated ids
// collapse in the set.
QCoro::Task<QSet<QString>> ApiService::getOnlineUserIds()
{
    const boost::json::array list = co_await getList(u"api/users/online"_s, u"Lỗi tải trạng thái online"_s);
    QSet<QString> ids;
    for (const boost::json::value &element : list)
        ids.insert(json_utils::toStr(&element));
    co_return ids;
}
