#include "contact_rows_model.h"

#include "viewmodels/keyed_list_model.h"
#include "viewmodels/online_users_vm.h"

#include <QHash>

using contact_rows::ContactRow;

namespace {

// A row looked up by its key, with the hash it was built with.
struct RowKey
{
    const ContactRow *row;
    bool operator==(const RowKey &other) const { return row->sameKey(*other.row); }
};

size_t qHash(const RowKey &key, size_t seed = 0)
{
    return key.row->keyHash ^ seed;
}

} // namespace

ContactRowsModel::ContactRowsModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

int ContactRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size() + m_old.size() - m_oldAt);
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
    const ContactRow &row = rowAt(index.row());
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

const ContactRow &ContactRowsModel::rowAt(int row) const
{
    // While a new build is being followed the list is the rows already in
    // place, then the old rows not reached yet.
    if (row < m_rows.size())
        return m_rows[row];
    return m_old[m_oldAt + (row - m_rows.size())];
}

void ContactRowsModel::setRows(QList<ContactRow> next)
{
    // Searching and collapsing only ever leave rows out of the full
    // directory or bring them back, in the directory's order: the rows that
    // stay keep their order, so one pass over both lists finds every run of
    // removed and inserted rows. Anything else (a reloaded directory in
    // another order, a person listed twice in one division) starts over, and
    // so does a list that was or becomes empty: the view then lays the rows
    // out from the top again instead of where the last ones were.
    if (m_rows.isEmpty() || next.isEmpty())
        return reset(std::move(next));
    // Rows by key with the hash each row carries: the old build's rows
    // were hashed when they were built, so each row is hashed once.
    QHash<RowKey, qsizetype> wanted;
    wanted.reserve(next.size());
    for (qsizetype i = 0; i < next.size(); ++i) {
        const RowKey key {&std::as_const(next)[i]};
        if (wanted.contains(key))
            return reset(std::move(next));
        wanted.insert(key, i);
    }
    // Where each old row goes in the new build, -1 when it goes away.
    QList<qsizetype> target(m_rows.size(), -1);
    qsizetype previous = -1;
    for (qsizetype r = 0; r < m_rows.size(); ++r) {
        const auto at = wanted.constFind(RowKey {&std::as_const(m_rows)[r]});
        if (at == wanted.cend())
            continue;
        if (*at <= previous)
            return reset(std::move(next));
        previous = target[r] = *at;
    }
    wanted.clear();

    // The new list is built at the end of m_rows while the old rows are read
    // from m_old, so no step shifts the rows behind it.
    m_old = std::move(m_rows);
    m_oldAt = 0;
    m_rows = QList<ContactRow>();
    m_rows.reserve(next.size());
    qsizetype i = 0;
    int steps = 0;
    while (m_oldAt < m_old.size() || i < next.size()) {
        const int here = int(m_rows.size());
        const bool keep = m_oldAt < m_old.size() && target[m_oldAt] == i;
        if (!keep && ++steps > KeyedListModel::kMaxExactSteps) {
            // Past the exact steps the rest is replaced at once: every
            // removal and insertion costs the view work of its own.
            if (m_oldAt < m_old.size()) {
                beginRemoveRows({}, here, here + int(m_old.size() - m_oldAt) - 1);
                m_oldAt = m_old.size();
                endRemoveRows();
            }
            if (i < next.size()) {
                beginInsertRows({}, here, here + int(next.size() - i) - 1);
                for (; i < next.size(); ++i)
                    m_rows.append(std::move(next[i]));
                endInsertRows();
            }
            break;
        }
        if (m_oldAt < m_old.size() && target[m_oldAt] < 0) {
            qsizetype end = m_oldAt + 1;
            while (end < m_old.size() && target[end] < 0)
                ++end;
            beginRemoveRows({}, here, here + int(end - m_oldAt) - 1);
            m_oldAt = end;
            endRemoveRows();
        } else if (keep) {
            const QList<int> roles = changedRoles(m_old[m_oldAt], next[i]);
            m_rows.append(std::move(next[i]));
            ++m_oldAt;
            ++i;
            if (!roles.isEmpty())
                Q_EMIT dataChanged(index(here), index(here), roles);
        } else {
            // New rows up to the next old row that stays.
            const qsizetype end = m_oldAt < m_old.size() ? target[m_oldAt] : next.size();
            beginInsertRows({}, here, here + int(end - i) - 1);
            for (qsizetype k = i; k < end; ++k)
                m_rows.append(std::move(next[k]));
            i = end;
            endInsertRows();
        }
    }
    m_old.clear();
    m_oldAt = 0;
}
