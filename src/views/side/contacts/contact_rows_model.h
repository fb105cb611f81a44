#pragma once

#include "contact_rows.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QQmlEngine>

class OnlineUsersVM;

Q_MOC_INCLUDE("viewmodels/online_users_vm.h")

// The contacts pane's rows for its list view. A new build is followed with
// row removals and insertions (and the changed roles of rows that stayed),
// so typing into the search field never rebuilds the delegates that still
// show the same people, and a collapsed department removes only its rows.
class ContactRowsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the contacts pane's controller")

public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "department", "division" or "contact"
        LabelRole,
        UserIdRole,
        DisplayNameRole,
        EmailRole,
        AvatarUrlRole,
        IsFirstRole,
        IsLastRole,
        CollapsedRole,
        RowHeightRole,
        OnlineRole,
    };
    Q_ENUM(Role)

    explicit ContactRowsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<contact_rows::ContactRow> &rows() const { return m_rows; }
    // The row the view sees at `row` (0 <= row < rowCount()), also while
    // setRows() is on its way.
    const contact_rows::ContactRow &rowAt(int row) const;
    // Replaces the rows with the smallest set of row changes it can find.
    void setRows(QList<contact_rows::ContactRow> next);

    // Presence for the avatars' online marker.
    void setOnlineUsers(OnlineUsersVM *online);

private:
    void reset(QList<contact_rows::ContactRow> next);
    static QList<int> changedRoles(const contact_rows::ContactRow &a, const contact_rows::ContactRow &b);

    QList<contact_rows::ContactRow> m_rows;
    // While setRows() follows a new build: the old rows, and the first one
    // not reached yet.
    QList<contact_rows::ContactRow> m_old;
    qsizetype m_oldAt = 0;
    QPointer<OnlineUsersVM> m_online;
    QMetaObject::Connection m_onlineLink;
};
