/*
 * Turns the change sets that ConversationListVM publishes into row notifications for QML. Each row
 * pairs a shared record with a snapshot of the values last reported; data() answers from the
 * snapshot, except for the id, so a record edited in place shows nothing new until apply()
 * refreshes its row. The constructor copies the filtered list, and from then on filteredChanged
 * drives apply(). The steps of a change set must be taken in order, because each row number counts
 * in the list left by the step before.
 */
#include "conversation_list_model.h"

#include "conversation_list_vm.h"

using namespace Qt::Literals::StringLiterals;

ConversationListModel::ConversationListModel(ConversationListVM &vm, QObject *parent)
    : KeyedListModel(parent)
    , m_vm(vm)
{
    const QList<ConversationPtr> &filtered = vm.state().filtered;
    m_rows.reserve(filtered.size());
    for (const ConversationPtr &record : filtered)
        m_rows.append(rowOf(record));
    connect(&vm, &ConversationListVM::filteredChanged, this, &ConversationListModel::apply);
}

int ConversationListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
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
        {IsMutedRole, "isMuted"},
    };
}

ConversationListModel::Row ConversationListModel::rowOf(const ConversationPtr &record) const
{
    // The mute flag is not part of the record; it is asked from the view model when the snapshot
    // is made.
    return {record, Shown::of(*record, m_vm.isMuted(record->id))};
}

ConversationListModel::Shown ConversationListModel::Shown::of(const ConversationDto &c, bool isMuted)
{
    Shown shown;
    shown.isMuted = isMuted;
    shown.name = c.name;
    shown.avatarUrl = c.avatarUrl;
    shown.isGroup = c.type == ConversationType::group;
    shown.isLocked = c.isLocked;
    shown.unreadCount = c.unreadCount;
    // Without a last message the three fields keep their defaults: empty strings and an invalid
    // date.
    if (c.lastMessage) {
        shown.lastMessage = c.lastMessage->preview();
        shown.lastMessageSenderId = c.lastMessage->senderId;
        shown.lastMessageAt = c.lastMessage->sentAt;
    }
    shown.memberCount = c.members ? int(c.members->size()) : 0;
    return shown;
}

QList<int> ConversationListModel::changedRoles(const Shown &a, const Shown &b)
{
    QList<int> roles;
    auto check = [&roles](bool differs, std::initializer_list<int> affected) {
        if (differs)
            roles.append(affected);
    };
    // The name answers two roles in data(), so both are reported. A role added to data() needs its
    // line here too, or its changes never reach the view.
    check(a.name != b.name, {Qt::DisplayRole, NameRole});
    check(a.avatarUrl != b.avatarUrl, {AvatarUrlRole});
    check(a.isGroup != b.isGroup, {IsGroupRole});
    check(a.isLocked != b.isLocked, {IsLockedRole});
    check(a.unreadCount != b.unreadCount, {UnreadCountRole});
    check(a.lastMessage != b.lastMessage, {LastMessageRole});
    check(a.lastMessageSenderId != b.lastMessageSenderId, {LastMessageSenderIdRole});
    check(a.lastMessageAt != b.lastMessageAt, {LastMessageAtRole});
    check(a.memberCount != b.memberCount, {MemberCountRole});
    check(a.isMuted != b.isMuted, {IsMutedRole});
    return roles;
}

QList<int> ConversationListModel::refresh(Row &row, const ConversationPtr &record) const
{
    // The new snapshot is compared before it replaces the old one; the record itself cannot tell
    // what changed, since it may be the same object, already edited.
    Shown shown = Shown::of(*record, m_vm.isMuted(record->id));
    const QList<int> roles = changedRoles(row.shown, shown);
    row.record = record;
    row.shown = std::move(shown);
    return roles;
}

QVariant ConversationListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows[index.row()];
    const Shown &shown = row.shown;
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return shown.name;
    case IdRole:
        return row.record->id;
    case AvatarUrlRole:
        return shown.avatarUrl;
    case IsGroupRole:
        return shown.isGroup;
    case IsLockedRole:
        return shown.isLocked;
    case UnreadCountRole:
        return shown.unreadCount;
    case LastMessageRole:
        return shown.lastMessage;
    case LastMessageSenderIdRole:
        return shown.lastMessageSenderId;
    case LastMessageAtRole:
        return shown.lastMessageAt;
    case MemberCountRole:
        return shown.memberCount;
    case IsMutedRole:
        return shown.isMuted;
    default:
        return {};
    }
}

void ConversationListModel::apply(const ListChanges &changes)
{
    const QList<ConversationPtr> &target = m_vm.state().filtered;
    for (const ListChange &change : changes) {
        switch (change.kind) {
        // The target is the list after the whole change set, not after this step.
        case ListChange::Insert:
            // Inserts come last in a change set, so the new rows are where the
            // final list has them.
            beginInsertRows({}, change.row, change.row + change.count - 1);
            for (int i = 0; i < change.count; ++i)
                m_rows.insert(change.row + i, rowOf(target[change.row + i]));
            endInsertRows();
            break;
        case ListChange::Remove:
            beginRemoveRows({}, change.row, change.row + change.count - 1);
            m_rows.remove(change.row, change.count);
            endRemoveRows();
            break;
        case ListChange::Move: {
            if (change.row != change.to) {
                // Qt counts the destination before the row is taken out, QList::move() after.
                // Moving row 1 to 3 therefore announces 4, while moving row 3 to 0 announces 0.
                beginMoveRows(
                    {}, change.row, change.row, {}, change.to > change.row ? change.to + 1 : change.to);
                m_rows.move(change.row, change.to);
                endMoveRows();
            }
            // A moved row usually has new content as well, such as the last message that brought
            // it to the top. It is refreshed even when it stays in place: a message for the
            // conversation already at row 0 arrives as a move from 0 to 0.
            const QList<int> roles = refresh(m_rows[change.to], target[change.to]);
            if (!roles.isEmpty())
                Q_EMIT dataChanged(index(change.to), index(change.to), roles);
            break;
        }
        case ListChange::Update: {
            // One list of roles per row, counted from the start of the change: with row 4 and
            // count 2, entry 0 is for row 4 and entry 1 for row 5.
            QList<QList<int>> changed(change.count);
            for (int i = 0; i < change.count; ++i)
                changed[i] = refresh(m_rows[change.row + i], target[change.row + i]);
            reportChanged(changed, change.row);
            break;
        }
        case ListChange::Replace:
        case ListChange::Refilter: {
            // The complete new rows are built first, snapshots included, so that old and new can
            // be compared by what they show.
            QList<Row> rows;
            rows.reserve(target.size());
            for (const ConversationPtr &record : target)
                rows.append(rowOf(record));
            const auto changed = [](const Row &before, const Row &after) {
                return changedRoles(before.shown, after.shown);
            };
            // A search keeps the records: following them by address spares
            // hashing every id on each keystroke. A reload brings new records
            // for the same conversations, followed by id.
            if (change.kind == ListChange::Refilter)
                followList(
                    m_rows, rows, [](const Row &row) { return row.record.get(); }, changed);
            else
                followList(
                    m_rows, rows, [](const Row &row) { return row.record->id; }, changed);
            break;
        }
        }
    }
}
