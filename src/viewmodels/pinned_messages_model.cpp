/*
 * Takes the rows from the timeline's state once on construction, then rebuilds the wanted list on
 * each pinnedMessagesChanged and lets followList bring the model to it. The preview is not stored:
 * data() computes it from sender, content and image, so changedRoles has to name it when one of
 * those inputs differs.
 */
#include "pinned_messages_model.h"

#include "chat_timeline.h"
#include "utils/message_format.h"

namespace {

bool hasImage(const MessageDto &m)
{
    return m.imageUrl && !m.imageUrl->isEmpty();
}

} // namespace

PinnedMessagesModel::PinnedMessagesModel(ChatTimeline &timeline, QObject *parent)
    : MessageRowsModel(timeline, parent)
{
    m_rows = rowsOf(timeline.state().pinnedMessages, false);
    connect(&timeline, &ChatTimeline::pinnedMessagesChanged, this, &PinnedMessagesModel::follow);
}

QHash<int, QByteArray> PinnedMessagesModel::roleNames() const
{
    QHash<int, QByteArray> roles = rowRoleNames();
    roles.insert(PreviewRole, "preview");
    return roles;
}

QVariant PinnedMessagesModel::data(const QModelIndex &index, int role) const
{
    if (role != PreviewRole)
        return rowData(index, role);
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MessageDto &m = m_rows[index.row()].message;
    return message_format::pinnedPreview(m.senderName, m.content, hasImage(m));
}

void PinnedMessagesModel::follow()
{
    followList(
        m_rows, rowsOf(m_timeline.state().pinnedMessages, false),
        [](const MessageRow &r) { return r.message.id; }, &PinnedMessagesModel::changedRoles);
}

QList<int> PinnedMessagesModel::changedRoles(const MessageRow &before, const MessageRow &after)
{
    QList<int> roles = changedRowRoles(before, after);
    const MessageDto &a = before.message;
    const MessageDto &b = after.message;
    // Whether there is an image counts, not its address: going from one non-empty URL to another
    // leaves the preview text as it was.
    if (a.senderName != b.senderName || a.content != b.content || hasImage(a) != hasImage(b))
        roles.append(PreviewRole);
    return roles;
}
