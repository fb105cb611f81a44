#pragma once

#include "keyed_list_model.h"
#include "list_change.h"
#include "models/message_dto.h"

#include <QQmlEngine>
#include <QSet>

class ChatTimeline;

// A chat's loaded messages as the chat pane draws them: row 0 is the newest,
// so a new message is one insert at row 0 and an older page one insert block
// at the end. It keeps its own copy of the rows and follows the chat's change
// descriptions step by step; an edit, reaction, deletion or pin change is a
// dataChanged of the affected rows with the roles that changed. A
// resynchronisation is followed by message id.
class MessageListModel : public KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by ChatTimeline")

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        SenderIdRole,
        SenderNameRole,
        SenderAvatarUrlRole,
        ContentRole,
        TypeRole, // MessageType as an integer: text 0, image 1, file 2, system 3
        SentAtRole, // QDateTime
        IsEditedRole,
        IsDeletedRole,
        ImageUrlRole, // empty when the message shows no picture
        HasAttachmentRole,
        FileNameRole,
        FileUrlRole,
        ContentTypeRole,
        SizeBytesRole,
        ReactionsRole, // list of {emoji, count, hasReacted}
        ReplyToMessageIdRole, // empty when not a reply
        ReplyToSenderNameRole,
        ReplyToContentRole,
        IsMineRole,
        IsPinnedRole,
    };
    Q_ENUM(Role)

    explicit MessageListModel(ChatTimeline &timeline, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const MessageDto &at(int row) const { return m_rows.at(row); }
    // The roles whose values differ between two versions of a message.
    static QList<int> changedRoles(const MessageDto &before, const MessageDto &after);

private:
    void apply(const ListChanges &changes);
    void followPinned();
    QSet<QString> pinnedIds() const;

    ChatTimeline &m_timeline;
    // Newest first.
    QList<MessageDto> m_rows;
    QSet<QString> m_pinned;
};
