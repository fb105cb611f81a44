#pragma once

#include "models/conversation_dto.h"

#include <QAbstractListModel>
#include <QSet>

// People as the member picker lists them: the search results (with whether
// each is ticked) or the chosen chips.
class PickerMembersModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { UserIdRole = Qt::UserRole + 1, DisplayNameRole, AvatarUrlRole, SelectedRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<MemberDto> &members() const { return m_members; }
    // A new set of search results.
    void setMembers(QList<MemberDto> members);
    void append(const MemberDto &member);
    void removeUser(const QString &userId);
    // Which users are ticked; rows whose tick changes are announced.
    void setSelectedIds(const QSet<QString> &ids);

private:
    QList<MemberDto> m_members;
    QSet<QString> m_selected;
};
