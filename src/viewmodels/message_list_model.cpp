/*
 * Presents a chat's messages newest first, from its own copy of the rows. The timeline sends
 * change sets that apply() replays on m_rows, turning each oldest-first index round; changes
 * without a step of their own are worked out by message id in followList(). Pins arrive by a
 * separate signal, and followPinned() compares the new ids with m_pinned to find the rows that
 * flipped. Views read the copy through data(), so m_rows must change only together with the
 * matching model signals.
 */
#include "message_list_model.h"

#include "chat_timeline.h"

#include <QVariantMap>

MessageListModel::MessageListModel(ChatTimeline &timeline, QObject *parent)
    : KeyedListModel(parent)
    , m_timeline(timeline)
{
    const auto &messages = timeline.state().messages;
    m_rows.reserve(messages.size());
    for (auto it = messages.crbegin(); it != messages.crend(); ++it)
        m_rows.append(*it);
    // Filled before the signals are connected, so the first followPinned() has a real set to
    // compare with.
    m_pinned = pinnedIds();
    connect(&timeline, &ChatTimeline::messagesChanged, this, &MessageListModel::apply);
    connect(&timeline, &ChatTimeline::pinnedMessagesChanged, this, &MessageListModel::followPinned);
}

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has rows only under the invalid root index; a row reports no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    return {
        {IdRole, "messageId"},
        {SenderIdRole, "senderId"},
        {SenderNameRole, "senderName"},
        {SenderAvatarUrlRole, "senderAvatarUrl"},
        {ContentRole, "content"},
        {TypeRole, "type"},
        {SentAtRole, "sentAt"},
        {IsEditedRole, "isEdited"},
        {IsDeletedRole, "isDeleted"},
        {ImageUrlRole, "imageUrl"},
        {HasAttachmentRole, "hasAttachment"},
        {FileNameRole, "fileName"},
        {FileUrlRole, "fileUrl"},
        {ContentTypeRole, "contentType"},
        {SizeBytesRole, "sizeBytes"},
        {ReactionsRole, "reactions"},
        {ReplyToMessageIdRole, "replyToMessageId"},
        {ReplyToSenderNameRole, "replyToSenderName"},
        {ReplyToContentRole, "replyToContent"},
        {IsMineRole, "isMine"},
        {IsPinnedRole, "isPinned"},
    };
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    // Refuses rows out of range and indexes with a parent, which keeps the m_rows access below in
    // bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MessageDto &m = m_rows[index.row()];
    // Worked out once for the five attachment roles. Without an attachment they give false, an
    // empty string or 0, so a binding gets a value of the expected type rather than undefined.
    const std::optional<AttachmentDto> attachment = m.attachment();
    switch (role) {
    case Qt::DisplayRole:
    case ContentRole:
        return m.content;
    case IdRole:
        return m.id;
    case SenderIdRole:
        return m.senderId;
    case SenderNameRole:
        return m.senderName;
    case SenderAvatarUrlRole:
        return m.senderAvatarUrl;
    case TypeRole:
        return int(m.type);
    case SentAtRole:
        return m.sentAt;
    case IsEditedRole:
        return m.isEdited;
    case IsDeletedRole:
        return m.isDeleted;
    case ImageUrlRole:
        return m.imageUrl.value_or(QString());
    case HasAttachmentRole:
        return attachment.has_value();
    case FileNameRole:
        return attachment ? attachment->fileName : QString();
    case FileUrlRole:
        return attachment ? attachment->url : QString();
    case ContentTypeRole:
        return attachment ? attachment->contentType : QString();
    case SizeBytesRole:
        return attachment ? attachment->sizeBytes : qint64(0);
    case ReactionsRole: {
        QVariantList list;
        list.reserve(m.reactions.size());
        for (const ReactionSummaryDto &r : m.reactions)
            list.append(QVariantMap {{QStringLiteral("emoji"), r.emoji}, {QStringLiteral("count"), r.count},
                {QStringLiteral("hasReacted"), r.hasReacted}});
        return list;
    }
    case ReplyToMessageIdRole:
        return m.replyToMessageId.value_or(QString());
    case ReplyToSenderNameRole:
        return m.replyToSenderName.value_or(QString());
    case ReplyToContentRole:
        return m.replyToContent.value_or(QString());
    case IsMineRole:
        return m.senderId == m_timeline.userId();
    case IsPinnedRole:
        // The pin state is not part of the row. It is looked up in m_pinned, so that set has to be
        // current before a view is told to read this role again.
        return m_pinned.contains(m.id);
    default:
        return {};
    }
}

// Maps each differing field to the roles data() derives from it; a role added there needs an entry
// here, or views keep showing its old value. Content going from "hi" to "hi!" with isEdited
// turning true gives DisplayRole, ContentRole, IsEditedRole. The fixed order of the checks
// matters, because reportChanged() joins neighbouring rows only when their role lists are equal,
// order included.
QList<int> MessageListModel::changedRoles(const MessageDto &a, const MessageDto &b)
{
    QList<int> roles;
    auto check = [&roles](bool differs, std::initializer_list<int> affected) {
        if (differs)
            roles.append(affected);
    };
    check(a.id != b.id, {IdRole, IsPinnedRole});
    // Whose message it is follows from the sender id, so both roles change together.
    check(a.senderId != b.senderId, {SenderIdRole, IsMineRole});
    check(a.senderName != b.senderName, {SenderNameRole});
    check(a.senderAvatarUrl != b.senderAvatarUrl, {SenderAvatarUrlRole});
    check(a.content != b.content, {Qt::DisplayRole, ContentRole});
    check(a.type != b.type, {TypeRole});
    check(a.sentAt != b.sentAt, {SentAtRole});
    check(a.isEdited != b.isEdited, {IsEditedRole});
    check(a.isDeleted != b.isDeleted, {IsDeletedRole});
    check(a.imageUrl != b.imageUrl, {ImageUrlRole});
    // The attachments are compared as a whole, so a new file name alone reports all five roles.
    check(a.attachments != b.attachments,
        {HasAttachmentRole, FileNameRole, FileUrlRole, ContentTypeRole, SizeBytesRole});
    check(a.reactions != b.reactions, {ReactionsRole});
    check(a.replyToMessageId != b.replyToMessageId, {ReplyToMessageIdRole});
    check(a.replyToSenderName != b.replyToSenderName, {ReplyToSenderNameRole});
    check(a.replyToContent != b.replyToContent, {ReplyToContentRole});
    return roles;
}

void MessageListModel::apply(const ListChanges &changes)
{
    // The chat's list is oldest first; index i of a list of n messages is
    // row n - 1 - i here.
    const QList<MessageDto> &messages = m_timeline.state().messages;
    for (const ListChange &change : changes) {
        switch (change.kind) {
        case ListChange::Insert: {
            // Inserts come last in a change set, so the chat's list holds the
            // new messages where the change says.
            const int after = int(m_rows.size()) + change.count;
            // Turns the chat's range round, using the size after the insert. With 50 rows, two new
            // messages (row 50, count 2) give 52 - 50 - 2 = 0, the top; an older page of 30 (row
            // 0, count 30) gives 80 - 0 - 30 = 50, the end.
            const int first = after - change.row - change.count;
            beginInsertRows({}, first, first + change.count - 1);
            // An empty model meets this test and the next one; either branch would give the same
            // rows, since prepending upwards and appending downwards both leave the newest first.
            if (first == 0) {
                // New messages: the newest becomes row 0.
                for (int i = change.row; i < change.row + change.count; ++i)
                    m_rows.prepend(messages[i]);
            } else if (first == m_rows.size()) {
                // An older page: its newest message goes first.
                for (int i = change.row + change.count - 1; i >= change.row; --i)
                    m_rows.append(messages[i]);
            } else {
                // Inserting at the same row each time pushes the earlier, older message down, so
                // the block ends up newest first.
                for (int i = change.row; i < change.row + change.count; ++i)
                    m_rows.insert(first, messages[i]);
            }
            endInsertRows();
            break;
        }
        case ListChange::Remove: {
            const int size = int(m_rows.size());
            // Counted from the size before the removal: with 10 rows, dropping the two oldest
            // messages (row 0, count 2) gives 10 - 0 - 2 = 8, so rows 8 and 9 go.
            const int first = size - change.row - change.count;
            beginRemoveRows({}, first, first + change.count - 1);
            m_rows.remove(first, change.count);
            endRemoveRows();
            break;
        }
        case ListChange::Update: {
            const int size = int(m_rows.size());
            for (int i = change.row; i < change.row + change.count; ++i) {
                const int row = size - 1 - i;
                // Compared before the row is overwritten, while the old values still exist. The
                // signal follows the overwrite, because a view may call data() as soon as it hears
                // it.
                const QList<int> roles = changedRoles(m_rows[row], messages[i]);
                m_rows[row] = messages[i];
                if (!roles.isEmpty())
                    Q_EMIT dataChanged(index(row), index(row), roles);
            }
            break;
        }
        case ListChange::Move:
        case ListChange::Replace:
        case ListChange::Refilter: {
            QList<MessageDto> target;
            target.reserve(messages.size());
            for (auto it = messages.crbegin(); it != messages.crend(); ++it)
                target.append(*it);
            // The target is already in row order here. Matching by id lets a message that is still
            // listed keep its row and report just its changed roles, unless the change exceeds the
            // exact steps or an id repeats.
            followList(
                m_rows, target, [](const MessageDto &m) { return m.id; }, &MessageListModel::changedRoles);
            break;
        }
        }
    }
}

QSet<QString> MessageListModel::pinnedIds() const
{
    QSet<QString> ids;
    for (const MessageDto &m : m_timeline.state().pinnedMessages)
        ids.insert(m.id);
    return ids;
}

void MessageListModel::followPinned()
{
    const QSet<QString> now = pinnedIds();
    // The ids in exactly one of the two sets: going from {a, b} to {b, c} gives {a, c}, and b is
    // left alone.
    const QSet<QString> flipped = (now - m_pinned) + (m_pinned - now);
    // Stored before any signal goes out, since data() answers IsPinnedRole from this set.
    m_pinned = now;
    if (flipped.isEmpty())
        return;
    // Pin changes are rare and touch a row or two; a scan finds them.
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        // A pinned message that is not loaded matches no row; if it is inserted later, data()
        // finds its id in m_pinned.
        if (flipped.contains(m_rows[row].id))
            Q_EMIT dataChanged(index(int(row)), index(int(row)), {IsPinnedRole});
    }
}
