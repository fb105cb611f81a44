/*
 * Stateless functions that turn a conversation record into the texts of its card. An empty string
 * means there is nothing to show, and spokenText() relies on this to leave out parts when it joins
 * the results of the others into one sentence.
 */
#include "conversation_card_texts.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace conversation_card {

QString previewText(const std::optional<MessageDto> &lastMessage)
{
    return lastMessage ? lastMessage->preview() : QString();
}

QString timeText(const QDateTime &sentAt)
{
    if (!sentAt.isValid())
        return {};
    const QTime time = sentAt.toLocalTime().time();
    // Both fields are padded with zeros to two digits: five past nine gives "09:05".
    return u"%1:%2"_s.arg(time.hour(), 2, 10, QChar(u'0')).arg(time.minute(), 2, 10, QChar(u'0'));
}

QString unreadPillText(int unreadCount)
{
    // A negative count is treated like 0 and gives no pill.
    return unreadCount > 0 ? QString::number(unreadCount) : QString();
}

QString presencePeerId(const ConversationDto &conversation, const QString &selfUserId)
{
    if (conversation.type != ConversationType::direct || !conversation.members)
        return {};
    for (const MemberDto &member : *conversation.members) {
        if (member.userId != selfUserId)
            return member.userId;
    }
    // Reached when the list is empty or holds only the user's own entry.
    return {};
}

bool showsOnlineDot(
    const ConversationDto &conversation, const QString &selfUserId, const QSet<QString> &onlineIds)
{
    const QString peer = presencePeerId(conversation, selfUserId);
    // The empty id means no peer, so it is ruled out before the set is asked.
    return !peer.isEmpty() && onlineIds.contains(peer);
}

QString draftPreviewText(const QString &draftText)
{
    // The lines are views cut one at a time, so a long draft is read only as far as its first line
    // with text: "\n  hi \nbye" gives "hi".
    for (QStringView line : QStringView(draftText).tokenize(u'\n')) {
        line = line.trimmed();
        if (!line.isEmpty())
            return line.left(kDraftPreviewLength).toString();
    }
    return {};
}

QString spokenText(
    const ConversationDto &conversation, const QString &selfUserId, bool muted, const QString &draftPreview)
{
    // The parts are added in the order they are spoken. A group "A" with 2 unread and a last
    // preview "ok" from B at 09:05 gives "A, 2 tin nhắn chưa đọc, B: ok, 09:05".
    QStringList parts {conversation.name};
    if (conversation.isLocked)
        parts.append(u"nhóm đã khoá"_s);
    if (muted)
        parts.append(kSpokenMuted);
    if (conversation.unreadCount > 0)
        parts.append(QString::number(conversation.unreadCount) + u" tin nhắn chưa đọc"_s);
    if (!draftPreview.isEmpty())
        parts.append(kDraftPrefix + draftPreview);
    if (const std::optional<MessageDto> &last = conversation.lastMessage) {
        const QString preview = previewText(last);
        // A draft replaces only the preview; the last message's time is still added below.
        if (!preview.isEmpty() && draftPreview.isEmpty()) {
            const QString sender = last->senderId == selfUserId ? u"Bạn"_s : last->senderName;
            // A system message's preview starts with its sender already.
            parts.append(
                last->type == MessageType::system || sender.isEmpty() ? preview : sender + u": "_s + preview);
        }
        const QString time = timeText(last->sentAt);
        if (!time.isEmpty())
            parts.append(time);
    }
    return parts.join(u", "_s);
}

QString hideConfirmMessage(const QString &conversationName)
{
    return u"Các tin nhắn hiện có trong \""_s + conversationName + u"\" sẽ bị xoá ở phía bạn"_s;
}

} // namespace conversation_card
