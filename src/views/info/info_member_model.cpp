/*
 * Holds member rows whose flags are worked out when they are set, so reading a role is a plain
 * look-up. A new member list is compared with the current rows and swaps them as a whole, while
 * presence updates edit single rows in place.
 */
#include "info_member_model.h"

#include "conversation_info.h"

int InfoMemberModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant InfoMemberModel::data(const QModelIndex &index, int role) const
{
    // Rejects indexes that are out of range or belong to another model, so the row access below
    // stays within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case UserIdRole:
        return row.member.userId;
    case DisplayNameRole:
        return row.member.displayName;
    case AvatarUrlRole:
        return row.member.avatarUrl;
    case IsAdminRole:
        return row.member.isAdmin;
    case IsSelfRole:
        return row.isSelf;
    case OnlineRole:
        return row.online;
    case ShowsActionsRole:
        return row.showsActions;
    default:
        return {};
    }
}

QHash<int, QByteArray> InfoMemberModel::roleNames() const
{
    return {
        {UserIdRole, "userId"},
        {DisplayNameRole, "displayName"},
        {AvatarUrlRole, "avatarUrl"},
        {IsAdminRole, "isAdmin"},
        {IsSelfRole, "isSelf"},
        {OnlineRole, "online"},
        {ShowsActionsRole, "showsActions"},
    };
}

void InfoMemberModel::setMembers(
    const QList<MemberDto> &members, const QString &selfId, bool canManage, const QSet<QString> &online)
{
    QList<Row> rows;
    rows.reserve(members.size());
    for (const MemberDto &member : members) {
        rows << Row {member, member.userId == selfId, online.contains(member.userId),
            conversation_info::rowActionsShown(canManage, member, selfId)};
    }
    // Most list changes (a new last message) leave the members as they were.
    if (rows == m_rows)
        return;
    // Compared before the move below overwrites the old rows. countChanged is emitted after the
    // reset ends, so listeners read the new count.
    const bool countChanges = rows.size() != m_rows.size();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
}

void InfoMemberModel::setOnline(const QSet<QString> &online)
{
    for (int i = 0; i < m_rows.size(); ++i) {
        Row &row = m_rows[i];
        const bool now = online.contains(row.member.userId);
        if (now == row.online)
            continue;
        // Stored before the signal, since views read the value back on dataChanged. With A online
        // and B offline, a set holding only B signals both rows.
        row.online = now;
        const QModelIndex at = index(i);
        Q_EMIT dataChanged(at, at, {OnlineRole});
    }
}
