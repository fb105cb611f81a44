/*
 * Serves the switcher's entries to QML as a flat list of roles. New entries come in through
 * setEntries(), which passes the stored and the new rows to followList() with a way to read an
 * entry's key and to compare two entries; data() then answers from the stored rows.
 */
#include "quick_switcher_model.h"

using namespace Qt::Literals::StringLiterals;
using quick_switcher::Entry;

QuickSwitcherModel::QuickSwitcherModel(QObject *parent)
    : KeyedListModel(parent)
{ }

int QuickSwitcherModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children, so a valid parent gives 0.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant QuickSwitcherModel::data(const QModelIndex &index, int role) const
{
    // Also turns down a row outside the list, so the at() below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry &e = m_rows.at(index.row());
    switch (role) {
    case KindRole:
        return e.kind == quick_switcher::Kind::conversation ? u"conversation"_s : u"contact"_s;
    case NameRole:
    case Qt::DisplayRole:
        return e.name;
    case DetailRole:
        return e.detail;
    case AvatarUrlRole:
        return e.avatarUrl;
    case IsGroupRole:
        return e.isGroup;
    case AccessibleNameRole:
        return e.accessibleName;
    default:
        return {};
    }
}

QHash<int, QByteArray> QuickSwitcherModel::roleNames() const
{
    return {
        {KindRole, "kind"},
        {NameRole, "name"},
        {DetailRole, "detail"},
        {AvatarUrlRole, "avatarUrl"},
        {IsGroupRole, "isGroup"},
        {AccessibleNameRole, "accessibleName"},
    };
}

void QuickSwitcherModel::setEntries(const QList<Entry> &entries)
{
    followList(
        m_rows, entries, [](const Entry &e) { return e.key; }, &QuickSwitcherModel::changedRoles);
}

QList<int> QuickSwitcherModel::changedRoles(const Entry &a, const Entry &b)
{
    QList<int> roles;
    // The name is served under two roles, and a view bound to either has to hear of the change. An
    // empty result means no compared field differs.
    if (a.name != b.name)
        roles << NameRole << Qt::DisplayRole;
    if (a.detail != b.detail)
        roles << DetailRole;
    if (a.avatarUrl != b.avatarUrl)
        roles << AvatarUrlRole;
    if (a.isGroup != b.isGroup)
        roles << IsGroupRole;
    if (a.accessibleName != b.accessibleName)
        roles << AccessibleNameRole;
    return roles;
}
