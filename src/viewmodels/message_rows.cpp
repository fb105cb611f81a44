/*
 * Supplies the row handling shared by models that show one chat message per row. Subclasses fill
 * m_rows, through rowsOf for a whole list, and answer isPinned; rowData serves the shared roles
 * and builds the BubbleValue afresh on each read. changedRowRoles tells a subclass which of these
 * roles to announce when a message is replaced.
 */
#include "message_rows.h"

#include "chat_timeline.h"

MessageRowsModel::MessageRowsModel(ChatTimeline &timeline, QObject *parent)
    : KeyedListModel(parent)
    , m_timeline(timeline)
{ }

int MessageRowsModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

BubbleValue MessageRowsModel::valueAt(int row) const
{
    const MessageDto &m = m_rows.at(row).message;
    return BubbleValue::of(m, m.senderId == m_timeline.userId(), isPinned(m));
}

QVariant MessageRowsModel::rowData(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_rows[index.row()].message.content;
    case IdRole:
        return m_rows[index.row()].message.id;
    case MessageRole:
        return QVariant::fromValue(valueAt(index.row()));
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageRowsModel::rowRoleNames()
{
    return {{IdRole, "messageId"}, {MessageRole, "message"}};
}

QList<int> MessageRowsModel::changedRowRoles(const MessageRow &a, const MessageRow &b)
{
    if (a.message == b.message)
        return {};
    // The bubble is built from the message, so MessageRole is listed for any difference; the other
    // two only when their own field changed.
    QList<int> roles {MessageRole};
    if (a.message.content != b.message.content)
        roles.prepend(Qt::DisplayRole);
    if (a.message.id != b.message.id)
        roles.append(IdRole);
    return roles;
}

QList<MessageRow> MessageRowsModel::rowsOf(const QList<MessageDto> &messages, bool newestFirst)
{
    QList<MessageRow> rows;
    rows.reserve(messages.size());
    if (newestFirst) {
        for (auto it = messages.crbegin(); it != messages.crend(); ++it)
            rows.append({*it});
    } else {
        for (const MessageDto &m : messages)
            rows.append({m});
    }
    return rows;
}

// m_rows is untouched: the pin mark is not stored there, so announcing the role makes views fetch
// a value with the current mark.
void MessageRowsModel::representRow(int row)
{
    Q_EMIT dataChanged(index(row), index(row), {MessageRole});
}
