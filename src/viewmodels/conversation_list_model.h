#pragma once

#include "keyed_list_model.h"
#include "list_change.h"
#include "models/conversation_dto.h"

#include <QPointer>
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
    };
    Q_ENUM(Role)

    explicit ConversationListModel(ConversationListVM &vm, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    ConversationPtr at(int row) const { return m_rows.value(row); }

private:
    void apply(const ListChanges &changes);

    ConversationListVM &m_vm;
    QList<ConversationPtr> m_rows;
};
