/*
 * Turns the filtered department tree into one flat list of header and contact rows and answers a
 * view's role queries from it. The rows are the model's own copy, taken at construction. On
 * stateChanged the tree is flattened again and handed to followList, with a key to match rows by
 * and changedRoles to tell what differs in a row that stayed.
 */
#include "contacts_model.h"

#include "contacts_vm.h"

using namespace Qt::Literals::StringLiterals;

// The separator keeps neighbouring fields from running together: department "AB" with division "C"
// and department "A" with division "BC" give different keys.
QString ContactsModel::Row::key() const
{
    // A person may sit in two divisions; the key keeps both rows apart.
    return QString(kind + u'\x1f' + department + u'\x1f' + division + u'\x1f' + contact.userId);
}

ContactsModel::ContactsModel(const ContactsVM &vm, QObject *parent)
    : KeyedListModel(parent)
    , m_vm(vm)
    , m_rows(flatten(vm.state().filtered))
{
    // This also runs for a publish that touches only the loading flag or the error; old and new
    // rows then have the same keys and no changed roles.
    connect(&vm, &ContactsVM::stateChanged, this, [this] {
        followList(
            m_rows, flatten(m_vm.state().filtered), [](const Row &row) { return row.key(); },
            &ContactsModel::changedRoles);
    });
}

// One department holding one division of two people gives four rows: department, division,
// contact, contact.
QList<ContactsModel::Row> ContactsModel::flatten(const QList<DepartmentGroup> &departments)
{
    QList<Row> rows;
    for (const DepartmentGroup &department : departments) {
        rows.append({u"department"_s, department.department, {}, {}});
        for (const DivisionGroup &division : department.divisions) {
            rows.append({u"division"_s, department.department, division.division, {}});
            for (const ContactDto &user : division.users)
                rows.append({u"contact"_s, department.department, division.division, user});
        }
    }
    return rows;
}

QList<int> ContactsModel::changedRoles(const Row &a, const Row &b)
{
    // Kind, department, division and user id make the key: only the person's
    // own fields can change under it.
    QList<int> roles;
    // data() answers two roles with the name, so both are reported.
    if (a.contact.displayName != b.contact.displayName)
        roles << Qt::DisplayRole << DisplayNameRole;
    if (a.contact.email != b.contact.email)
        roles << EmailRole;
    if (a.contact.avatarUrl != b.contact.avatarUrl)
        roles << AvatarUrlRole;
    return roles;
}

int ContactsModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children, so a valid parent counts none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QHash<int, QByteArray> ContactsModel::roleNames() const
{
    return {
        {KindRole, "kind"},
        {DepartmentRole, "department"},
        {DivisionRole, "division"},
        {UserIdRole, "userId"},
        {DisplayNameRole, "displayName"},
        {EmailRole, "email"},
        {AvatarUrlRole, "avatarUrl"},
    };
}

QVariant ContactsModel::data(const QModelIndex &index, int role) const
{
    // After this check the row number is known to lie within m_rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows[index.row()];
    switch (role) {
    case KindRole:
        return row.kind;
    case DepartmentRole:
        return row.department;
    case DivisionRole:
        return row.division;
    case UserIdRole:
        return row.contact.userId;
    case Qt::DisplayRole:
    case DisplayNameRole:
        return row.contact.displayName;
    case EmailRole:
        return row.contact.email;
    case AvatarUrlRole:
        return row.contact.avatarUrl;
    default:
        return {};
    }
}
