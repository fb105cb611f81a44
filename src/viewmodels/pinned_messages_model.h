#pragma once

#include "message_rows.h"

#include <QQmlEngine>

class ChatTimeline;

// A chat's pinned messages in the server's order. The server always sends
// the whole list; the rows follow it by message id, so a pin or unpin is one
// insert or one remove.
class PinnedMessagesModel : public MessageRowsModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by ChatTimeline")

public:
    enum Role {
        PreviewRole = FirstOwnRole, // the pinned bar's line: "sender: text", or "sender: Hình ảnh"
    };
    Q_ENUM(Role)

    explicit PinnedMessagesModel(ChatTimeline &timeline, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The roles whose values differ between two versions of a row.
    static QList<int> changedRoles(const MessageRow &before, const MessageRow &after);

protected:
    bool isPinned(const MessageDto &) const override { return true; }

private:
    void follow();
};
