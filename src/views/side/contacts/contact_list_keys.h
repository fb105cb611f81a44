#pragma once

#include "contact_rows.h"

#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QQmlEngine>

class ContactRowsModel;

Q_MOC_INCLUDE("contact_rows_model.h")

// The contacts list from the keyboard: which row is current, what the keys
// make current, and what Enter does with it. Up and Down go through the
// department headings and the people (a division's heading is only the top
// of its card), Home and End to the first and the last of them; Enter on a
// person asks for the direct chat, Enter, Space, Left and Right on a
// department fold or unfold it, Left on a person goes up to its department.
//
// The current row is held by its model row (a persistent index, so a search
// or a fold that removes other rows leaves it on the same person) and by its
// key (found again after the model starts over). When the row itself goes,
// the row above the ones removed becomes current: the department heading of
// a folded department's person. The list binds its currentIndex to
// currentRow and gives that row the focus.
//
//     ContactListKeys { id: keys; model: controller.rows }
//     ListView { currentIndex: activeFocus ? keys.currentRow : -1
//                Keys.onPressed: e => e.accepted = keys.key(e.key, e.modifiers) }
class ContactListKeys : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ContactRowsModel *model READ model WRITE setModel NOTIFY modelChanged)
    // -1 while the list is empty.
    Q_PROPERTY(int currentRow READ currentRow NOTIFY currentChanged)

public:
    using QObject::QObject;

    ContactRowsModel *model() const { return m_model; }
    void setModel(ContactRowsModel *model);
    int currentRow() const;

    // Makes `row` current (a click on it); a division's heading, or a row out
    // of range, is ignored.
    Q_INVOKABLE void setCurrentRow(int row);
    // A key pressed while the list has the focus; true when it was used.
    Q_INVOKABLE bool key(int key, int modifiers);

Q_SIGNALS:
    void modelChanged();
    void currentChanged();
    // Enter on a person's row.
    void contactActivated(int row);
    // A department's heading to fold or unfold.
    void departmentToggled(int row);

private:
    bool navigable(int row) const;
    // The nearest department heading or person from `row` on in `step`'s
    // direction, -1 when there is none.
    int nextNavigable(int row, int step) const;
    void aboutToRemove(int first, int last);
    void follow();
    void setCurrent(const QModelIndex &index);

    QPointer<ContactRowsModel> m_model;
    QPersistentModelIndex m_current;
    // The current row's key, to find it again after a reset.
    contact_rows::ContactRow m_key;
    bool m_hasKey = false;
    int m_lastRow = -1;
    QList<QMetaObject::Connection> m_connections;
};
