/*
 * Turns rows from the store into the JSON objects sent to one reader, with small helpers for
 * dates, ids and file addresses. The builders nest: a conversation holds its members and last
 * message, and a message holds its attachment, reactions and reply preview. Each builder fetches
 * the related rows it needs from the store as it goes, so the cost grows with the number of
 * objects built. The viewer is passed down unchanged and decides addresses, the name of a direct
 * conversation, reaction flags and unread counts. The list writer behind conversationList()
 * repeats these shapes by hand, so a key changed here must change there too.
 */
#include "wire_json.h"

#include <QDateTime>

#include <cstdio>
#include <map>

using namespace Qt::Literals::StringLiterals;

namespace devserver {

QString isoUtc(qint64 ms)
{
    // UTC with a "Z" suffix and milliseconds: 2024-06-01T08:30:00.123Z. Written by hand for the
    // years Qt writes in four digits: a list of thousands of conversations has two dates each, and
    // QDateTime's formatting is most of the time they take. Straight to UTC, too: by way of local
    // time the C library would look up the time zone (a stat of /etc/localtime) for every date.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    const QDate date = at.date();
    if (date.year() < 0 || date.year() > 9999)
        return at.toString(Qt::ISODateWithMs);
    // The remainder of a negative time is negative, so a day is added and the remainder taken
    // again. For ms = -1 this gives 86,399,999, which is 23:59:59.999 and fits the date 1969-12-31
    // computed above.
    const qint64 msOfDay = ((ms % 86'400'000) + 86'400'000) % 86'400'000;
    char text[32];
    // With msOfDay = 30,600,123 the fields are 8 hours, 510 % 60 = 30 minutes, 30,600 % 60 = 0
    // seconds and 123 milliseconds. The text is 24 characters plus the terminator, which fits the
    // buffer because the year has at most four digits here.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", date.year(), date.month(),
        date.day(), int(msOfDay / 3'600'000), int(msOfDay / 60'000 % 60), int(msOfDay / 1000 % 60),
        int(msOfDay % 1000));
    return QString::fromLatin1(text);
}

std::optional<qint64> parseIsoUtc(const QString &text)
{
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text, Qt::ISODate);
    // Unreadable text gives nullopt rather than 0, since 0 is a real time, the epoch itself.
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toMSecsSinceEpoch();
}

QString absoluteUrl(const QString &baseUrl, const QString &relativePath)
{
    // An empty path means there is no file, so the result stays empty instead of becoming the bare
    // base address.
    if (relativePath.isEmpty())
        return {};
    // The two parts are joined as they stand, with no slash added. Attachment paths start with
    // "files/", so the base address has to end with the slash.
    return QString(baseUrl + relativePath);
}

QString idText(qint64 id)
{
    // Ids travel as text: a JSON reader that keeps numbers as doubles would round those above
    // 2^53.
    return QString::number(id);
}

qint64 parseId(const QString &text)
{
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    // Zero stands for failure, so it can't be a usable id. "12" gives 12, while "0", "-3", "abc"
    // and a number too large for 64 bits all give 0.
    return ok && id > 0 ? id : 0;
}

QString WireJson::avatarUrl(const UserRow *user, const Viewer &viewer) const
{
    return user ? absoluteUrl(viewer.baseUrl, user->avatarPath) : QString();
}

QJsonObject WireJson::attachment(const AttachmentRow &row, const Viewer &viewer) const
{
    return {
        {u"id"_s, row.id},
        {u"fileName"_s, row.fileName},
        {u"contentType"_s, row.contentType},
        {u"url"_s, absoluteUrl(viewer.baseUrl, QString(u"files/"_s + row.id))},
        {u"sizeBytes"_s, row.sizeBytes},
    };
}

QJsonObject WireJson::message(const MessageRow &row, const Viewer &viewer) const
{
    const UserRow *sender = m_store.user(row.senderId);
    QJsonObject out {
        {u"id"_s, idText(row.id)},
        {u"conversationId"_s, idText(row.conversationId)},
        {u"senderId"_s, idText(row.senderId)},
        {u"senderName"_s, sender ? sender->displayName : QString()},
        {u"senderAvatarUrl"_s, avatarUrl(sender, viewer)},
        {u"content"_s, row.isDeleted ? QString() : row.content},
        {u"type"_s, static_cast<int>(row.type)},
        {u"sentAt"_s, isoUtc(row.sentMs)},
        {u"isEdited"_s, row.isEdited},
        {u"isDeleted"_s, row.isDeleted},
    };
    // The key is present in every message: it stays null when the message is deleted, has no
    // attachment, or names one the store doesn't find.
    QJsonValue attachmentValue = QJsonValue::Null;
    if (!row.isDeleted && !row.attachmentId.isEmpty()) {
        if (const auto stored = m_store.attachment(row.attachmentId))
            attachmentValue = attachment(*stored, viewer);
    }
    out.insert(u"attachment"_s, attachmentValue);

    // One summary per emoji, in the order the emoji was first used on this message.
    QJsonArray summaries;
    if (!row.isDeleted) {
        // The map sorts by emoji, so the order of first use is kept in a separate list. For
        // reactions A by user 5, B by 7 and A by 7, read by user 7, order is A, B and the tallies
        // are A: 2, true and B: 1, true.
        QList<QString> order;
        std::map<QString, std::pair<int, bool>> tally;
        for (const ReactionRow &reaction : m_store.reactions(row.id)) {
            auto &entry = tally[reaction.emoji];
            if (entry.first == 0)
                order.append(reaction.emoji);
            entry.first += 1;
            entry.second = entry.second || reaction.userId == viewer.userId;
        }
        for (const QString &emoji : order) {
            summaries.append(QJsonObject {{u"emoji"_s, emoji}, {u"count"_s, tally[emoji].first},
                {u"hasReacted"_s, tally[emoji].second}});
        }
    }
    out.insert(u"reactions"_s, summaries);

    // There are three outcomes. A deleted message or one that is no reply gets three nulls; a
    // reply whose target is found gets all three values; a reply whose target isn't found gets
    // only replyToMessageId, with the other two keys absent.
    if (row.replyToId && !row.isDeleted) {
        out.insert(u"replyToMessageId"_s, idText(row.replyToId));
        if (const auto target = m_store.message(row.replyToId)) {
            const UserRow *targetSender = m_store.user(target->senderId);
            out.insert(u"replyToSenderName"_s, targetSender ? targetSender->displayName : QString());
            out.insert(u"replyToContent"_s, target->isDeleted ? u"Tin nhắn đã bị xoá"_s : target->content);
        }
    } else {
        out.insert(u"replyToMessageId"_s, QJsonValue::Null);
        out.insert(u"replyToSenderName"_s, QJsonValue::Null);
        out.insert(u"replyToContent"_s, QJsonValue::Null);
    }
    return out;
}

QJsonObject WireJson::member(const MemberRow &row, const Viewer &viewer) const
{
    const UserRow *user = m_store.user(row.userId);
    return {
        {u"userId"_s, idText(row.userId)},
        {u"displayName"_s, user ? user->displayName : QString()},
        {u"avatarUrl"_s, avatarUrl(user, viewer)},
        {u"isAdmin"_s, row.isAdmin},
    };
}

QJsonObject WireJson::conversation(const ConversationRow &row, const Viewer &viewer) const
{
    const QList<MemberRow> members = m_store.members(row.id);
    QJsonArray participants;
    for (const MemberRow &m : members)
        participants.append(member(m, viewer));

    QString name = row.name;
    QString avatar = absoluteUrl(viewer.baseUrl, row.avatarPath);
    if (row.type == ConversationKind::Direct) {
        // A direct conversation is named after the other person, as each side sees it.
        for (const MemberRow &m : members) {
            // If the reader is the only member, the row's own name and avatar stand. If the other
            // user isn't found, the name stays but the avatar becomes empty.
            if (m.userId != viewer.userId) {
                const UserRow *other = m_store.user(m.userId);
                name = other ? other->displayName : name;
                avatar = avatarUrl(other, viewer);
            }
        }
    }
    const auto last = m_store.lastMessage(row.id);
    // A reader who isn't a member gets an unread count of 0, and a conversation without messages
    // gets a null lastMessage.
    return {
        {u"id"_s, idText(row.id)},
        {u"name"_s, name},
        {u"avatarUrl"_s, avatar},
        {u"type"_s, static_cast<int>(row.type)},
        {u"participants"_s, participants},
        {u"lastMessage"_s, last ? QJsonValue(message(*last, viewer)) : QJsonValue(QJsonValue::Null)},
        {u"unreadCount"_s,
            m_store.member(row.id, viewer.userId) ? m_store.unreadCount(row.id, viewer.userId) : 0},
        {u"isLocked"_s, row.isLocked},
        {u"createdAt"_s, isoUtc(row.createdMs)},
    };
}

QJsonArray WireJson::pinnedMessages(qint64 conversationId, const Viewer &viewer) const
{
    QJsonArray out;
    for (qint64 id : m_store.pinnedIds(conversationId)) {
        // Pinned ids without a message are skipped, so the array can be shorter than the list of
        // pins.
        if (const auto row = m_store.message(id))
            out.append(message(*row, viewer));
    }
    return out;
}

QJsonObject WireJson::contact(const UserRow &user, const Viewer &viewer) const
{
    return {
        {u"userId"_s, idText(user.id)},
        {u"displayName"_s, user.displayName},
        {u"email"_s, user.email},
        {u"avatarUrl"_s, avatarUrl(&user, viewer)},
        {u"username"_s, user.username},
    };
}

} // namespace devserver
