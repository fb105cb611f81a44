#pragma once

#include "keyed_list_model.h"
#include "models/message_dto.h"

#include <QQmlEngine>

class ChatTimeline;

// A chat's pinned messages in the server's order. The server always sends
// the whole list; the rows follow it by message id, so a pin or unpin is one
// insert or one remove.
class PinnedMessagesModel : public KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by ChatTimeline")

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        SenderNameRole,
        ContentRole,
        TypeRole,
        SentAtRole,
        IsDeletedRole,
        ImageUrlRole,
        FileNameRole,
        PreviewRole, // the pinned bar's line: "sender: text", or "sender: Hình ảnh"
    };
    Q_ENUM(Role)

    explicit PinnedMessagesModel(ChatTimeline &timeline, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const MessageDto &at(int row) const { return m_rows.at(row); }
    // The roles whose values differ between two versions of a message.
    static QList<int> changedRoles(const MessageDto &before, const MessageDto &after);

private:
    void follow();

    ChatTimeline &m_timeline;
    QList<MessageDto> m_rows;
};
