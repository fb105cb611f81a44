#pragma once

#include "keyed_list_model.h"
#include "list_change.h"
#include "models/conversation_dto.h"

#include <QDateTime>
#include <QQmlEngine>

class ConversationListVM;

// The filtered conversation list as QML draws it, most recent first. It
// mirrors the state object's `filtered` list step by step: a message moves
// one row to the top, a read mark changes one row, a reload or a new search
// is followed by key.
class ConversationListModel : public KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        AvatarUrlRole,
        IsGroupRole,
        IsLockedRole,
        UnreadCountRole,
        LastMessageRole, // the one-line preview, empty when none
        LastMessageSenderIdRole,
        LastMessageAtRole, // QDateTime, invalid when none
        MemberCountRole,
        IsMutedRole, // the user turned its notifications off
    };
    Q_ENUM(Role)

    explicit ConversationListModel(ConversationListVM &vm, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    ConversationPtr at(int row) const { return m_rows.value(row).record; }

    // What a row shows. Records change in place, so the model keeps what it
    // last reported: a change reports only the roles whose shown values
    // differ, and the view never sees a value before its dataChanged.
    struct Shown
    {
        QString name;
        QString avatarUrl;
        bool isGroup = false;
        bool isLocked = false;
        int unreadCount = 0;
        QString lastMessage;
        QString lastMessageSenderId;
        QDateTime lastMessageAt;
        int memberCount = 0;
        bool isMuted = false;

        static Shown of(const ConversationDto &conversation, bool isMuted = false);
    };
    // The roles whose values differ between two versions of a row.
    static QList<int> changedRoles(const Shown &before, const Shown &after);

private:
    struct Row
    {
        ConversationPtr record;
        Shown shown;
    };
    Row rowOf(const ConversationPtr &record) const;
    void apply(const ListChanges &changes);
    // Takes the record's current values into `row`; the changed roles.
    QList<int> refresh(Row &row, const ConversationPtr &record) const;

    ConversationListVM &m_vm;
    QList<Row> m_rows;
};
