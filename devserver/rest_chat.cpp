// Conversations, messages, source groups and the directory.
#include "rest_api.h"

#include <map>

using namespace Qt::Literals::StringLiterals;

namespace devserver {

namespace {

// Searching "nguyen" finds "Nguyễn": accents and case are ignored, đ counts as d.
QString foldForSearch(const QString &text)
{
    // Form D splits an accented letter into its base and separate marks: "ễ" becomes "e" plus a
    // circumflex plus a tilde. Dropping the marks in the loop then leaves a plain "e".
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        // The stroke of đ is part of the letter in Unicode, so decomposition leaves it whole and
        // it has to be mapped by hand.
        if (c == u'đ' || c == u'Đ')
            c = u'd';
        out.append(c.toLower());
    }
    return out;
}

constexpr int defaultPageSize = 50;
constexpr int maxPageSize = 100;
constexpr int maxSearchResults = 20;

} // namespace

// conversationList supplies the finished JSON text for the body, so the response is filled in
// field by field here instead of going through HttpResponse::json. The ids come from the store
// already sorted by latest activity, without those the caller has hidden.
HttpResponse RestApi::conversations(const HttpRequest &request, const AccessClaims &claims)
{
    const Viewer viewer {claims.userId, request.baseUrl};
    return {200, "application/json; charset=utf-8",
        m_json.conversationList(m_store.visibleConversationIds(claims.userId), viewer), {}};
}

// Returns one page of history, newest first. To go further back, a client passes the time of the
// oldest message it holds as "before"; that message is not repeated, because the store compares
// with a strict "less than".
HttpResponse RestApi::messages(const HttpRequest &request, const AccessClaims &claims, qint64 conversationId)
{
    int pageSize = defaultPageSize;
    if (request.query.hasQueryItem(u"pageSize"_s)) {
        bool ok = false;
        pageSize = request.query.queryItemValue(u"pageSize"_s).toInt(&ok);
        // Text that is no number, zero and negative sizes are refused, but a size that is too
        // large is only cut down: 500 is served as 100.
        if (!ok || pageSize < 1)
            return HttpResponse::error(400, u"pageSize không hợp lệ"_s);
        pageSize = std::min(pageSize, maxPageSize);
    }
    std::optional<qint64> before;
    if (request.query.hasQueryItem(u"before"_s)) {
        // Full decoding matters because the colons of a time may arrive as %3A, which would not
        // parse as a time.
        before = parseIsoUtc(request.query.queryItemValue(u"before"_s, QUrl::FullyDecoded));
        if (!before)
            return HttpResponse::error(400, u"Thời điểm before không hợp lệ"_s);
    }
    const Viewer viewer {claims.userId, request.baseUrl};
    QJsonArray out;
    for (const MessageRow &row : m_store.messagesBefore(conversationId, before, pageSize))
        out.append(m_json.message(row, viewer));
    return HttpResponse::json(out);
}

HttpResponse RestApi::pinned(const HttpRequest &request, const AccessClaims &claims, qint64 conversationId)
{
    return HttpResponse::json(m_json.pinnedMessages(conversationId, Viewer {claims.userId, request.baseUrl}));
}

HttpResponse RestApi::hide(const AccessClaims &claims, qint64 conversationId)
{
    // Hidden for this user only, until the next message arrives in it.
    m_store.setHidden(conversationId, claims.userId, true);
    return HttpResponse::empty(204);
}

// The join itself is done by the chat hub, which also supplies the text for a refusal. A missing
// or non-string field reads as an empty string and is passed on like that.
HttpResponse RestApi::joinSource(const HttpRequest &request, const AccessClaims &claims)
{
    QJsonObject body;
    HttpResponse error;
    if (!parseJsonObject(request, &body, &error))
        return error;
    QString message;
    const auto id = m_chat.joinSource(claims.userId, body.value(u"sourceType"_s).toString(),
        body.value(u"sourceCode"_s).toString(), &message);
    if (!id)
        return HttpResponse::error(400, message);
    return HttpResponse::json(QJsonObject {{u"conversationId"_s, idText(*id)}});
}

// Builds the tree department, division, users in one pass over the users. QHash keeps no order, so
// the two order containers remember when each name first appeared, and the second loop follows
// them.
HttpResponse RestApi::contacts(const HttpRequest &request, const AccessClaims &claims)
{
    // Departments and divisions in the order they first appear among users (seed order).
    const Viewer viewer {claims.userId, request.baseUrl};
    QList<QString> departmentOrder;
    QHash<QString, QList<QString>> divisionOrder;
    QHash<QString, QJsonArray> usersByDivision; // key: department + '\n' + division
    for (const UserRow *user : m_store.users()) {
        if (user->id == claims.userId)
            continue; // the directory lists the others
        if (!departmentOrder.contains(user->department))
            departmentOrder.append(user->department);
        QList<QString> &divisions = divisionOrder[user->department];
        if (!divisions.contains(user->division))
            divisions.append(user->division);
        // The newline keeps the two names apart in the key; without it "A" + "BC" and "AB" + "C"
        // would share one list.
        usersByDivision[QString(user->department + u'\n' + user->division)].append(
            m_json.contact(*user, viewer));
    }
    QJsonArray out;
    for (const QString &department : departmentOrder) {
        QJsonArray divisions;
        for (const QString &division : divisionOrder.value(department)) {
            divisions.append(QJsonObject {{u"division"_s, division},
                {u"users"_s, usersByDivision.value(QString(department + u'\n' + division))}});
        }
        out.append(QJsonObject {{u"department"_s, department}, {u"divisions"_s, divisions}});
    }
    return HttpResponse::json(out);
}

// Matches the text anywhere in the display name, username or email. The needle is folded once, and
// each display name is folded the same way so that both sides compare in one form.
HttpResponse RestApi::searchUsers(const HttpRequest &request, const AccessClaims &claims)
{
    const QString needle = foldForSearch(request.query.queryItemValue(u"q"_s, QUrl::FullyDecoded).trimmed());
    QJsonArray out;
    // An empty needle is contained in every string and would list the whole directory, so it gets
    // an empty list, as does an overlong one.
    if (needle.isEmpty() || needle.size() > 100)
        return HttpResponse::json(out);
    const Viewer viewer {claims.userId, request.baseUrl};
    for (const UserRow *user : m_store.users()) {
        if (user->id == claims.userId)
            continue;
        if (foldForSearch(user->displayName).contains(needle) || user->username.toLower().contains(needle) ||
            user->email.toLower().contains(needle)) {
            out.append(QJsonObject {{u"userId"_s, idText(user->id)}, {u"displayName"_s, user->displayName},
                {u"avatarUrl"_s, m_json.avatarUrl(user, viewer)}, {u"isAdmin"_s, false},
                {u"email"_s, user->email}});
            // The check follows the append, so the answer stops at exactly 20 entries, taken in
            // the store's user order without ranking.
            if (out.size() >= maxSearchResults)
                break;
        }
    }
    return HttpResponse::json(out);
}

HttpResponse RestApi::onlineUsers()
{
    QJsonArray out;
    for (qint64 id : m_hub.onlineUserIds())
        out.append(idText(id));
    return HttpResponse::json(out);
}

} // namespace devserver
