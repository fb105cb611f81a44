#pragma once

#include "keyed_list_model.h"
#include "models/contact_dto.h"

#include <QQmlEngine>

class ContactsVM;

// The filtered directory flattened for one list view: a department header,
// its divisions' headers, each followed by its people. A new search is
// followed row by row, so people who still match keep their delegates.
class ContactsModel : public KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")

public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "department", "division" or "contact"
        DepartmentRole,
        DivisionRole,
        UserIdRole,
        DisplayNameRole,
        EmailRole,
        AvatarUrlRole,
    };
    Q_ENUM(Role)

    struct Row
    {
        QString kind;
        QString department;
        QString division;
        ContactDto contact;
        QString key() const;
    };

    explicit ContactsModel(const ContactsVM &vm, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The contact of a row, for opening a chat with it.
    ContactDto contactAt(int row) const { return m_rows.value(row).contact; }

    static QList<Row> flatten(const QList<DepartmentGroup> &departments);
    // The roles whose values differ between two versions of a row.
    static QList<int> changedRoles(const Row &before, const Row &after);

private:
    const ContactsVM &m_vm;
    QList<Row> m_rows;
};
