/*
 * Lists a chat's pinned messages in the timeline's own order, from a copy held in m_rows. When the
 * pins change, follow() compares the new list with that copy by message id, and followList() turns
 * the differences into row operations and changed roles. The preview is built on each read from
 * the sender, the content and whether there is a picture, so changedRoles() has to track those
 * three inputs.
 */
#include "pinned_messages_model.h"

#include "chat_timeline.h"
#include "utils/message_format.h"

namespace {

// An absent address and an empty one both count as no picture.
bool hasImage(const MessageDto &m)
{
    return m.imageUrl && !m.imageUrl->isEmpty();
}

} // namespace

PinnedMessagesModel::PinnedMessagesModel(ChatTimeline &timeline, QObject *parent)
    : KeyedListModel(parent)
    , m_timeline(timeline)
    , m_rows(timeline.state().pinnedMessages)
{
    connect(&timeline, &ChatTimeline::pinnedMessagesChanged, this, &PinnedMessagesModel::follow);
}

int PinnedMessagesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QHash<int, QByteArray> PinnedMessagesModel::roleNames() const
{
    return {
        {IdRole, "messageId"},
        {SenderNameRole, "senderName"},
        {ContentRole, "content"},
        {TypeRole, "type"},
        {SentAtRole, "sentAt"},
        {IsDeletedRole, "isDeleted"},
        {ImageUrlRole, "imageUrl"},
        {FileNameRole, "fileName"},
        {PreviewRole, "preview"},
    };
}

QVariant PinnedMessagesModel::data(const QModelIndex &index, int role) const
{
    // Past this check the row is known to lie within m_rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MessageDto &m = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case ContentRole:
        return m.content;
    case IdRole:
        return m.id;
    case SenderNameRole:
        return m.senderName;
    case TypeRole:
        return int(m.type);
    case SentAtRole:
        return m.sentAt;
    case IsDeletedRole:
        return m.isDeleted;
    case ImageUrlRole:
        return m.imageUrl.value_or(QString());
    case FileNameRole: {
        const auto attachment = m.attachment();
        return attachment ? attachment->fileName : QString();
    }
    case PreviewRole:
        return message_format::pinnedPreview(m.senderName, m.content, hasImage(m));
    default:
        return {};
    }
}

// The whole list is compared each time, as the signal's steps are not used here. An id that
// repeats in either list makes followList() reset the model.
void PinnedMessagesModel::follow()
{
    followList(
        m_rows, m_timeline.state().pinnedMessages, [](const MessageDto &m) { return m.id; },
        &PinnedMessagesModel::changedRoles);
}

// The id needs no check, because followList() passes only two versions of a row with the same id.
QList<int> PinnedMessagesModel::changedRoles(const MessageDto &a, const MessageDto &b)
{
    QList<int> roles;
    auto check = [&roles](bool differs, std::initializer_list<int> affected) {
        if (differs)
            roles.append(affected);
    };
    check(a.senderName != b.senderName, {SenderNameRole});
    check(a.content != b.content, {Qt::DisplayRole, ContentRole});
    check(a.type != b.type, {TypeRole});
    check(a.sentAt != b.sentAt, {SentAtRole});
    check(a.isDeleted != b.isDeleted, {IsDeletedRole});
    check(a.imageUrl != b.imageUrl, {ImageUrlRole});
    check(a.attachments != b.attachments, {FileNameRole});
    // Swapping one picture for another reports ImageUrlRole but not the preview: hasImage() is
    // true on both sides, so the text stays the same.
    check(
        a.senderName != b.senderName || a.content != b.content || hasImage(a) != hasImage(b), {PreviewRole});
    return roles;
}
