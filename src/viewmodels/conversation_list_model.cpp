#include "conversation_list_model.h"

#include "conversation_list_vm.h"

using namespace Qt::Literals::StringLiterals;

ConversationListModel::ConversationListModel(ConversationListVM &vm, QObject *parent)
    : KeyedListModel(parent)
    , m_vm(vm)
    , m_rows(vm.state().filtered)
{
    connect(&vm, &ConversationListVM::filteredChanged, this, &ConversationListModel::apply);
}

int ConversationListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QHash<int, QByteArray> ConversationListModel::roleNames() const
{
    return {
        {IdRole, "conversationId"},
        {NameRole, "name"},
        {AvatarUrlRole, "avatarUrl"},
        {IsGroupRole, "isGroup"},
        {IsLockedRole, "isLocked"},
        {UnreadCountRole, "unreadCount"},
        {LastMessageRole, "lastMessage"},
        {LastMessageSenderIdRole, "lastMessageSenderId"},
        {LastMessageAtRole, "lastMessageAt"},
        {MemberCountRole, "memberCount"},
    };
}

QVariant ConversationListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ConversationDto &c = *m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return c.name;
    case IdRole:
        return c.id;
    case AvatarUrlRole:
        return c.avatarUrl;
    case IsGroupRole:
        return c.type == ConversationType::group;
    case IsLockedRole:
        return c.isLocked;
    case UnreadCountRole:
        return c.unreadCount;
    case LastMessageRole:
        return c.lastMessage ? c.lastMessage->preview() : QString();
    case LastMessageSenderIdRole:
        return c.lastMessage ? c.lastMessage->senderId : QString();
    case LastMessageAtRole:
        return c.lastMessage ? c.lastMessage->sentAt : QDateTime();
    case MemberCountRole:
        return c.members ? int(c.members->size()) : 0;
    default:
        return {};
    }
}

void ConversationListModel::apply(const ListChanges &changes)
{
    const QList<ConversationPtr> &target = m_vm.state().filtered;
    for (const ListChange &change : changes) {
        switch (change.kind) {
        case ListChange::Insert:
            // Inserts come last in a change set, so the new rows are where the
            // final list has them.
            beginInsertRows({}, change.row, change.row + change.count - 1);
            for (int i = 0; i < change.count; ++i)
                m_rows.insert(change.row + i, target[change.row + i]);
            endInsertRows();
            break;
        case ListChange::Remove:
            beginRemoveRows({}, change.row, change.row + change.count - 1);
            m_rows.remove(change.row, change.count);
            endRemoveRows();
            break;
        case ListChange::Move:
            if (change.row != change.to) {
                beginMoveRows(
                    {}, change.row, change.row, {}, change.to > change.row ? change.to + 1 : change.to);
                m_rows.move(change.row, change.to);
                endMoveRows();
            }
            Q_EMIT dataChanged(index(change.to), index(change.to), allRoles());
            break;
        case ListChange::Update:
            for (int i = change.row; i < change.row + change.count; ++i)
                m_rows[i] = target[i];
            Q_EMIT dataChanged(index(change.row), index(change.row + change.count - 1), allRoles());
            break;
        case ListChange::Replace:
            followList(m_rows, target, [](const ConversationPtr &c) { return c->id; });
            break;
        }
    }
}
