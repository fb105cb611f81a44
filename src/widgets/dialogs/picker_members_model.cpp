/*
 * Serves a list of members as rows, with a tick worked out from a separate set of user ids. The
 * two are set independently: setMembers() keeps the ids, and setSelectedIds() keeps the rows.
 */
#include "widgets/dialogs/picker_members_model.h"

int PickerMembersModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_members.size());
}

QHash<int, QByteArray> PickerMembersModel::roleNames() const
{
    return {{UserIdRole, "userId"}, {DisplayNameRole, "displayName"}, {AvatarUrlRole, "avatarUrl"},
        {SelectedRole, "selected"}};
}

QVariant PickerMembersModel::data(const QModelIndex &index, int role) const
{
    // Turns away indexes that are invalid, out of range or from another model, so the access below
    // stays in bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MemberDto &member = m_members[index.row()];
    switch (role) {
    case UserIdRole:
        return member.userId;
    case Qt::DisplayRole:
    case DisplayNameRole:
        return member.displayName;
    case AvatarUrlRole:
        return member.avatarUrl;
    case SelectedRole:
        return m_selected.contains(member.userId);
    default:
        return {};
    }
}

void PickerMembersModel::setMembers(QList<MemberDto> members)
{
    // Each search answer is a new list: nothing of the previous one is kept.
    beginResetModel();
    m_members = std::move(members);
    endResetModel();
}

void PickerMembersModel::append(const MemberDto &member)
{
    const int row = int(m_members.size());
    // Both numbers are the position the new row will have: 3 when there are three members.
    beginInsertRows({}, row, row);
    m_members.append(member);
    endInsertRows();
}

void PickerMembersModel::removeUser(const QString &userId)
{
    // Goes backwards, because a removal shifts the later rows; entries with the same id are all
    // removed.
    for (int row = int(m_members.size()) - 1; row >= 0; --row) {
        if (m_members[row].userId != userId)
            continue;
        beginRemoveRows({}, row, row);
        m_members.removeAt(row);
        endRemoveRows();
    }
}

void PickerMembersModel::setSelectedIds(const QSet<QString> &ids)
{
    // The new ids are in place before any signal, so a view that reads back gets the new tick.
    // Going from {A, B} to {B, C} announces the rows of A and C, not B.
    const QSet<QString> before = std::exchange(m_selected, ids);
    for (int row = 0; row < m_members.size(); ++row) {
        const QString &id = m_members[row].userId;
        if (before.contains(id) != m_selected.contains(id))
            Q_EMIT dataChanged(index(row), index(row), {SelectedRole});
    }
}
