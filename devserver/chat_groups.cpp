// Direct conversations, groups, source groups and locks.
#include "chat_hub.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace devserver {

namespace {
// One kind of source group: joinSource() matches the code, and the name becomes the first part of
// the group's title.
struct SourceType
{
    const char16_t *code;
    const char16_t *name;
};
// sourceTypeList() and joinSource() both read this table, so a new row is offered and accepted at
// once. Codes must stay distinct, as the lookup does not stop at the first match.
constexpr SourceType sourceTypes[] = {
    {u"DU_AN", u"Dự án"},
    {u"HOP_DONG", u"Hợp đồng"},
    {u"KHACH_HANG", u"Khách hàng"},
    {u"SU_KIEN", u"Sự kiện"},
};
} // namespace

QJsonArray sourceTypeList()
{
    QJsonArray out;
    for (const SourceType &type : sourceTypes)
        out.append(QJsonObject {
            {u"code"_s, QString::fromUtf16(type.code)}, {u"name"_s, QString::fromUtf16(type.name)}});
    return out;
}

// Sends the conversation as one event, with the JSON built anew for each viewer. An onlyUserId of
// 0 addresses all current members, so membership changes must be stored before the call. An
// unknown conversation sends nothing.
void ChatHub::sendConversationToMembers(qint64 conversationId, const QString &event, qint64 onlyUserId)
{
    const auto conversation = m_store.conversation(conversationId);
    if (!conversation)
        return;
    const QList<qint64> targets = onlyUserId ? QList<qint64> {onlyUserId} : m_store.memberIds(conversationId);
    m_hub.sendToUsers(targets, event,
        [&](const Viewer &viewer) { return QJsonArray {m_json.conversation(*conversation, viewer)}; });
}

// Finds the conversation of the two people or creates it, so a repeated call returns the same one
// instead of a second.
HubResult ChatHub::openDirect(qint64 userId, const Viewer &viewer, const Args &args)
{
    // A missing argument reads as undefined, which idArgument() turns into 0, so no separate size
    // check is needed.
    const qint64 otherId = idArgument(args.at(0));
    if (!otherId || !m_store.user(otherId))
        return HubResult::fail(u"Unknown user"_s);
    if (otherId == userId)
        return HubResult::fail(u"A direct conversation needs another person"_s);
    qint64 conversationId = 0;
    if (const auto existing = m_store.findDirect(userId, otherId)) {
        conversationId = *existing;
        // Only the caller's hidden flag is cleared; opening the conversation does not bring it
        // back in the other person's list.
        m_store.setHidden(conversationId, userId, false);
    } else {
        ConversationRow row;
        row.type = ConversationKind::Direct;
        conversationId = m_store.createConversation(row);
        m_store.addMember(conversationId, userId, false);
        m_store.addMember(conversationId, otherId, false);
        // The other side learns about it with the first message; the list then reloads.
    }
    return HubResult::ok(m_json.conversation(*m_store.conversation(conversationId), viewer));
}

// Checks the whole request before the first write, so a refused request leaves no half-filled
// group behind.
HubResult ChatHub::createGroup(qint64 userId, const Viewer &viewer, const Args &args)
{
    if (args.isEmpty() || !args.at(0).isObject())
        return HubResult::fail(u"CreateGroup expects one request object"_s);
    const QJsonObject request = args.at(0).toObject();
    const QString name = request.value(u"groupName"_s).toString().trimmed();
    if (name.isEmpty() || name.size() > maxGroupNameLength)
        return HubResult::fail(u"Invalid group name"_s);
    if (!request.value(u"memberIds"_s).isArray())
        return HubResult::fail(u"memberIds must be a list"_s);
    QList<qint64> memberIds;
    // The creator is seeded here, so naming oneself is harmless and duplicates collapse. With
    // creator 5, the ids 7, 5, 7, 9 leave 7 and 9, a group of three.
    QSet<qint64> seen {userId};
    for (const QJsonValue &value : request.value(u"memberIds"_s).toArray()) {
        const qint64 id = idArgument(value);
        if (!id || !m_store.user(id))
            return HubResult::fail(u"Unknown user in memberIds"_s);
        if (!seen.contains(id)) {
            seen.insert(id);
            memberIds.append(id);
        }
    }
    // The added one is the creator, who is not in memberIds.
    if (memberIds.size() + 1 > maxGroupMembers)
        return HubResult::fail(u"Too many members"_s);

    ConversationRow row;
    row.type = ConversationKind::Group;
    row.name = name;
    const qint64 conversationId = m_store.createConversation(row);
    m_store.addMember(conversationId, userId, true); // the creator administers the group
    for (qint64 id : memberIds)
        m_store.addMember(conversationId, id, false);
    // This must follow the addMember() calls, because the message goes to the members stored at
    // that moment. Clients therefore get ReceiveMessage before ConversationCreated.
    postSystemMessage(conversationId, userId, QString(u"đã tạo nhóm "_s + name));
    sendConversationToMembers(conversationId, u"ConversationCreated"_s);
    return HubResult::ok(m_json.conversation(*m_store.conversation(conversationId), viewer));
}

HubResult ChatHub::addMember(qint64 userId, const Args &args)
{
    HubResult error;
    // On refusal adminGroup() has already put the reply into error, which is returned unchanged.
    const auto group = adminGroup(userId, args.at(0), &error);
    if (!group)
        return error;
    const qint64 newId = idArgument(args.at(1));
    if (!newId || !m_store.user(newId))
        return HubResult::fail(u"Unknown user"_s);
    if (m_store.member(group->id, newId))
        return HubResult::ok(); // already a member
    // The newcomer is not counted yet, so a group that already holds maxGroupMembers is full.
    if (m_store.memberIds(group->id).size() >= maxGroupMembers)
        return HubResult::fail(u"Too many members"_s);
    // Storing the member first puts the newcomer among the receivers of both the system message
    // and the event. Members who were there before get the same AddedToConversation with the
    // updated conversation.
    m_store.addMember(group->id, newId, false);
    postSystemMessage(group->id, userId, QString(u"đã thêm "_s + displayName(newId) + u" vào nhóm"_s));
    sendConversationToMembers(group->id, u"AddedToConversation"_s);
    return HubResult::ok();
}

HubResult ChatHub::removeMember(qint64 userId, const Args &args)
{
    HubResult error;
    const auto group = adminGroup(userId, args.at(0), &error);
    if (!group)
        return error;
    const qint64 removedId = idArgument(args.at(1));
    const auto removed = removedId ? m_store.member(group->id, removedId) : std::nullopt;
    if (!removed)
        return HubResult::fail(u"Not a member of this group"_s);
    // The caller is an administrator too, so this test has to precede the next one; otherwise they
    // would get the wrong reason instead of the hint to leave.
    if (removedId == userId)
        return HubResult::fail(u"Use LeaveGroup to leave a group"_s);
    // Administrators cannot throw each other out; each leaves on their own.
    if (removed->isAdmin)
        return HubResult::fail(u"An administrator cannot be removed"_s);
    // Posted before the removal, so that the removed person still receives the message.
    postSystemMessage(group->id, userId, QString(u"đã xoá "_s + displayName(removedId) + u" khỏi nhóm"_s));
    m_store.removeMember(group->id, removedId);
    // After the removal memberIds() no longer names this person, so they are told directly. The
    // event carries only the id, while those who remain get the full conversation.
    m_hub.sendToUserRaw(removedId, u"RemovedFromConversation"_s, QJsonArray {idText(group->id)});
    sendConversationToMembers(group->id, u"AddedToConversation"_s);
    return HubResult::ok();
}

// Promotes a member; this method offers no way to take the role back. Promoting an administrator
// again succeeds without a message or event.
HubResult ChatHub::setAdmin(qint64 userId, const Args &args)
{
    HubResult error;
    const auto group = adminGroup(userId, args.at(0), &error);
    if (!group)
        return error;
    const qint64 targetId = idArgument(args.at(1));
    const auto target = targetId ? m_store.member(group->id, targetId) : std::nullopt;
    if (!target)
        return HubResult::fail(u"Not a member of this group"_s);
    if (target->isAdmin)
        return HubResult::ok();
    m_store.setAdmin(group->id, targetId, true);
    postSystemMessage(
        group->id, userId, QString(u"đã chỉ định "_s + displayName(targetId) + u" làm quản trị viên"_s));
    sendConversationToMembers(group->id, u"AddedToConversation"_s);
    return HubResult::ok();
}

// Open to any member, hence memberConversation() and not adminGroup().
HubResult ChatHub::leaveGroup(qint64 userId, const Args &args)
{
    HubResult error;
    const auto group = memberConversation(userId, args.at(0), &error);
    if (!group)
        return error;
    if (group->type != ConversationKind::Group)
        return HubResult::fail(u"Not a group conversation"_s);
    // Read before the removal, which takes the member row away. The dereference holds because
    // memberConversation() has just found that row.
    const bool wasAdmin = m_store.member(group->id, userId)->isAdmin;
    m_store.removeMember(group->id, userId);
    m_hub.sendToUserRaw(userId, u"RemovedFromConversation"_s, QJsonArray {idText(group->id)});
    const QList<MemberRow> remaining = m_store.members(group->id);
    if (remaining.isEmpty())
        return HubResult::ok();
    // Unlike in removeMember(), this comes after the removal: only those who stay get the message,
    // though its sender is the one who left.
    postSystemMessage(group->id, userId, u"đã rời nhóm"_s);
    // A group is never left without an administrator: the longest-standing member takes over.
    const bool anyAdmin =
        std::any_of(remaining.begin(), remaining.end(), [](const MemberRow &m) { return m.isAdmin; });
    // Both conditions matter. Groups made by joinSource() start without an administrator, and a
    // plain member leaving one must not promote somebody else.
    if (wasAdmin && !anyAdmin) {
        // The successor is the first row of members(), so the choice rests on the order in which
        // the store lists them.
        m_store.setAdmin(group->id, remaining.first().userId, true);
        postSystemMessage(group->id, remaining.first().userId, u"đã trở thành quản trị viên"_s);
    }
    sendConversationToMembers(group->id, u"AddedToConversation"_s);
    return HubResult::ok();
}

HubResult ChatHub::renameGroup(qint64 userId, const Args &args)
{
    HubResult error;
    const auto group = adminGroup(userId, args.at(0), &error);
    if (!group)
        return error;
    const QString name = args.at(1).toString().trimmed();
    if (name.isEmpty() || name.size() > maxGroupNameLength)
        return HubResult::fail(u"Invalid group name"_s);
    // The comparison uses the trimmed name, so adding only outer spaces causes no write, message
    // or event.
    if (name == group->name)
        return HubResult::ok();
    m_store.renameConversation(group->id, name);
    postSystemMessage(group->id, userId, QString(u"đã đổi tên nhóm thành "_s + name));
    sendConversationToMembers(group->id, u"AddedToConversation"_s);
    return HubResult::ok();
}

// Takes no acting user and checks no rights; that is left to the caller. A lock stops sending,
// editing, deleting, pinning and reacting in ChatHub, while system messages still go through.
void ChatHub::setLocked(qint64 conversationId, bool locked)
{
    m_store.setLocked(conversationId, locked);
    const QJsonArray arguments {idText(conversationId), locked};
    m_hub.sendToUsers(m_store.memberIds(conversationId), u"ConversationLockChanged"_s,
        [&](const Viewer &) { return arguments; });
}

// Puts the user into the group for a type and code, creating it on first use. Type HOP_DONG with
// code " ab-12 " leads to source code AB-12 and the name "Hợp đồng AB-12". On failure the result
// is empty and error holds the text; on success error is left alone.
std::optional<qint64> ChatHub::joinSource(
    qint64 userId, const QString &type, const QString &code, QString *error)
{
    const SourceType *known = nullptr;
    for (const SourceType &candidate : sourceTypes) {
        if (type == QString::fromUtf16(candidate.code))
            known = &candidate;
    }
    if (!known) {
        *error = u"Loại nhóm không tồn tại"_s;
        return std::nullopt;
    }
    static const QRegularExpression codePattern(u"^[A-Za-z0-9_.\\-]{1,40}$"_s);
    // Trimming and upper-casing come before both the check and the lookup, so different spellings
    // of one code meet in one group.
    const QString normalised = code.trimmed().toUpper();
    if (!codePattern.match(normalised).hasMatch()) {
        *error = u"Mã nhóm không hợp lệ"_s;
        return std::nullopt;
    }
    qint64 conversationId = 0;
    if (const auto existing = m_store.findSource(type, normalised)) {
        conversationId = *existing;
    } else {
        ConversationRow row;
        row.type = ConversationKind::Group;
        row.name = QString(QString::fromUtf16(known->name) + u' ' + normalised);
        row.sourceType = type;
        row.sourceCode = normalised;
        conversationId = m_store.createConversation(row);
    }
    if (!m_store.member(conversationId, userId)) {
        // Even the first to join is no administrator, so adminGroup() refuses to add, remove or
        // rename on their behalf.
        m_store.addMember(conversationId, userId, false);
        postSystemMessage(conversationId, userId, u"đã tham gia nhóm"_s);
        sendConversationToMembers(conversationId, u"AddedToConversation"_s);
    } else {
        // Joining again posts nothing and only makes the group visible to this user again.
        m_store.setHidden(conversationId, userId, false);
    }
    return conversationId;
}

} // namespace devserver
