#include "contact_rows_model.h"

#include "viewmodels/online_users_vm.h"

#include <QHash>

using contact_rows::ContactRow;

ContactRowsModel::ContactRowsModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

int ContactRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QHash<int, QByteArray> ContactRowsModel::roleNames() const
{
    return {
        {KindRole, "kind"},
        {LabelRole, "label"},
        {UserIdRole, "userId"},
        {DisplayNameRole, "displayName"},
        {EmailRole, "email"},
        {AvatarUrlRole, "avatarUrl"},
        {IsFirstRole, "isFirst"},
        {IsLastRole, "isLast"},
        {CollapsedRole, "collapsed"},
        {RowHeightRole, "rowHeight"},
        {OnlineRole, "online"},
    };
}

QVariant ContactRowsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ContactRow &row = m_rows[index.row()];
    switch (role) {
    case KindRole:
        return contact_rows::kindName(row.kind);
    case LabelRole:
        return row.label;
    case UserIdRole:
        return row.contact.userId;
    case Qt::DisplayRole:
    case DisplayNameRole:
        return row.contact.displayName;
    case EmailRole:
        return row.contact.email;
    case AvatarUrlRole:
        return row.contact.avatarUrl;
    case IsFirstRole:
        return row.isFirst;
    case IsLastRole:
        return row.isLast;
    case CollapsedRole:
        return row.collapsed;
    case RowHeightRole:
        return contact_rows::rowHeight(row);
    case OnlineRole:
        return row.kind == contact_rows::RowKind::contact && m_online &&
            m_online->isOnline(row.contact.userId);
    default:
        return {};
    }
}

void ContactRowsModel::setOnlineUsers(OnlineUsersVM *online)
{
    if (m_online == online)
        return;
    disconnect(m_onlineLink);
    m_online = online;
    if (online) {
        // One signal for the whole list: only the delegates that exist read
        // the role again.
        m_onlineLink = connect(online, &OnlineUsersVM::changed, this, [this] {
            if (!m_rows.isEmpty())
                Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {OnlineRole});
        });
    }
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {OnlineRole});
}

QList<int> ContactRowsModel::changedRoles(const ContactRow &a, const ContactRow &b)
{
    // The key holds the kind, the names of department and division and the
    // user id; everything else may change under it.
    QList<int> roles;
    if (a.label != b.label)
        roles << LabelRole;
    if (a.contact.displayName != b.contact.displayName)
        roles << Qt::DisplayRole << DisplayNameRole;
    if (a.contact.email != b.contact.email)
        roles << EmailRole;
    if (a.contact.avatarUrl != b.contact.avatarUrl)
        roles << AvatarUrlRole;
    if (a.isFirst != b.isFirst)
        roles << IsFirstRole;
    if (a.isLast != b.isLast)
        roles << IsLastRole;
    if (a.collapsed != b.collapsed)
        roles << CollapsedRole;
    if (a.isLast != b.isLast)
        roles << RowHeightRole;
    return roles;
}

void ContactRowsModel::reset(QList<ContactRow> next)
{
    beginResetModel();
    m_rows = std::move(next);
    endResetModel();
}

void ContactRowsModel::setRows(QList<ContactRow> next)
{
    // Searching and collapsing only ever leave rows out of the full
    // directory or bring them back, in the directory's order: the rows that
    // stay keep their order, so removals followed by insertions reach the
    // new list in one pass over each. Anything else (a reloaded directory in
    // another order, a person listed twice in one division) starts over, and
    // so does a list that was or becomes empty: the view then lays the rows
    // out from the top again instead of where the last ones were.
    if (m_rows.isEmpty() || next.isEmpty())
        return reset(std::move(next));
    QHash<QString, qsizetype> wanted;
    wanted.reserve(next.size());
    for (qsizetype i = 0; i < next.size(); ++i) {
        if (wanted.contains(next[i].key))
            return reset(std::move(next));
        wanted.insert(next[i].key, i);
    }

    // The rows that go, in ranges from the bottom up; the rows that stay
    // must come in the same order in the new list.
    qsizetype previous = next.size();
    for (qsizetype end = m_rows.size(); end > 0;) {
        const auto at = wanted.constFind(m_rows[end - 1].key);
        if (at != wanted.cend()) {
            if (*at >= previous)
                return reset(std::move(next));
            previous = *at;
            --end;
            continue;
        }
        qsizetype start = end - 1;
        while (start > 0 && !wanted.contains(m_rows[start - 1].key))
            --start;
        beginRemoveRows({}, int(start), int(end - 1));
        m_rows.remove(start, end - start);
        endRemoveRows();
        end = start;
    }

    // Walk the new list: a row that stayed reports its changed roles, a run
    // of new rows goes in as one insertion.
    for (qsizetype i = 0; i < next.size();) {
        if (i < m_rows.size() && m_rows[i].key == next[i].key) {
            const QList<int> roles = changedRoles(m_rows[i], next[i]);
            m_rows[i] = std::move(next[i]);
            if (!roles.isEmpty())
                Q_EMIT dataChanged(index(int(i)), index(int(i)), roles);
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        const QString *stop = i < m_rows.size() ? &m_rows[i].key : nullptr;
        while (end < next.size() && (!stop || next[end].key != *stop))
            ++end;
        beginInsertRows({}, int(i), int(end - 1));
        m_rows.insert(i, end - i, ContactRow());
        for (qsizetype k = i; k < end; ++k)
            m_rows[k] = std::move(next[k]);
        endInsertRows();
        i = end;
    }
}
