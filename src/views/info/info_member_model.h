#pragma once

#include "models/conversation_dto.h"

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QSet>

// One member section of the information panel (the administrators or the
// other members), as rows for a Repeater. Presence changes touch only the
// rows whose dot changes; a new member list replaces the rows only when it
// differs from the one shown.
class InfoMemberModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by ConversationInfoController")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        UserIdRole = Qt::UserRole + 1,
        DisplayNameRole,
        AvatarUrlRole,
        IsAdminRole,
        IsSelfRole,
        OnlineRole,
        // The grant and remove buttons.
        ShowsActionsRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_rows.size()); }

    // `members` in the order shown.
    void setMembers(
        const QList<MemberDto> &members, const QString &selfId, bool canManage, const QSet<QString> &online);
    void setOnline(const QSet<QString> &online);

Q_SIGNALS:
    void countChanged();

private:
    struct Row
    {
        MemberDto member;
        bool isSelf = false;
        bool online = false;
        bool showsActions = false;
        bool operator==(const Row &) const = default;
    };
    QList<Row> m_rows;
};
